// The viewer's camera set up from a model's box: the matrices the frame
// loads (read back from the GL recorder) show the whole box from above, in
// front and to the right, with a near plane that follows the box's scale and
// no far plane; and the mouse gestures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "support/gl_recorder.h"
#include "support/model_builder.h"
#include "apps/viewer/camera.h"
#include "apps/viewer/viewer_scene.h"

using namespace ketrel2;

namespace {

using TVec4 = std::array<double, 4>;

TVec4 Times(const TMatrix44& m, const TVec4& p) {
  TVec4 r{};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r[row] += m[col * 4 + row] * p[col];
  return r;
}

// The sixteen numbers of a recorded "glLoadMatrixf([...])".
TMatrix44 Parse(const std::string& call) {
  TMatrix44 m{};
  std::string inner = call.substr(call.find('[') + 1);
  inner = inner.substr(0, inner.find(']'));
  std::istringstream in(inner);
  for (float& e : m) {
    in >> e;
    in.ignore(2, ',');
  }
  return m;
}

struct TBoxCase {
  const char* Name;
  TVector3 Low, High;
};

}  // namespace

class CameraFromBox : public ::testing::TestWithParam<TBoxCase> {};

TEST_P(CameraFromBox, TheFrameShowsTheWholeBoxFromAThreeQuarterViewAbove) {
  const TBoxCase& box = GetParam();
  TAll3dsMesh model;
  AddBox(model, box.Low, box.High);
  model.CalcBounds();
  TViewerScene scene(model);
  TGlRecorder recorder;
  scene.SetUp();
  recorder.Clear();
  scene.Render(800, 600, 0.0);

  // The two matrices the frame loads: projection, then model-view.
  const std::vector<std::string> loads = recorder.Only({"glMatrixMode", "glLoadMatrixf"});
  ASSERT_EQ(loads.size(), 4u);
  EXPECT_EQ(loads[0], "glMatrixMode(GL_PROJECTION)");
  EXPECT_EQ(loads[2], "glMatrixMode(GL_MODELVIEW)");
  const TMatrix44 projection = Parse(loads[1]);
  const TMatrix44 view = Parse(loads[3]);

  // No far plane: the limit of a perspective projection as far goes to
  // infinity (w_clip = -z_eye, z_clip = -(1 - e) z_eye - (2 - e) near).
  EXPECT_EQ(projection[11], -1.0f);
  EXPECT_EQ(projection[15], 0.0f);
  EXPECT_NEAR(projection[10], -1.0f, 1e-6);
  const double near = -projection[14] / (2.0 - (1.0 + projection[10]));
  EXPECT_NEAR(near, scene.Camera.Near(), scene.Camera.Near() * 1e-5);
  EXPECT_NEAR(projection[5] / projection[0], 800.0 / 600.0, 1e-5);

  // Every corner of the box inside the picture, in front of the near plane
  // and at a depth inside the depth range; the centre in the middle.
  double nearest = 1e300, farthest = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const TVec4 p{corner & 1 ? box.High.x : box.Low.x, corner & 2 ? box.High.y : box.Low.y,
                  corner & 4 ? box.High.z : box.Low.z, 1.0};
    const TVec4 eye = Times(view, p);
    nearest = std::min(nearest, -eye[2]);
    farthest = std::max(farthest, -eye[2]);
    const TVec4 clip = Times(projection, eye);
    ASSERT_GT(clip[3], 0.0);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_LT(std::abs(clip[axis] / clip[3]), 1.0) << "corner " << corner << " axis " << axis;
    }
  }
  EXPECT_GT(scene.Camera.Near(), 0.0);
  EXPECT_LT(scene.Camera.Near(), nearest);
  EXPECT_GE(scene.Camera.Far(), farthest * (1 - 1e-6));
  // The near plane follows the box: a good fraction of the distance to it,
  // not a fixed number.
  EXPECT_GT(scene.Camera.Near(), nearest * 0.25);

  const TVector3 c = scene.Camera.Centre();
  const TVec4 centre = Times(projection, Times(view, TVec4{c.x, c.y, c.z, 1.0}));
  // The frame is the box's own (not one that holds the origin): a box far
  // from the origin is placed as exactly as 32-bit floats at its distance
  // allow, a few float steps of its position over its radius.
  const double far = std::max({std::abs(c.x), std::abs(c.y), std::abs(c.z)});
  const double floatSteps = 4 * std::numeric_limits<float>::epsilon() * far / scene.Camera.Radius();
  EXPECT_NEAR(centre[0] / centre[3], 0.0, 1e-5 + floatSteps);
  EXPECT_NEAR(centre[1] / centre[3], 0.0, 1e-5 + floatSteps);

  // Three-quarter view from above: the eye in front (-y), to the right
  // (+x) and above (+z) of the centre, at 30 degrees.
  const TVector3 eye = scene.Camera.Eye();
  const double dx = eye.x - c.x, dy = eye.y - c.y, dz = eye.z - c.z;
  EXPECT_GT(dx, 0);
  EXPECT_LT(dy, 0);
  EXPECT_NEAR(std::asin(dz / std::sqrt(dx * dx + dy * dy + dz * dz)) * 180 / 3.14159265358979, 30.0,
              1e-3 + floatSteps * 180 / 3.14159265358979);
  // Model up (+z) is up on the screen.
  const TVec4 up = Times(view, TVec4{0, 0, 1, 0});
  EXPECT_NEAR(up[0], 0.0, 1e-6);
  EXPECT_NEAR(up[1], std::cos(30 * 3.14159265358979 / 180), 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, CameraFromBox,
    ::testing::Values(TBoxCase{"UnitCube", {0, 0, 0}, {1, 1, 1}},
                      TBoxCase{"MillimetreScene", {-2500, -1800, 0}, {2500, 1800, 2700}},
                      TBoxCase{"TinyPart", {0.001f, 0.001f, 0.001f}, {0.002f, 0.003f, 0.0015f}},
                      TBoxCase{"FarFromTheOrigin", {10000, 20000, -500}, {10004, 20002, -499}},
                      TBoxCase{"FlatFloor", {-5, -5, 0}, {5, 5, 0}}),
    [](const ::testing::TestParamInfo<TBoxCase>& c) { return std::string(c.param.Name); });

