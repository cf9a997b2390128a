// The viewer's shadows in a real context: a floor and a box lit from above,
// seen once from a camera outside the box's shadow and once from a camera
// standing inside it. The depth-fail count of the closed infinite volume
// must give the floor the same shadow from both places (a depth-pass count
// would turn it inside out for the second camera), and the lit floor the
// same light.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "support/gl_context.h"
#include "support/model_builder.h"
#include "apps/viewer/viewer_scene.h"

using namespace ketrel2;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The light stands above and to the +x side of the box, so the box throws
// its shadow on the floor towards -x: floor points from x = -1.33 to the box
// at y near 0 are in it (worked out from the rays to the light).
const TVector3 kLight{2.0f, 0.0f, 6.0f};
const std::vector<TVector3> kShadowed = {{-1.2f, 0.0f, 0.0f}, {-1.15f, 0.12f, 0.0f}, {-1.1f, -0.2f, 0.0f}};
const std::vector<TVector3> kLit = {{-1.6f, 0.0f, 0.0f}, {-1.7f, 0.3f, 0.0f}, {-2.0f, -0.3f, 0.0f}};

struct TPixel {
  int R = 0, G = 0, B = 0;
  int Sum() const { return R + G + B; }
};

std::string Text(const TPixel& p) {
  // Appended, not "(" + std::to_string(...): GCC 12 at -O3 gives a false
  // -Wrestrict on a literal joined to a temporary string (its bug 105329).
  std::string text = "(";
  text += std::to_string(p.R) + ", " + std::to_string(p.G) + ", " + std::to_string(p.B) + ")";
  return text;
}

// The pixel (x right, y down from the top) where the camera puts `point`.
bool PixelOf(const TOrbitCamera& camera, const TVector3& point, int& x, int& y) {
  const TMatrix44 view = camera.ViewMatrix();
  const TMatrix44 projection = camera.ProjectionMatrix(kWidth, kHeight);
  const std::array<double, 4> p{point.x, point.y, point.z, 1.0};
  std::array<double, 4> eye{}, clip{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) eye[r] += view[c * 4 + r] * p[c];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) clip[r] += projection[c * 4 + r] * eye[c];
  if (clip[3] <= 0) return false;
  const double nx = clip[0] / clip[3], ny = clip[1] / clip[3];
  x = static_cast<int>(std::floor((nx + 1) / 2 * kWidth));
  y = kHeight - 1 - static_cast<int>(std::floor((ny + 1) / 2 * kHeight));
  return x >= 0 && x < kWidth && y >= 0 && y < kHeight;
}

class ViewerShadowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Ok()) << context_.Error();
    const uint16_t grey = 0, red = 1;
    AddMaterial(model_, 0.8f, 0.8f, 0.8f);
    AddMaterial(model_, 0.8f, 0.2f, 0.2f);
    AddFloor(model_, -4.0f, -4.0f, 4.0f, 4.0f, 0.0f, 16, grey);
    AddBox(model_, {-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1.5f}, red);
    model_.CalcBounds();
  }

  // Renders from `eye` towards `centre` and reads the pixels at the points.
  std::vector<TPixel> Look(TViewerScene& scene, const TVector3& eye, const TVector3& centre,
                           const std::vector<TVector3>& points) {
    scene.Camera.LookAt(eye, centre);
    scene.Render(kWidth, kHeight, 0.0);
    const std::vector<unsigned char> rgb = context_.ReadColour();
    std::vector<TPixel> pixels;
    for (const TVector3& point : points) {
      int x = 0, y = 0;
      if (!PixelOf(scene.Camera, point, x, y)) {
        ADD_FAILURE() << "point (" << point.x << ", " << point.y << ", " << point.z << ") off screen at " << x << ", "
                      << y;
        pixels.push_back(TPixel{-1, -1, -1});
        continue;
      }
      const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 3;
      pixels.push_back(TPixel{rgb[at], rgb[at + 1], rgb[at + 2]});
    }
    return pixels;
  }

  TGlContext context_{kWidth, kHeight};
  TAll3dsMesh model_;
};

TEST_F(ViewerShadowTest, ShadowedFloorLooksTheSameFromOutsideAndInsideTheVolume) {
  TViewerScene scene(model_);
  ASSERT_EQ(scene.Casters().size(), 1u) << "the box is the one closed mesh";
  scene.SetUp();
  scene.PlaceLight(kLight);
  std::vector<TVector3> points = kShadowed;
  points.insert(points.end(), kLit.begin(), kLit.end());

  // Outside: above and beyond the shadow, looking down at it.
  const std::vector<TPixel> outside = Look(scene, {-4.0f, -1.0f, 3.0f}, {-1.4f, 0.0f, 0.0f}, points);
  // Inside: low above the floor, between the box and the shadow's far end;
  // the ray from this eye to the light passes through the box.
  const std::vector<TPixel> inside = Look(scene, {-0.8f, 0.0f, 0.25f}, {-1.4f, 0.0f, 0.0f}, points);

  for (size_t i = 0; i < points.size(); ++i) {
    const bool shadowed = i < kShadowed.size();
    SCOPED_TRACE(std::string(shadowed ? "shadowed" : "lit") + " point " + std::to_string(i) + ": outside " +
                 Text(outside[i]) + ", inside " + Text(inside[i]));
    // Same surface point, same light, no specular light in the shadowed
    // pass: only rounding between the two rasterisations may differ.
    EXPECT_NEAR(outside[i].R, inside[i].R, 4);
    EXPECT_NEAR(outside[i].G, inside[i].G, 4);
    EXPECT_NEAR(outside[i].B, inside[i].B, 4);
  }
  // And the shadow is there: every shadowed point darker than every lit one
  // by a clear margin, in both views.
  for (const std::vector<TPixel>* view : {&outside, &inside})
    for (size_t s = 0; s < kShadowed.size(); ++s)
      for (size_t l = kShadowed.size(); l < points.size(); ++l)
        EXPECT_LT((*view)[s].Sum() + 60, (*view)[l].Sum())
            << "shadowed " << Text((*view)[s]) << " against lit " << Text((*view)[l]);
}

TEST_F(ViewerShadowTest, WithoutShadowsTheFloorIsLitEverywhere) {
  TViewerScene scene(model_);
  scene.SetUp();
  scene.PlaceLight(kLight);
  scene.ToggleShadows();
  std::vector<TVector3> points = kShadowed;
  points.insert(points.end(), kLit.begin(), kLit.end());
  const std::vector<TPixel> pixels = Look(scene, {-4.0f, -1.0f, 3.0f}, {-1.4f, 0.0f, 0.0f}, points);
  // The floor's own shading varies slowly: neighbouring points differ by
  // far less than a shadow.
  for (size_t s = 0; s < kShadowed.size(); ++s)
    EXPECT_GT(pixels[s].Sum() + 60, pixels[kShadowed.size()].Sum()) << Text(pixels[s]);
}

}  // namespace
