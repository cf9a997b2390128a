// The viewer's camera views and guides from a known box, through the GL
// recorder: each named view and number key puts the eye where it should be
// around the box; the home view set from the command line is where F goes
// back to and survives a reload's placement; the ground grid lies in the
// plane of the up axis under the box, for z-up and y-up models; the font's
// glyphs are whole and tell characters apart.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "apps/viewer/bitmap_font.h"
#include "apps/viewer/camera_views.h"
#include "apps/viewer/scene_guides.h"
#include "apps/viewer/viewer_scene.h"
#include "ketrel2/model/model.h"
#include "support/gl_recorder.h"
#include "support/model_builder.h"
#include "window/window_system.h"

using namespace ketrel2;

namespace {

struct TViewCase {
  const char* Name;
  int Key;
  double ex, ey, ez;  // the unit direction from the box's centre to the eye (z up)
};

class CameraViews : public ::testing::TestWithParam<TViewCase> {};

TEST_P(CameraViews, PutTheEyeOnTheRightSideOfTheBox) {
  const TViewCase& c = GetParam();
  TAll3dsMesh model;
  AddBox(model, {-1, -2, 0}, {3, 2, 2});
  model.CalcBounds();
  TViewerScene scene(model);
  TViewName view = TViewName::Iso;
  ASSERT_TRUE(ParseViewName(c.Name, view));
  EXPECT_EQ(std::string(ViewNameText(view)), c.Name);
  // By the key: the same view.
  TViewName byKey = TViewName::Front;
  ASSERT_TRUE(ViewForKey(c.Key, byKey));
  EXPECT_EQ(byKey, view);
  scene.Camera.Orbit(123, 45);  // somewhere else first
  ASSERT_TRUE(scene.KeyPressed(c.Key));
  const TVector3 centre = scene.Camera.Centre(), eye = scene.Camera.Eye();
  EXPECT_NEAR(centre.x, 1, 1e-5);
  EXPECT_NEAR(centre.y, 0, 1e-5);
  EXPECT_NEAR(centre.z, 1, 1e-5);
  const double d = scene.Camera.Distance();
  EXPECT_NEAR((eye.x - centre.x) / d, c.ex, 1e-5);
  EXPECT_NEAR((eye.y - centre.y) / d, c.ey, 1e-5);
  EXPECT_NEAR((eye.z - centre.z) / d, c.ez, 1e-5);
  // The view matrix takes the box centre straight ahead (on the eye's -z)
  // and has an up direction even at the poles.
  const TMatrix44 m = scene.Camera.ViewMatrix();
  const double x = m[0] * centre.x + m[4] * centre.y + m[8] * centre.z + m[12];
  const double y = m[1] * centre.x + m[5] * centre.y + m[9] * centre.z + m[13];
  const double z = m[2] * centre.x + m[6] * centre.y + m[10] * centre.z + m[14];
  EXPECT_NEAR(x, 0, 1e-4);
  EXPECT_NEAR(y, 0, 1e-4);
  EXPECT_NEAR(z, -d, 1e-3);
  const double upLength = std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]);
  EXPECT_NEAR(upLength, 1, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Views, CameraViews,
                         ::testing::Values(TViewCase{"front", '1', 0, -1, 0}, TViewCase{"back", '2', 0, 1, 0},
                                           TViewCase{"left", '3', -1, 0, 0}, TViewCase{"right", VK_NUMPAD0 + 4, 1, 0, 0},
                                           TViewCase{"top", '5', 0, 0, 1}, TViewCase{"bottom", '6', 0, 0, -1},
                                           TViewCase{"iso", '0', std::sin(35 * M_PI / 180) * std::cos(M_PI / 6),
                                                     -std::cos(35 * M_PI / 180) * std::cos(M_PI / 6), 0.5}),
                         [](const ::testing::TestParamInfo<TViewCase>& c) { return std::string(c.param.Name); });

TEST(CameraHomeView, IsWhereTheFrameGoesBackToAtTheDistanceAsked) {
  TAll3dsMesh model;
  AddBox(model, {0, 0, 0}, {3, 4, 0});  // a diagonal of 5
  model.CalcBounds();
  TViewerScene scene(model);
  scene.Camera.SetHomeView(90, 10, 2.0);
  EXPECT_NEAR(scene.Camera.Distance(), 10.0, 1e-4) << "two diagonals";
  EXPECT_NEAR(scene.Camera.Yaw(), 90, 1e-9);
  EXPECT_NEAR(scene.Camera.Pitch(), 10, 1e-9);
  scene.Camera.Orbit(50, -20);
  scene.Camera.Zoom(3);
  const TOrbitCamera::TPlacement moved = scene.Camera.Placement();
  ASSERT_TRUE(scene.KeyPressed('F'));
  EXPECT_NEAR(scene.Camera.Yaw(), 90, 1e-9);
  EXPECT_NEAR(scene.Camera.Distance(), 10.0, 1e-4);
  // A placement carried to another scene (a reload) puts the camera back.
  TViewerScene reloaded(model);
  reloaded.Camera.Place(moved);
  EXPECT_NEAR(reloaded.Camera.Yaw(), moved.Yaw, 1e-9);
  EXPECT_NEAR(reloaded.Camera.Pitch(), moved.Pitch, 1e-9);
  EXPECT_NEAR(reloaded.Camera.Distance(), moved.Distance, 1e-9);
  // Without a distance the box is framed as at first.
  TViewerScene framed(model);
  const double framing = framed.Camera.Distance();
  framed.Camera.SetHomeView(0, 0);
  EXPECT_NEAR(framed.Camera.Distance(), framing, 1e-9);
}

