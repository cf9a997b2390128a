// Playing key frames: the frame range, the clock at the skeleton's frame
// time with the wrap after the last frame, stepping, the rest pose, and the
// pose that goes with each.
#include "ketrel2/skeleton/pose_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ketrel2/model/model.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

// Hips walks one unit along x per frame over frames 1 to 4, 10 frames a
// second; its OFFSET puts it at (0, 5, 0) at rest.
TSkeleton* LoadWalk(TAll3dsMesh& model) {
  const std::string file =
      "HIERARCHY\nROOT Hips\n{\n OFFSET 0 5 0\n CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
      "Yrotation\n"
      "}\nMOTION\nFrames: 4\nFrame Time: 0.1\n1 0 0 0 0 0\n2 0 0 0 0 0\n3 0 0 0 0 0\n4 0 0 0 0 0\n";
  TSkeleton* skeleton = model.CreateSkeleton();
  TMemoryStream stream(file);
  skeleton->LoadBvhFromStream(stream);
  return skeleton;
}

float HipsX(const TPosePlayer& player) { return player.Pose().Matrices[0].Elements[12]; }

TEST(PosePlayer, StartsAtRestAndPlaysAtTheFrameTime) {
  TAll3dsMesh model;
  TPosePlayer player(*LoadWalk(model));
  ASSERT_TRUE(player.HasKeys());
  EXPECT_EQ(player.FirstFrame(), 1);
  EXPECT_EQ(player.LastFrame(), 4);
  EXPECT_TRUE(player.AtRest());
  EXPECT_EQ(player.Describe(), "rest pose");
  EXPECT_EQ(player.Pose().Matrices[0].Elements[13], 5.0f);
  EXPECT_FALSE(player.Advance(1.0));  // paused: nothing moves

  player.TogglePlaying();
  EXPECT_TRUE(player.Playing());
  EXPECT_EQ(player.Frame(), 1.0);
  EXPECT_TRUE(player.Advance(0.15));  // 1.5 frames on: halfway from 2 to 3
  EXPECT_NEAR(player.Frame(), 2.5, 1e-9);
  EXPECT_NEAR(HipsX(player), 2.5f, 1e-5);
  EXPECT_EQ(player.Describe(), "frame 2 of 1-4 (playing)");
  // The last frame shows for one frame time, then the first comes again.
  EXPECT_TRUE(player.Advance(0.1));
  EXPECT_TRUE(player.Advance(0.05));
  EXPECT_EQ(player.Frame(), 4.0);
  EXPECT_FALSE(player.Advance(0.05));
  EXPECT_EQ(player.Frame(), 4.0);
  EXPECT_TRUE(player.Advance(0.1));
  // The clock stood at 4.5 (frame 4 showing): one frame on is 1.5.
  EXPECT_NEAR(player.Frame(), 1.5, 1e-9);
  // Many rounds at once land where the clock says.
  EXPECT_TRUE(player.Advance(4 * 0.4 + 0.02));
  EXPECT_NEAR(player.Frame(), 1.7, 1e-9);

  player.TogglePlaying();
  EXPECT_FALSE(player.Playing());
  EXPECT_EQ(player.Describe(), "frame 1 of 1-4 (paused)");  // 1.7 shows as 1
  EXPECT_FALSE(player.Advance(0.1));
}

TEST(PosePlayer, StepsWholeFramesAroundTheEndsAndGoesBackToRest) {
  TAll3dsMesh model;
  TPosePlayer player(*LoadWalk(model));
  struct TCase {
    int Direction;
    double Frame;
  };
  // From the rest pose Right shows the first frame; Left from the first
  // shows the last; Right from the last the first again.
  player.Step(+1);
  EXPECT_EQ(player.Frame(), 1.0);
  for (TCase c : {TCase{-1, 4}, TCase{+1, 1}, TCase{+1, 2}, TCase{+1, 3}, TCase{-1, 2}}) {
    player.Step(c.Direction);
    EXPECT_EQ(player.Frame(), c.Frame);
    EXPECT_FLOAT_EQ(HipsX(player), static_cast<float>(c.Frame));
  }
  // From a fraction, Left goes to the whole frame below, Right above it.
  player.ShowFrame(2.5);
  player.Step(-1);
  EXPECT_EQ(player.Frame(), 2.0);
  player.ShowFrame(2.5);
  player.Step(+1);
  EXPECT_EQ(player.Frame(), 3.0);
  // Stepping pauses.
  player.TogglePlaying();
  player.Step(+1);
  EXPECT_FALSE(player.Playing());

  player.ShowRest();
  EXPECT_TRUE(player.AtRest());
  EXPECT_EQ(player.Pose().Matrices[0].Elements[12], 0.0f);
  EXPECT_EQ(player.Pose().Matrices[0].Elements[13], 5.0f);
  player.Step(-1);
  EXPECT_EQ(player.Frame(), 4.0);

  // A frame outside the keys shows the nearest key held.
  player.ShowFrame(40);
  EXPECT_FLOAT_EQ(HipsX(player), 4.0f);
  EXPECT_EQ(player.Describe(), "frame 40 of 1-4 (paused)");
}

TEST(PosePlayer, WithoutKeysItStaysAtRestAndTextModelsRunToTheirFrameCount) {
  TAll3dsMesh model;
  TSkeleton* still = model.CreateSkeleton();
  TMemoryStream stream("Frames: 30\nBones: 1\n\"Only\"\n\"\"\n0 1 2 3 0 0 0\n0\n0\nend\n");
  still->LoadTextFromStream(stream);
  TPosePlayer player(*still);
  EXPECT_FALSE(player.HasKeys());
  player.TogglePlaying();
  player.Step(+1);
  EXPECT_FALSE(player.Playing());
  EXPECT_TRUE(player.AtRest());

  // Keys at frames 1 and 10 of a 30-frame animation play to frame 30 at 30
  // frames a second.
  TSkeleton* text = model.CreateSkeleton();
  TMemoryStream keyed("Frames: 30\nBones: 1\n\"Only\"\n\"\"\n0 0 0 0 0 0 0\n2\n1 0 0 0\n10 9 0 0\n0\nend\n");
  text->LoadTextFromStream(keyed);
  TPosePlayer textPlayer(*text);
  EXPECT_EQ(textPlayer.FirstFrame(), 1);
  EXPECT_EQ(textPlayer.LastFrame(), 30);
  textPlayer.TogglePlaying();
  textPlayer.Advance(0.5);  // 15 frames on
  EXPECT_NEAR(textPlayer.Frame(), 16.0, 1e-9);
  EXPECT_FLOAT_EQ(textPlayer.Pose().Matrices[0].Elements[12], 9.0f);
  textPlayer.ShowFrame(5.5);
  EXPECT_NEAR(textPlayer.Pose().Matrices[0].Elements[12], 4.5f, 1e-5);
}

}  // namespace
