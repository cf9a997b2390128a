// The viewer's offscreen pictures in a real context: a red box on a grey
// floor, its shadow thrown by the light, drawn into the multisampled
// framebuffer and resolved, against the same picture without samples. The
// samples must smooth the edges (many more in-between colours) and leave
// the stencil shadow as it is; a transparent background must give alpha 0
// around the model and 255 on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "apps/viewer/offscreen_target.h"
#include "apps/viewer/viewer_scene.h"
#include "ketrel2/model/model.h"
#include "support/gl_context.h"
#include "support/model_builder.h"

using namespace ketrel2;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
const TVector3 kLight{2.0f, 0.0f, 6.0f};
// On the floor: in the box's shadow (towards -x), and lit.
const TVector3 kShadowed{-1.2f, 0.0f, 0.0f};
const TVector3 kLit{-1.8f, 0.3f, 0.0f};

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
  x = static_cast<int>(std::floor((clip[0] / clip[3] + 1) / 2 * kWidth));
  y = kHeight - 1 - static_cast<int>(std::floor((clip[1] / clip[3] + 1) / 2 * kHeight));
  return x >= 0 && x < kWidth && y >= 0 && y < kHeight;
}

class ViewerPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Ok()) << context_.Error();
    ASSERT_TRUE(FramebufferObjectsAvailable()) << "llvmpipe offers framebuffer objects";
    AddMaterial(model_, 0.8f, 0.8f, 0.8f);
    AddMaterial(model_, 0.8f, 0.2f, 0.2f);
    AddFloor(model_, -4.0f, -4.0f, 4.0f, 4.0f, 0.0f, 16, 0);
    AddBox(model_, {-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1.5f}, 1);
    model_.CalcBounds();
  }

  // The picture (RGBA, top row first) of `model` drawn with `samples`.
  std::vector<unsigned char> Draw(TAll3dsMesh& model, int samples, bool transparent, int& samplesUsed) {
    TViewerScene scene(model);
    if (transparent) scene.SetBackground(0, 0, 0, 0);
    scene.SetUp();
    scene.PlaceLight(kLight);
    scene.Camera.LookAt({-4.0f, -3.0f, 3.0f}, {-0.6f, 0.0f, 0.4f});
    camera_ = scene.Camera;
    TOffscreenTarget target;
    std::string error;
    EXPECT_TRUE(target.Create(kWidth, kHeight, samples, error)) << error;
    samplesUsed = target.Samples();
    scene.Render(kWidth, kHeight, 0.0);
    return target.ResolveAndRead();
  }

  std::array<int, 4> At(const std::vector<unsigned char>& picture, const TVector3& point) {
    int x = 0, y = 0;
    EXPECT_TRUE(PixelOf(camera_, point, x, y));
    const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
    return {picture[at], picture[at + 1], picture[at + 2], picture[at + 3]};
  }

  static size_t Colours(const std::vector<unsigned char>& picture) {
    std::set<unsigned> colours;
    for (size_t i = 0; i + 3 < picture.size(); i += 4)
      colours.insert(unsigned(picture[i]) << 16 | unsigned(picture[i + 1]) << 8 | picture[i + 2]);
    return colours.size();
  }

  TGlContext context_{kWidth, kHeight};
  TAll3dsMesh model_;
  TOrbitCamera camera_;
};

}  // namespace

TEST_F(ViewerPictureTest, SamplesSmoothTheEdgesAndKeepTheShadow) {
  int without = -1, with = -1;
  const std::vector<unsigned char> plain = Draw(model_, 0, false, without);
  const std::vector<unsigned char> smooth = Draw(model_, 4, false, with);
  ASSERT_EQ(plain.size(), size_t{kWidth} * kHeight * 4);
  ASSERT_EQ(smooth.size(), plain.size());
  EXPECT_EQ(without, 0);
  EXPECT_EQ(with, 4);
  // Flat-lit faces and a floor give few colours without samples (10 here);
  // edge pixels covered in part add in-between ones with them (48).
  const size_t plainColours = Colours(plain), smoothColours = Colours(smooth);
  EXPECT_GT(smoothColours, 3 * plainColours) << plainColours << " colours without samples, " << smoothColours
                                                << " with";
  // The shadow is the same: inside it and outside it, away from edges, the
  // two pictures agree, and the shadowed floor is clearly darker.
  for (const TVector3& point : {kShadowed, kLit}) {
    const std::array<int, 4> a = At(plain, point), b = At(smooth, point);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 3) << "channel " << k;
  }
  for (const std::vector<unsigned char>* picture : {&plain, &smooth}) {
    const std::array<int, 4> dark = At(*picture, kShadowed), light = At(*picture, kLit);
    EXPECT_LT(dark[0] + dark[1] + dark[2] + 60, light[0] + light[1] + light[2]);
  }
  // The stencil is counted sample by sample: the shadow covers as much of
  // the floor with samples as without (its edge pixels turn in-between,
  // nothing more), and the edge pixels of the plain picture (where a pixel
  // differs from its right neighbour) mostly take in-between colours.
  const std::array<int, 4> shade = At(plain, kShadowed);
  auto shadowPixels = [&](const std::vector<unsigned char>& picture) {
    size_t count = 0;
    for (size_t i = 0; i + 3 < picture.size(); i += 4)
      count += std::abs(picture[i] - shade[0]) <= 6 && std::abs(picture[i + 1] - shade[1]) <= 6 &&
               std::abs(picture[i + 2] - shade[2]) <= 6;
    return count;
  };
  const size_t plainShadow = shadowPixels(plain), smoothShadow = shadowPixels(smooth);
  ASSERT_GT(plainShadow, 200u);
  EXPECT_NEAR(static_cast<double>(smoothShadow), static_cast<double>(plainShadow), 0.15 * static_cast<double>(plainShadow));
  size_t edges = 0, softened = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x + 1 < kWidth; ++x) {
      const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
      int step = 0;
      for (int k = 0; k < 3; ++k) step = std::max(step, std::abs(plain[at + k] - plain[at + 4 + k]));
      if (step < 60) continue;
      ++edges;
      // In between: differs from both plain neighbours in some channel.
      bool between = false;
      for (int k = 0; k < 3; ++k)
        between = between || (std::abs(smooth[at + k] - plain[at + k]) > 8 && std::abs(smooth[at + k] - plain[at + 4 + k]) > 8) ||
                  (std::abs(smooth[at + 4 + k] - plain[at + k]) > 8 && std::abs(smooth[at + 4 + k] - plain[at + 4 + k]) > 8);
      softened += between;
    }
  ASSERT_GT(edges, 100u);
  EXPECT_GT(softened, edges / 3) << softened << " of " << edges << " edge pixel pairs softened";
}