struct TGridCase {
  const char* Name;
  TUpAxis Up;
};

class GroundGrid : public ::testing::TestWithParam<TGridCase> {};

TEST_P(GroundGrid, LiesInTheUpPlaneUnderTheBoxAndIsDrawnWhenAsked) {
  TAll3dsMesh model;
  // (A model's box always holds the origin: this one does anyway.)
  AddBox(model, {-1, -0.5f, -2}, {3, 1.5f, 5});
  model.CalcBounds();
  TViewerScene scene(model, TDrawPath::Arrays, GetParam().Up);
  const std::vector<TVector3> lines = scene.GridLines();
  ASSERT_GE(lines.size(), 8u);
  const bool yUp = GetParam().Up == TUpAxis::Y;
  // The coordinate along the up axis is one value, just below the box's
  // lowest; the other two span more than the box.
  const double floor = yUp ? -0.5 : -2.0;
  float lowA = 1e9f, highA = -1e9f, lowB = 1e9f, highB = -1e9f;
  for (const TVector3& p : lines) {
    const float up = yUp ? p.y : p.z;
    EXPECT_LT(up, floor);
    EXPECT_GT(up, floor - 0.1);
    EXPECT_EQ(up, yUp ? lines.front().y : lines.front().z);
    const float a = p.x, b = yUp ? p.z : p.y;
    lowA = std::min(lowA, a), highA = std::max(highA, a), lowB = std::min(lowB, b), highB = std::max(highB, b);
  }
  EXPECT_LE(lowA, -1);
  EXPECT_GE(highA, 3);
  EXPECT_LE(lowB, yUp ? -2 : -0.5f);
  EXPECT_GE(highB, yUp ? 5 : 1.5f);

  TGlRecorder recorder;
  scene.SetUp();
  scene.SetShadows(false);
  recorder.Clear();
  scene.Render(200, 100, 0);
  EXPECT_TRUE(recorder.Only({"glBegin(GL_LINES)"}).empty()) << "hidden at first";
  ASSERT_TRUE(scene.KeyPressed('G'));
  recorder.Clear();
  scene.Render(200, 100, 0);
  EXPECT_EQ(recorder.Only({"glBegin(GL_LINES)"}).size(), 1u);
  EXPECT_EQ(recorder.Only({"glVertex3f"}).size(), lines.size() + 1) << "the grid's ends and the light's point";
}

INSTANTIATE_TEST_SUITE_P(Axes, GroundGrid, ::testing::Values(TGridCase{"ZUp", TUpAxis::Z}, TGridCase{"YUp", TUpAxis::Y}),
                         [](const ::testing::TestParamInfo<TGridCase>& c) { return std::string(c.param.Name); });

TEST(GroundGrid, SpacingIsRoundAndTheGridStaysBoundedForAnyBox) {
  struct TCase {
    TVector3 Low, High;
    double Spacing;
  };
  const TCase cases[] = {{{0, 0, 0}, {10, 4, 1}, 1.0},
                         {{0, 0, 0}, {0.03f, 0.01f, 0.01f}, 0.005},
                         {{-5000, 0, 0}, {5000, 10, 1}, 1000.0},
                         {{0, 0, 0}, {0, 0, 0}, 0.1},
                         {{0, 0, 0}, {1e6f, 1, 1}, 1e5}};
  for (const TCase& c : cases) {
    const TGrid grid = GridUnder(c.Low, c.High);
    EXPECT_NEAR(grid.Spacing, c.Spacing, c.Spacing * 1e-6) << c.High.x;
    EXPECT_LE(grid.Ends.size(), 2u * 2u * 201u);
    EXPECT_FALSE(grid.Ends.empty());
  }
}

TEST(ViewerFont, EveryPrintableCharacterHasItsOwnWholeGlyph) {
  std::set<std::string> seen;
  for (int code = 33; code <= 126; ++code) {
    std::string bits;
    int lit = 0;
    for (int row = 0; row < bitmap_font::kRows; ++row)
      for (int column = 0; column < 5; ++column) {
        const bool on = bitmap_font::Lit(static_cast<char>(code), column, row);
        bits += on ? '#' : '.';
        lit += on;
      }
    EXPECT_GT(lit, 0) << "character " << static_cast<char>(code) << " draws nothing";
    EXPECT_TRUE(seen.insert(bits).second) << "character " << static_cast<char>(code) << " looks like another";
  }
  // A space is empty; out-of-range rows and columns are never lit; a
  // character without a glyph shows as a box.
  for (int row = -1; row <= bitmap_font::kRows; ++row)
    for (int column = -1; column <= 5; ++column) EXPECT_FALSE(bitmap_font::Lit(' ', column, row));
  EXPECT_FALSE(bitmap_font::Lit('A', 5, 0));
  EXPECT_TRUE(bitmap_font::Lit('\x01', 0, 0));
  EXPECT_FALSE(bitmap_font::Lit('\x01', 2, 3));
  // Descenders reach below the line; capitals do not.
  EXPECT_TRUE(bitmap_font::Lit('g', 1, 8) || bitmap_font::Lit('g', 2, 8));
  for (int column = 0; column < 5; ++column) EXPECT_FALSE(bitmap_font::Lit('E', column, 7));
  EXPECT_EQ(bitmap_font::TextWidth("ab\nabcd", 2), 4 * bitmap_font::kCellWidth * 2);
  EXPECT_EQ(bitmap_font::TextHeight("ab\nabcd", 1), 2 * bitmap_font::kCellHeight);
}

}  // namespace