TEST(OrbitCamera, NearAndFarScaleWithTheBox) {
  TOrbitCamera unit, millimetres;
  unit.SetBox({0, 0, 0}, {1, 1, 1});
  millimetres.SetBox({0, 0, 0}, {1000, 1000, 1000});
  EXPECT_NEAR(millimetres.Near() / unit.Near(), 1000.0, 1e-2);
  EXPECT_NEAR(millimetres.Far() / unit.Far(), 1000.0, 1e-2);
  EXPECT_NEAR(millimetres.Distance() / unit.Distance(), 1000.0, 1e-2);
}

TEST(OrbitCamera, AnEmptyBoxStillGetsACameraInFrontOfIt) {
  TOrbitCamera camera;
  camera.SetBox({0, 0, 0}, {0, 0, 0});
  EXPECT_GT(camera.Distance(), 0);
  EXPECT_GT(camera.Near(), 0);
  EXPECT_TRUE(std::isfinite(camera.ProjectionMatrix(100, 100)[14]));
}

TEST(OrbitCamera, OrbitTurnsAroundTheCentreAndStopsShortOfThePoles) {
  TOrbitCamera camera;
  camera.SetBox({-1, -1, -1}, {1, 1, 1});
  const double distance = camera.Distance();
  camera.Orbit(100, 0);  // drag right: the camera goes round to the left
  EXPECT_NEAR(camera.Yaw(), TOrbitCamera::kStartYaw - 40, 1e-9);
  EXPECT_NEAR(camera.Distance(), distance, 1e-9);
  const TVector3 eye = camera.Eye();
  EXPECT_NEAR(std::hypot(eye.x, eye.y, eye.z), distance, distance * 1e-6);
  camera.Orbit(0, 10000);
  EXPECT_LT(camera.Pitch(), 90.0);
  EXPECT_GT(camera.Pitch(), 85.0);
  camera.Orbit(0, -100000);
  EXPECT_GT(camera.Pitch(), -90.0);
  EXPECT_LT(camera.Pitch(), -85.0);
}

TEST(OrbitCamera, PanMovesTheCentreAcrossTheViewAndFrameBringsItBack) {
  TOrbitCamera camera;
  camera.SetBox({-1, -1, -1}, {1, 1, 1});
  const TMatrix44 before = camera.ViewMatrix();
  camera.Pan(50, 0, 600);
  // The centre moved in the view's plane: its eye depth is the same, and it
  // moved left on the screen (the model follows the cursor to the right).
  const TVector3 c = camera.Centre();
  const TVec4 moved = Times(before, TVec4{c.x, c.y, c.z, 1.0});
  EXPECT_LT(moved[0], 0);
  EXPECT_NEAR(moved[1], 0, 1e-5);
  EXPECT_NEAR(moved[2], -camera.Distance(), 1e-4);
  camera.Zoom(3);
  camera.Orbit(30, 20);
  camera.Frame();
  EXPECT_EQ(camera.ViewMatrix(), before);
}

TEST(OrbitCamera, ZoomComesCloserForPositiveSteps) {
  TOrbitCamera camera;
  camera.SetBox({-1, -1, -1}, {1, 1, 1});
  const double distance = camera.Distance();
  camera.Zoom(1);
  EXPECT_NEAR(camera.Distance(), distance / 1.2, 1e-9);
  camera.Zoom(-2);
  EXPECT_NEAR(camera.Distance(), distance * 1.2, 1e-9);
  camera.Zoom(1000);
  EXPECT_GT(camera.Distance(), 0);
  EXPECT_GT(camera.Near(), 0);
}

TEST(OrbitCamera, LookAtPutsTheEyeThere) {
  TOrbitCamera camera;
  camera.SetBox({-1, -1, -1}, {1, 1, 1});
  camera.LookAt({3, -4, 2}, {0, 0, 0});
  const TVector3 eye = camera.Eye();
  EXPECT_NEAR(eye.x, 3, 1e-5);
  EXPECT_NEAR(eye.y, -4, 1e-5);
  EXPECT_NEAR(eye.z, 2, 1e-5);
}

TEST(OrbitCamera, TallViewportsKeepTheFieldOfViewAcross) {
  TOrbitCamera camera;
  camera.SetBox({-1, -1, -1}, {1, 1, 1});
  const TMatrix44 wide = camera.ProjectionMatrix(800, 600);
  const TMatrix44 tall = camera.ProjectionMatrix(300, 600);
  EXPECT_NEAR(tall[0], wide[5], 1e-6) << "45 degrees across a tall picture";
  EXPECT_NEAR(tall[5] / tall[0], 0.5, 1e-6);
}