TEST_F(ViewerPictureTest, ATransparentBackgroundIsClearAroundTheModelAndOpaqueOnIt) {
  TAll3dsMesh box;
  AddMaterial(box, 0.8f, 0.2f, 0.2f);
  AddBox(box, {-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1.5f}, 0);
  box.CalcBounds();
  for (int samples : {0, 4}) {
    SCOPED_TRACE("samples " + std::to_string(samples));
    int used = -1;
    const std::vector<unsigned char> picture = Draw(box, samples, true, used);
    ASSERT_EQ(picture.size(), size_t{kWidth} * kHeight * 4);
    // The corners show nothing but background.
    for (size_t corner : {size_t{0}, size_t{kWidth - 1}, size_t{kWidth} * (kHeight - 1), size_t{kWidth} * kHeight - 1})
      EXPECT_EQ(picture[corner * 4 + 3], 0) << "corner pixel " << corner;
    // The box's centre faces the camera: fully opaque, lit and shadowed
    // passes alike.
    const std::array<int, 4> centre = At(picture, {-0.5f, 0.0f, 1.0f});
    EXPECT_EQ(centre[3], 255);
    EXPECT_GT(centre[0], centre[2]) << "the box is red";
    size_t clear = 0, opaque = 0;
    for (size_t i = 3; i < picture.size(); i += 4) {
      clear += picture[i] == 0;
      opaque += picture[i] == 255;
    }
    EXPECT_GT(clear, picture.size() / 4 / 2) << "most of the picture is background";
    EXPECT_GT(opaque, size_t{500}) << "the box covers part of it";
  }
}

// H's key list and A's axes figure, drawn over the picture in a real
// context: the panel's dark colour with the font's light pixels on it at the
// top left, and the three axes' colours in the lower left corner; neither
// there without its key.
TEST_F(ViewerPictureTest, TheKeyListAndTheAxesFigureShowOverThePicture) {
  auto draw = [&](bool keys, bool axes) {
    TViewerScene scene(model_);
    scene.SetUp();
    scene.PlaceLight(kLight);
    if (keys) {
      EXPECT_TRUE(scene.KeyPressed('H'));
    }
    if (axes) {
      EXPECT_TRUE(scene.KeyPressed('A'));
    }
    TOffscreenTarget target;
    std::string error;
    EXPECT_TRUE(target.Create(kWidth, kHeight, 0, error)) << error;
    scene.Render(kWidth, kHeight, 0.0);
    return target.ResolveAndRead();
  };
  auto count = [](const std::vector<unsigned char>& picture, int x0, int y0, int x1, int y1, auto&& test) {
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
        n += test(picture[at], picture[at + 1], picture[at + 2]);
      }
    return n;
  };
  auto light = [](int r, int g, int b) { return r > 220 && g > 220 && b > 210; };
  auto panel = [](int r, int g, int b) { return r < 20 && g < 20 && b < 25; };
  auto red = [](int r, int g, int b) { return r > 180 && g < 110 && b < 110; };
  auto green = [](int r, int g, int b) { return g > 150 && r < 130 && b < 110; };
  auto blue = [](int r, int g, int b) { return b > 200 && r < 130 && g < 170; };

  const std::vector<unsigned char> plain = draw(false, false);
  const std::vector<unsigned char> listed = draw(true, false);
  const std::vector<unsigned char> figured = draw(false, true);
  ASSERT_EQ(plain.size(), size_t{kWidth} * kHeight * 4);
  // The key list's area: the top of the picture.
  const size_t letters = count(listed, 0, 0, kWidth, 200, light), dark = count(listed, 0, 0, kWidth, 200, panel);
  EXPECT_GT(letters, 1000u) << "the font's pixels";
  EXPECT_GT(dark, size_t{kWidth} * 200 / 2) << "the panel under them";
  EXPECT_LT(count(plain, 0, 0, kWidth, 200, panel), 100u);
  // The axes figure: a sixth of the smaller side (at least 48 pixels), 8
  // from the lower left corner.
  const int x1 = 8 + 48 + 12, y0 = kHeight - 8 - 48 - 12;
  for (const auto& [name, colour] : {std::pair<const char*, bool (*)(int, int, int)>{"red", red}, {"green", green},
                                     {"blue", blue}}) {
    EXPECT_GT(count(figured, 0, y0, x1, kHeight, colour), 8u) << name << " axis";
    EXPECT_EQ(count(plain, 0, y0, x1, kHeight, colour), 0u) << name << " without A";
  }
}
