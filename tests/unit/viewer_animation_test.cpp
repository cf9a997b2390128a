// Playback in the viewer: the keys that play, step and rest, the pose put
// into the bones for drawing, shadow volumes built from the moved corners,
// a BVH skeleton framed by its bones and drawn as lines and points, and the
// caption text.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/io/stream.h"
#include "window/window_system.h"
#include "ketrel2/skeleton/skeleton.h"
#include "ketrel2/model/skinned_positions.h"
#include "support/gl_recorder.h"
#include "support/model_builder.h"
#include "apps/viewer/shadow_caster.h"
#include "apps/viewer/viewer_scene.h"
#include "apps/viewer/viewer_window.h"

using namespace ketrel2;

namespace {

constexpr float kQuarter = static_cast<float>(std::numbers::pi / 2);

// A crate from (1, -0.5, 0) to (2, 0.5, 1) bound to bone Arm at the origin,
// which turns a quarter about z from frame 1 to frame 10 (the crate swings
// round to y from 1 to 2), and a floor bound to nothing.
class TurningCrate : public ::testing::Test {
 protected:
  void SetUp() override {
    crate = AddBox(model, {1, -0.5f, 0}, {2, 0.5f, 1});
    crate->VertexBones.assign(crate->Vertices.size(), 0);
    AddFloor(model, -4, -4, 4, 4, 0, 2);
    TSkeleton* skeleton = model.CreateSkeleton();
    model.Skeletons.push_back(skeleton);
    model.NumSkeletons = 1;
    arm = skeleton->CreateBone();
    arm->BoneName = "Arm";
    arm->RotateKeys = {{1, {0, 0, 0}}, {10, {0, 0, kQuarter}}};
    arm->NumRotateKeys = 2;
    skeleton->Bones = {arm};
    skeleton->NumBones = 1;
    skeleton->NumFrames = 10;
    arm->BuildMatrix();
    model.BindVerticesToBones();
    model.BoundsMin = {-4, -4, 0};
    model.BoundsMax = {4, 4, 1};
  }
  TAll3dsMesh model;
  T3dsMesh* crate = nullptr;
  T3dsBone* arm = nullptr;
};

using TKey = std::tuple<float, float, float>;

std::set<TKey> Keys(const std::vector<TVector3>& points) {
  std::set<TKey> keys;
  for (const TVector3& p : points) keys.insert({p.x, p.y, p.z});
  return keys;
}

// The volume's corners at finite distance (w = 1).
std::vector<TVector3> FiniteCorners(const std::vector<TVector4>& volume) {
  std::vector<TVector3> corners;
  for (const TVector4& v : volume)
    if (v.w != 0.0f) corners.push_back({v.x, v.y, v.z});
  return corners;
}

TEST_F(TurningCrate, KeysPlayStepAndRestAndThePoseReachesTheBones) {
  TViewerScene scene(model);
  ASSERT_TRUE(scene.Animation.HasKeys());
  EXPECT_FALSE(scene.Animation.BonesShown());  // over a model the lines start hidden
  EXPECT_EQ(scene.Animation.Status(), "rest pose");

  EXPECT_TRUE(scene.KeyPressed(VK_RIGHT));  // from the rest: the first frame
  EXPECT_EQ(scene.Animation.Status(), "frame 1 of 1-10 (paused)");
  EXPECT_TRUE(scene.KeyPressed(VK_LEFT));  // around to the last
  EXPECT_EQ(scene.Animation.Status(), "frame 10 of 1-10 (paused)");
  // Frame 10: the bone's matrix is the quarter turn, x to y.
  EXPECT_NEAR(arm->Matrix->Elements[1], 1.0f, 1e-6);
  EXPECT_NEAR(arm->Matrix->Elements[0], 0.0f, 1e-6);

  EXPECT_TRUE(scene.KeyPressed(VK_SPACE));
  EXPECT_EQ(scene.Animation.Status(), "frame 10 of 1-10 (playing)");
  scene.Animation.Update(100.0);   // sets the clock
  scene.Animation.Update(100.15);  // 4.5 frames at 30 a second: past the last, round to 4.5
  EXPECT_EQ(scene.Animation.Status(), "frame 4 of 1-10 (playing)");
  EXPECT_TRUE(scene.KeyPressed(VK_SPACE));
  EXPECT_EQ(scene.Animation.Status(), "frame 4 of 1-10 (paused)");

  EXPECT_TRUE(scene.KeyPressed(VK_HOME));
  EXPECT_EQ(scene.Animation.Status(), "rest pose");
  clsMatrix identity;
  EXPECT_EQ(arm->Matrix->Elements, identity.Elements);  // the rest, exactly

  EXPECT_TRUE(scene.KeyPressed('B'));
  EXPECT_TRUE(scene.Animation.BonesShown());
  EXPECT_FALSE(scene.KeyPressed('Q'));
  // The scene's own keys still reach it.
  EXPECT_TRUE(scene.KeyPressed('S'));
  EXPECT_FALSE(scene.Shadows());
}

TEST_F(TurningCrate, ShadowVolumesAreBuiltFromTheMovedCorners) {
  TViewerScene scene(model);
  ASSERT_EQ(scene.Casters().size(), 1u);  // the crate; the floor is open
  TShadowCaster caster = scene.Casters()[0];
  const TVector3 light{0, 0, 10};

  caster.Build(light);
  std::vector<TVector3> rest = FiniteCorners(caster.Volume());
  ASSERT_FALSE(rest.empty());
  for (const TVector3& p : rest) EXPECT_GE(p.x, 1.0f);

  scene.Animation.ShowFrame(10);
  caster.Build(light);
  std::vector<TVector3> turned = FiniteCorners(caster.Volume());
  // Every finite corner of the volume is a corner of the crate where the
  // turned bone puts it.
  const std::set<TKey> moved = Keys(SkinnedPositions(model, scene.Animation.Player()->Pose())[0]);
  ASSERT_FALSE(turned.empty());
  for (const TVector3& p : turned) {
    EXPECT_TRUE(moved.count({p.x, p.y, p.z})) << p.x << " " << p.y << " " << p.z;
    EXPECT_LE(p.x, 0.5f + 1e-5f);
    EXPECT_GE(p.y, 1.0f - 1e-5f);
  }
}

TEST(ViewerAnimation, ABvhSkeletonIsFramedByItsBonesAndDrawnAsLinesAndPoints) {
  // Hips walks from x = 0 to x = 8 over three frames; Head stands 4 above it.
  const std::string file =
      "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 2\n"
      " CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
      " JOINT Head\n {\n  OFFSET 0 0 4\n  CHANNELS 3 Zrotation Xrotation Yrotation\n }\n}\n"
      "MOTION\nFrames: 3\nFrame Time: 0.04\n0 0 2 0 0 0 0 0 0\n4 0 2 0 0 0 0 0 0\n8 0 2 0 0 0 0 0 0\n";
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  model.Skeletons.push_back(skeleton);
  model.NumSkeletons = 1;
  TMemoryStream stream(file);
  skeleton->LoadBvhFromStream(stream);

  TViewerScene scene(model);
  EXPECT_TRUE(scene.Animation.BonesShown());
  // The box of the joints over the rest pose and all frames: (0..8, 0, 2..6).
  EXPECT_NEAR(scene.Camera.Centre().x, 4.0f, 1e-5);
  EXPECT_NEAR(scene.Camera.Centre().y, 0.0f, 1e-5);
  EXPECT_NEAR(scene.Camera.Centre().z, 4.0f, 1e-5);
  EXPECT_TRUE(scene.Casters().empty());

  scene.Animation.ShowFrame(2);
  TGlRecorder recorder;
  scene.Animation.DrawBones();
  EXPECT_EQ(recorder.Only({"glBegin", "glVertex3f", "glEnd"}),
            (std::vector<std::string>{"glBegin(GL_LINES)", "glVertex3f(4, 0, 2)", "glVertex3f(4, 0, 6)", "glEnd()",
                                      "glBegin(GL_POINTS)", "glVertex3f(4, 0, 2)", "glVertex3f(4, 0, 6)", "glEnd()"}));
  // Drawn over everything, then the depth test and lighting come back.
  EXPECT_EQ(recorder.Only({"glDisable(GL_DEPTH_TEST)", "glEnable(GL_DEPTH_TEST)", "glEnable(GL_LIGHTING)"}),
            (std::vector<std::string>{"glDisable(GL_DEPTH_TEST)", "glEnable(GL_DEPTH_TEST)", "glEnable(GL_LIGHTING)"}));

  // Played at the file's rate: 0.04 s per frame.
  scene.Animation.Play();
  scene.Animation.Update(1.0);
  scene.Animation.Update(1.06);  // 1.5 frames on from frame 2
  EXPECT_EQ(scene.Animation.Status(), "frame 3 of 1-3 (playing)");
  scene.Animation.SetFramesPerSecond(12.5);  // 0.08 s per frame
  scene.Animation.Update(1.14);              // one more: 4.5, round to 1.5
  EXPECT_EQ(scene.Animation.Status(), "frame 1 of 1-3 (playing)");
}

TEST(ViewerAnimation, AModelWithoutKeysHasNothingToPlay) {
  TAll3dsMesh model;
  AddBox(model, {0, 0, 0}, {1, 1, 1});
  TViewerScene scene(model);
  EXPECT_FALSE(scene.Animation.HasSkeleton());
  EXPECT_EQ(scene.Animation.Status(), "");
  EXPECT_FALSE(scene.KeyPressed(VK_SPACE));
  EXPECT_FALSE(scene.KeyPressed('B'));
  EXPECT_EQ(TViewerWindow::StatusCaption("ketrel2-view - a.txt - 12 triangles", ""),
            "ketrel2-view - a.txt - 12 triangles");
  EXPECT_EQ(TViewerWindow::StatusCaption("ketrel2-view - w.bvh - 0 triangles", "frame 3 of 1-40 (playing)"),
            "ketrel2-view - w.bvh - 0 triangles - frame 3 of 1-40 (playing)");
}

}  // namespace
