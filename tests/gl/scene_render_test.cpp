// One frame of the scene in a real context: a box resting on a floor, the
// light at (0, -10, 1). After the frame the stencil buffer holds what the
// volume passes counted (pass 3 and the overlay keep it), and the colour
// buffer shows lit floor with the model's colour added twice and the box's
// shadow with it once.
#include <gtest/gtest.h>

#include <cmath>

#include "apps/demo/glapp.h"
#include "ketrel2/model/model.h"
#include "support/gl_context.h"
#include "support/model_builder.h"
#include "support/scene_folder.h"

using namespace ketrel2;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Where a model point lands in the window (column, row from the top), through
// the scene's camera and a 45 degree perspective at 800 by 600.
std::pair<int, int> Project(TVector3 p) {
  // translate (-0.5, -0.5, -2) after rotating 270 degrees about x.
  double ex = p.x - 0.5, ey = p.z - 0.5, ez = -p.y - 2.0;
  double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
  double aspect = double(kWidth) / kHeight;
  double nx = f / aspect * ex / -ez, ny = f * ey / -ez;
  int column = static_cast<int>((nx + 1.0) * 0.5 * kWidth);
  int rowFromBottom = static_cast<int>((ny + 1.0) * 0.5 * kHeight);
  return {column, kHeight - 1 - rowFromBottom};
}

class SceneRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context.Ok()) << context.Error();
    ScenePlatform.TickCount = [] { return uint32_t{0}; };  // light x = sin(0) * 5 = 0
    SetupScene();
    TAll3dsMesh* model = SceneModel();
    ASSERT_NE(model, nullptr);
    // Mesh 0 the box, mesh 1 the floor: only mesh 0 casts.
    AddMaterial(*model, 0.8f, 0.8f, 0.8f);
    AddMaterial(*model, 0.6f, 0.5f, 0.4f);
    AddBox(*model, {0.3f, 0.8f, -0.5f}, {0.7f, 1.2f, -0.35f}, 0);
    AddFloor(*model, -3, -1, 4, 6, -0.5f, 8, 1);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    glu.Perspective(45.0, double(kWidth) / kHeight, 1.0, 100.0);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    RenderFrame();
    gl.Finish();
    colour = context.ReadColour();
    stencil = context.ReadStencil();
  }
  void TearDown() override {
    ReleaseScene();
    ScenePlatform = TScenePlatform{};
  }

  const unsigned char* Pixel(TVector3 p) const {
    auto [column, row] = Project(p);
    return &colour[(static_cast<size_t>(row) * kWidth + static_cast<size_t>(column)) * 3];
  }
  int Count(TVector3 p) const {
    auto [column, row] = Project(p);
    return stencil[static_cast<size_t>(row) * kWidth + static_cast<size_t>(column)];
  }

  TSceneFolder folder;
  TGlContext context{kWidth, kHeight};
  std::vector<unsigned char> colour;
  std::vector<unsigned char> stencil;
};

}  // namespace

TEST_F(SceneRender, FloorInsideTheBoxShadowIsCountedAndStaysDarkerThanLitFloor) {
  // The light at (0, -10, 1) throws the box's shadow away from the viewer:
  // the ray over the box's far top edge (y 1.2, z -0.35) meets the floor at
  // y = 2.44; the volume ends below the floor.
  const std::vector<TVector3> shadowed = {{0.5f, 1.8f, -0.5f}, {0.5f, 2.1f, -0.5f}, {0.45f, 2.3f, -0.5f}};
  const std::vector<TVector3> lit = {{1.5f, 2.1f, -0.5f}, {-0.5f, 2.1f, -0.5f}, {0.5f, 3.5f, -0.5f},
                                     {0.5f, 0.6f, -0.5f}};
  for (const TVector3& p : shadowed) {
    SCOPED_TRACE(::testing::Message() << "shadowed " << p.x << ", " << p.y);
    EXPECT_GE(Count(p), 1);
  }
  for (const TVector3& p : lit) {
    SCOPED_TRACE(::testing::Message() << "lit " << p.x << ", " << p.y);
    EXPECT_EQ(Count(p), 0);
  }
  // Lit floor got the floor's colour twice (pass 1 and pass 3, added), the
  // shadow once: twice as bright, channel by channel, up to rounding.
  const unsigned char* dark = Pixel(shadowed[1]);
  for (const TVector3& p : lit) {
    SCOPED_TRACE(::testing::Message() << "lit " << p.x << ", " << p.y);
    const unsigned char* bright = Pixel(p);
    for (int c = 0; c < 3; ++c) {
      EXPECT_GT(bright[c], dark[c] + 20);
      EXPECT_NEAR(bright[c], 2 * dark[c], 3);
    }
  }
  // The floor's colour itself: red above green above blue, not black.
  EXPECT_GT(dark[0], dark[1]);
  EXPECT_GT(dark[1], dark[2]);
  EXPECT_GT(dark[2], 10);
}

TEST_F(SceneRender, TheVolumesLeaveTheCountsBalancedOutsideTheShadow) {
  // Every counted pixel lies on the floor behind the box, never in front of
  // it or beside the volume; the sky above the floor counts nothing.
  auto [boxColumn, boxRow] = Project({0.5f, 0.8f, -0.5f});
  size_t counted = 0;
  for (int row = 0; row < kHeight; ++row)
    for (int column = 0; column < kWidth; ++column) {
      int count = stencil[static_cast<size_t>(row) * kWidth + static_cast<size_t>(column)];
      if (count == 0) continue;
      ++counted;
      EXPECT_LT(row, boxRow) << column;
      EXPECT_LT(std::abs(column - boxColumn), 80) << row;
      EXPECT_LE(count, 2);
    }
  EXPECT_GT(counted, 500u);
  // Above the horizon there is nothing: black, count 0.
  EXPECT_EQ(colour[(100 * kWidth + 400) * 3], 0);
}
