// Pose sampling against hand computations: a two-bone chain of each file
// format, keys held before the first and after the last, rotation halfway
// along the shorter arc, bones without keys, bit-for-bit equality with the
// rest matrices, and the quaternions underneath.
#include "ketrel2/skeleton/pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "ketrel2/math/quaternion.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/skeleton.h"
#include "support/model_builder.h"

using namespace ketrel2;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kQuarter = static_cast<float>(kPi / 2);

void SetKeys(std::vector<TBoneKey>& keys, int32_t& count, std::vector<TBoneKey> values) {
  keys = std::move(values);
  count = static_cast<int32_t>(keys.size());
}

TVector3 Apply(const clsMatrix& m, TVector3 p) {
  m.ApplyRotation(p);
  m.ApplyTranslation(p);
  return p;
}

// Every element within `tolerance` of the expected matrix, columns
// (x axis, y axis, z axis, origin) given as they stand in the matrix.
void ExpectMatrix(const clsMatrix& m, TVector3 x, TVector3 y, TVector3 z, TVector3 origin, double tolerance = 1e-6) {
  const float expected[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, origin.x, origin.y, origin.z, 1};
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(m.Elements[k], expected[k], tolerance) << "element " << k;
}

void ExpectNear(TVector3 actual, TVector3 expected, double tolerance = 1e-6) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

bool SameBits(const clsMatrix& a, const clsMatrix& b) {
  return std::memcmp(a.Elements.data(), b.Elements.data(), sizeof(float) * 16) == 0;
}

// A text-model chain: Arm at (1, 0, 0) turned a quarter about z at rest,
// Hand 2 along Arm's x. Arm's keys turn it a further quarter about z and move
// it 1 along its own (rest) x by frame 10; Hand's one key turns it a quarter
// about x.
class TextChain : public ::testing::Test {
 protected:
  void SetUp() override {
    arm = AddBone(*skeleton, "Arm", "", {1, 0, 0}, {0, 0, kQuarter});
    hand = AddBone(*skeleton, "Hand", "arm", {2, 0, 0});
    SetKeys(arm->RotateKeys, arm->NumRotateKeys, {{0, {0, 0, 0}}, {10, {0, 0, kQuarter}}});
    SetKeys(arm->TranslateKeys, arm->NumTranslateKeys, {{0, {0, 0, 0}}, {10, {1, 0, 0}}});
    SetKeys(hand->RotateKeys, hand->NumRotateKeys, {{10, {kQuarter, 0, 0}}});
    BuildBoneMatrices(*skeleton);
  }
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  T3dsBone* arm = nullptr;
  T3dsBone* hand = nullptr;
};

TEST_F(TextChain, KeysComposeOntoTheRestPose) {
  TPoseSampler sampler(*skeleton);
  EXPECT_EQ(sampler.FirstFrame(), 0);
  EXPECT_EQ(sampler.LastFrame(), 10);

  // Frame 10: Arm = T(1, 0, 0) Rz(90) x T(1, 0, 0) Rz(90) = T(1, 1, 0) Rz(180).
  // Hand = Arm x T(2, 0, 0) Rx(90): origin (1, 1, 0) + Rz(180) (2, 0, 0).
  TSkeletonPose pose = sampler.Sample(10);
  ExpectMatrix(pose.Matrices[0], {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {1, 1, 0});
  ExpectMatrix(pose.Matrices[1], {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 1, 0});
  ExpectNear(Apply(pose.Matrices[1], {0, 1, 0}), {-1, 1, 1});

  // Frame 5: Arm's keys halfway (an eighth turn, half a unit), Hand's one
  // key held. Arm = T(1, 0.5, 0) Rz(135).
  pose = sampler.Sample(5);
  const float c = static_cast<float>(std::sqrt(0.5));
  ExpectMatrix(pose.Matrices[0], {-c, c, 0}, {-c, -c, 0}, {0, 0, 1}, {1, 0.5f, 0});
  ExpectNear(Apply(pose.Matrices[1], {0, 0, 0}), {1 - 2 * c, 0.5f + 2 * c, 0});
  ExpectNear(Apply(pose.Matrices[1], {0, 1, 0}), {1 - 2 * c, 0.5f + 2 * c, 1});
}

TEST_F(TextChain, AtAKeyFrameThePoseIsTheKeysOwn) {
  SetKeys(arm->RotateKeys, arm->NumRotateKeys, {{10, {0.3f, -1.2f, 0.7f}}, {20, {-2.0f, 0.4f, 3.0f}}});
  SetKeys(arm->TranslateKeys, arm->NumTranslateKeys, {{10, {1, 2, 3}}, {20, {-3, 0.5f, 2}}});
  TPoseSampler sampler(*skeleton);
  for (size_t k = 0; k < 2; ++k) {
    // The key built the way BuildMatrix builds a bone, onto the rest: rest x key.
    const TVector3& angles = arm->RotateKeys[k].Value;
    const TVector3& move = arm->TranslateKeys[k].Value;
    clsMatrix expected, key;
    expected.SetRotationFromAngles(arm->Rotation.x, arm->Rotation.y, arm->Rotation.z);
    expected.SetTranslationPart(arm->Translation.x, arm->Translation.y, arm->Translation.z);
    key.SetRotationFromAngles(angles.x, angles.y, angles.z);
    key.SetTranslationPart(move.x, move.y, move.z);
    expected.ComposeWith(key);
    TSkeletonPose pose = sampler.Sample(arm->RotateKeys[k].Frame);
    for (int e = 0; e < 16; ++e) EXPECT_NEAR(pose.Matrices[0].Elements[e], expected.Elements[e], 1e-6) << e;
  }
}

TEST(BvhChain, ChannelsAreTheLocalTransformInTheirOwnOrder) {
  // Hips: OFFSET (1, 1, 1) replaced by its position channels, rotations Z X Y.
  // Arm: OFFSET (0, 5, 0) kept (no position channels), rotations Z X Y.
  const std::string file =
      "HIERARCHY\nROOT Hips\n{\n OFFSET 1 1 1\n CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
      "Yrotation\n"
      " JOINT Arm\n {\n  OFFSET 0 5 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
      "  End Site\n  {\n   OFFSET 0 1 0\n  }\n }\n}\nMOTION\nFrames: 2\nFrame Time: 0.5\n"
      "10 0 0 90 0 0 0 90 0\n"
      "10 0 0 90 90 0 0 0 0\n";
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  TMemoryStream stream(file);
  skeleton->LoadBvhFromStream(stream);
  TPoseSampler sampler(*skeleton);
  EXPECT_EQ(sampler.FirstFrame(), 1);
  EXPECT_EQ(sampler.LastFrame(), 2);

  // Frame 1: Hips = T(10, 0, 0) Rz(90); Arm = Hips x T(0, 5, 0) Rx(90).
  TSkeletonPose pose = sampler.Sample(1);
  ExpectMatrix(pose.Matrices[0], {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {10, 0, 0}, 1e-5);
  ExpectMatrix(pose.Matrices[1], {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {5, 0, 0}, 1e-5);
  ExpectNear(Apply(pose.Matrices[1], {0, 1, 0}), {5, 0, 1}, 1e-5);

  // Frame 2: Hips = T(10, 0, 0) Rz(90) Rx(90) (Z before X, as the channels
  // list them: x turns first, z last); Arm has no rotation.
  // Rz(90) Rx(90) takes x to y, y to z and z to x; the other order
  // (Rx Rz) would take x to z.
  pose = sampler.Sample(2);
  ExpectMatrix(pose.Matrices[0], {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {10, 0, 0}, 1e-5);
  ExpectMatrix(pose.Matrices[1], {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {10, 0, 5}, 1e-5);
}

TEST(BvhChain, BonesFollowTheParentTheirBlockGivesThemEvenWhenNamesRepeat) {
  // Two joints named Arm; Hand lies in the second one's block. Only the
  // second Arm turns (a quarter about z at frame 2), and Hand goes with it.
  const std::string file =
      "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 3 Zrotation Xrotation Yrotation\n"
      " JOINT Arm\n {\n  OFFSET 1 0 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n }\n"
      " JOINT Arm\n {\n  OFFSET -1 0 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
      "  JOINT Hand\n  {\n   OFFSET -2 0 0\n   CHANNELS 3 Zrotation Xrotation Yrotation\n  }\n }\n}\n"
      "MOTION\nFrames: 2\nFrame Time: 0.1\n0 0 0 0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 90 0 0 0 0 0\n";
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  TMemoryStream stream(file);
  skeleton->LoadBvhFromStream(stream);
  ASSERT_EQ(skeleton->Bones.size(), 4u);
  TPoseSampler sampler(*skeleton);
  EXPECT_EQ(sampler.ParentIndex(3), 2);
  // Frame 1 turns nothing: the rest matrices.
  TSkeletonPose pose = sampler.Sample(1);
  for (size_t i = 0; i < 4; ++i)
    for (int k = 0; k < 16; ++k)
      EXPECT_NEAR(pose.Matrices[i].Elements[k], skeleton->Bones[i]->Matrix->Elements[k], 1e-6);
  ExpectNear(Apply(pose.Matrices[3], {}), {-3, 0, 0});
  // Frame 2: the second Arm turned, Hand two along its turned x: (-1, -2, 0).
  pose = sampler.Sample(2);
  ExpectNear(Apply(pose.Matrices[3], {}), {-1, -2, 0}, 1e-5);
  ExpectNear(Apply(pose.Matrices[1], {}), {1, 0, 0}, 1e-5);
}

TEST(PoseSampling, KeysHoldBeforeTheFirstAndAfterTheLastAndRunLinearlyBetween) {
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  T3dsBone* bone = AddBone(*skeleton, "Bone", "", {});
  SetKeys(bone->TranslateKeys, bone->NumTranslateKeys, {{2, {1, 10, -4}}, {4, {3, 20, 0}}, {8, {3, 20, 8}}});
  BuildBoneMatrices(*skeleton);
  TPoseSampler sampler(*skeleton);
  struct TCase {
    double Frame;
    TVector3 Expected;
  };
  for (const TCase& c :
       {TCase{-100, {1, 10, -4}}, TCase{0, {1, 10, -4}}, TCase{2, {1, 10, -4}}, TCase{2.5, {1.5f, 12.5f, -3}},
        TCase{3, {2, 15, -2}}, TCase{4, {3, 20, 0}}, TCase{7, {3, 20, 6}}, TCase{8, {3, 20, 8}}, TCase{8.5, {3, 20, 8}},
        TCase{1e9, {3, 20, 8}}, TCase{std::nan(""), {1, 10, -4}}}) {
    TSkeletonPose pose = sampler.Sample(c.Frame);
    ExpectNear(Apply(pose.Matrices[0], {}), c.Expected);
  }
}

TEST(PoseSampling, KeysOutOfOrderAreTakenInOrderOfFrame) {
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  T3dsBone* bone = AddBone(*skeleton, "Bone", "", {});
  SetKeys(bone->TranslateKeys, bone->NumTranslateKeys, {{4, {4, 0, 0}}, {0, {0, 0, 0}}, {2, {1, 0, 0}}});
  BuildBoneMatrices(*skeleton);
  TPoseSampler sampler(*skeleton);
  ExpectNear(Apply(sampler.Sample(1).Matrices[0], {}), {0.5f, 0, 0});
  ExpectNear(Apply(sampler.Sample(3).Matrices[0], {}), {2.5f, 0, 0});
  EXPECT_EQ(sampler.FirstFrame(), 0);
  EXPECT_EQ(sampler.LastFrame(), 4);
}

TEST(PoseSampling, RotationRunsHalfwayAlongTheShorterArc) {
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  T3dsBone* bone = AddBone(*skeleton, "Bone", "", {});
  const float degree = static_cast<float>(kPi / 180);
  struct TCase {
    float FromZ, ToZ, HalfwayZ;
  };
  // 170 and -170 degrees lie 20 degrees apart through 180, not 340 through 0;
  // 0 and 90 meet at 45.
  for (const TCase& c : {TCase{0, 90, 45}, TCase{170, -170, 180}, TCase{-170, 170, 180}, TCase{10, 350, 0}}) {
    SetKeys(bone->RotateKeys, bone->NumRotateKeys, {{0, {0, 0, c.FromZ * degree}}, {2, {0, 0, c.ToZ * degree}}});
    BuildBoneMatrices(*skeleton);
    TSkeletonPose pose = TPoseSampler(*skeleton).Sample(1);
    clsMatrix expected;
    expected.SetRotationFromAngles(0, 0, c.HalfwayZ * degree);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(pose.Matrices[0].Elements[k], expected.Elements[k], 1e-6) << c.FromZ;
  }
  // A turn about a tilted axis: halfway between the identity and a half turn
  // about (1, 1, 0) / sqrt(2) is a quarter turn about that axis, which takes
  // z to (1, -1, 0) / sqrt(2).
  const TQuaternion half{0, std::sqrt(0.5), std::sqrt(0.5), 0};
  clsMatrix quarter;
  SetRotationFromQuaternion(quarter, Slerp(TQuaternion{}, half, 0.5));
  TVector3 z{0, 0, 1};
  quarter.ApplyRotation(z);
  const float c = static_cast<float>(std::sqrt(0.5));
  ExpectNear(z, {c, -c, 0});
}

TEST(PoseSampling, BonesWithoutKeysKeepTheirRestAndFollowTheirParent) {
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  T3dsBone* root = AddBone(*skeleton, "Root", "", {0, 0, 1});
  T3dsBone* still = AddBone(*skeleton, "Still", "", {3, 4, 5}, {0.1f, 0.2f, 0.3f});
  AddBone(*skeleton, "Child", "Root", {1, 0, 0}, {0, 0, kQuarter});
  SetKeys(root->TranslateKeys, root->NumTranslateKeys, {{0, {0, 0, 0}}, {4, {0, 0, 8}}});
  BuildBoneMatrices(*skeleton);
  TSkeletonPose pose = TPoseSampler(*skeleton).Sample(2);
  EXPECT_TRUE(SameBits(pose.Matrices[1], *still->Matrix));  // no keys, no parent: exactly its rest
  // Child: its own rest under Root moved to (0, 0, 5).
  ExpectMatrix(pose.Matrices[2], {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 5});
}

TEST(PoseSampling, PlaceholderKeysCountAsNone) {
  // A BVH joint without position channels: its translation keys are frame 0
  // and zero, so it keeps its OFFSET; a joint without channels keeps both.
  const std::string file =
      "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 3 Zrotation Xrotation Yrotation\n"
      " JOINT Still\n {\n  OFFSET 0 2 0\n  JOINT Leaf\n  {\n   OFFSET 0 3 0\n   CHANNELS 3 Xrotation Yrotation "
      "Zrotation\n"
      "  }\n }\n}\nMOTION\nFrames: 2\nFrame Time: 0.1\n0 0 0 0 0 0\n90 0 0 0 0 0\n";
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  TMemoryStream stream(file);
  skeleton->LoadBvhFromStream(stream);
  ASSERT_EQ(skeleton->Bones.size(), 3u);
  ASSERT_EQ(skeleton->Bones[1]->NumTranslateKeys, 2);  // placeholders are there
  TPoseSampler sampler(*skeleton);
  EXPECT_EQ(sampler.FirstFrame(), 1);
  TSkeletonPose pose = sampler.Sample(2);  // Hips turned a quarter about z
  ExpectNear(Apply(pose.Matrices[1], {}), {-2, 0, 0}, 1e-5);
  ExpectNear(Apply(pose.Matrices[2], {}), {-5, 0, 0}, 1e-5);
  // Frame 1: nothing turned, every bone at its rest.
  pose = sampler.Sample(1);
  for (size_t i = 0; i < 3; ++i)
    for (int k = 0; k < 16; ++k)
      EXPECT_NEAR(pose.Matrices[i].Elements[k], skeleton->Bones[i]->Matrix->Elements[k], 1e-6);

  // In a text skeleton too: one key at frame 0 holding zeros is no key.
  TSkeleton* text = model.CreateSkeleton();
  T3dsBone* bone = AddBone(*text, "Bone", "", {1, 2, 3}, {0.5f, 0, 0});
  SetKeys(bone->TranslateKeys, bone->NumTranslateKeys, {{0, {0, 0, 0}}});
  SetKeys(bone->RotateKeys, bone->NumRotateKeys, {{0, {0, 0, 0}}, {0, {0, 0, 0}}});
  BuildBoneMatrices(*text);
  TPoseSampler textSampler(*text);
  EXPECT_FALSE(textSampler.HasKeys());
  EXPECT_TRUE(SameBits(textSampler.Sample(3).Matrices[0], *bone->Matrix));
}

// Skeletons without keys, sampled anywhere: their rest matrices, every bit.
TEST(PoseSampling, WithoutKeysThePoseIsTheRestPoseBitForBit) {
  TAll3dsMesh demo;
  demo.LoadFromFile(std::string(KETREL_SOURCE_DIR) + "/data/meshes/test.txt");
  ASSERT_EQ(demo.Skeletons.size(), 1u);

  // Built in code: a chain with turns, a child listed before its parent, a
  // parent that names no bone, a bone that names itself.
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  AddBone(*skeleton, "Early", "Late", {0.1f, 0.2f, 0.3f}, {0.7f, -0.2f, 1.1f});
  AddBone(*skeleton, "Late", "", {1.5f, -2.25f, 3}, {-0.3f, 0.9f, 2.6f});
  AddBone(*skeleton, "Child", "LATE", {-1e-3f, 7, 1e5f}, {3.1f, -1.4f, 0.02f});
  AddBone(*skeleton, "Grandchild", "child", {0.333f, 0.25f, -0.125f}, {-2.2f, 0.6f, -0.9f});
  AddBone(*skeleton, "Orphan", "Nobody", {2, 2, 2}, {1, 1, 1});
  AddBone(*skeleton, "Self", "Self", {4, 0, 0}, {0, 0, 1});
  BuildBoneMatrices(*skeleton);

  for (const TSkeleton* s : {demo.Skeletons[0], skeleton}) {
    TPoseSampler sampler(*s);
    EXPECT_FALSE(sampler.HasKeys());
    for (double frame : {0.0, 1.0, 2.5, -7.0}) {
      TSkeletonPose pose = sampler.Sample(frame);
      ASSERT_EQ(pose.Matrices.size(), s->Bones.size());
      for (size_t i = 0; i < s->Bones.size(); ++i)
        EXPECT_TRUE(SameBits(pose.Matrices[i], *s->Bones[i]->Matrix)) << s->Bones[i]->BoneName << " at " << frame;
    }
    TSkeletonPose rest = RestPose(*s);
    for (size_t i = 0; i < s->Bones.size(); ++i) EXPECT_TRUE(SameBits(rest.Matrices[i], *s->Bones[i]->Matrix));
  }
  // Lines: Early from Late (listed after it), Child from Late, Grandchild
  // from Child; the orphan and the bone naming itself have none.
  TPoseSampler sampler(*skeleton);
  EXPECT_EQ(sampler.ParentIndex(0), 1);
  EXPECT_EQ(sampler.ParentIndex(4), -1);
  EXPECT_EQ(sampler.ParentIndex(5), 5);
  EXPECT_EQ(BoneLines(sampler, RestPose(*skeleton)).size(), 3u);
}

TEST(PoseSampling, KeyFramesAndTheBoxOfTheBoneOriginsOverThem) {
  // Hips walks from x = 0 to x = 10 and back to 4 over three frames, 1 above
  // its OFFSET height 2 in the last; Tip hangs 3 below it.
  const std::string file =
      "HIERARCHY\nROOT Hips\n{\n OFFSET 0 2 0\n CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
      "Yrotation\n"
      " JOINT Tip\n {\n  OFFSET 0 -3 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n }\n}\n"
      "MOTION\nFrames: 3\nFrame Time: 0.1\n0 2 0 0 0 0 0 0 0\n10 2 0 0 0 0 0 0 0\n4 3 -1 0 0 0 0 0 0\n";
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  TMemoryStream stream(file);
  skeleton->LoadBvhFromStream(stream);
  TPoseSampler sampler(*skeleton);
  EXPECT_EQ(sampler.KeyFrames(), (std::vector<int32_t>{1, 2, 3}));
  TPointBounds bounds = BoneOriginBounds(RestPose(*skeleton), sampler);
  ASSERT_FALSE(bounds.Empty);
  ExpectNear(bounds.Min, {0, -1, -1});
  ExpectNear(bounds.Max, {10, 3, 0});
  // The stick figure: one line, from Hips to Tip.
  std::vector<TBoneLine> lines = BoneLines(sampler, sampler.Sample(2));
  ASSERT_EQ(lines.size(), 1u);
  ExpectNear(lines[0].From, {10, 2, 0});
  ExpectNear(lines[0].To, {10, -1, 0});
  // Two frames of three: the first and the last, not the middle one.
  bounds = BoneOriginBounds(RestPose(*skeleton), sampler, 2);
  ExpectNear(bounds.Min, {0, -1, -1});
  ExpectNear(bounds.Max, {4, 3, 0});

  // Text keys: the frames of every bone's keys together, in order.
  TSkeleton* text = model.CreateSkeleton();
  T3dsBone* a = AddBone(*text, "A", "", {});
  T3dsBone* b = AddBone(*text, "B", "A", {});
  SetKeys(a->TranslateKeys, a->NumTranslateKeys, {{5, {1, 0, 0}}, {-2, {0, 0, 0}}});
  SetKeys(b->RotateKeys, b->NumRotateKeys, {{5, {0, 1, 0}}, {7, {0, 0, 0}}});
  BuildBoneMatrices(*text);
  TPoseSampler textSampler(*text);
  EXPECT_EQ(textSampler.KeyFrames(), (std::vector<int32_t>{-2, 5, 7}));
  EXPECT_EQ(textSampler.FirstFrame(), -2);
  EXPECT_EQ(textSampler.LastFrame(), 7);
}

TEST(Quaternion, AnglesInTheMatrixOrderGiveTheMatrixRotation) {
  for (TVector3 angles : {TVector3{0.3f, -1.1f, 2.0f}, TVector3{-2.9f, 0.4f, -0.6f}, TVector3{0, kQuarter, 0}}) {
    clsMatrix fromAngles, fromQuaternion;
    fromAngles.SetRotationFromAngles(angles.x, angles.y, angles.z);
    SetRotationFromQuaternion(fromQuaternion, AnglesRotation(angles, kAnglesOrder));
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(fromQuaternion.Elements[k], fromAngles.Elements[k], 1e-6) << k;
  }
}

TEST(Quaternion, SlerpEndsAtItsKeysAndTakesTheNearerSign) {
  TQuaternion a = AnglesRotation({0.2f, 0.4f, -0.3f}, kAnglesOrder);
  TQuaternion b = AnglesRotation({-1.0f, 0.1f, 2.5f}, kAnglesOrder);
  TQuaternion negB{-b.W, -b.X, -b.Y, -b.Z};
  for (const TQuaternion& to : {b, negB}) {
    TQuaternion start = Slerp(a, to, 0.0), end = Slerp(a, to, 1.0);
    EXPECT_NEAR(start.W, a.W, 1e-12);
    EXPECT_NEAR(start.X, a.X, 1e-12);
    // The end is b or -b: the same rotation.
    EXPECT_NEAR(std::abs(end.W * b.W + end.X * b.X + end.Y * b.Y + end.Z * b.Z), 1.0, 1e-12);
  }
  // The same rotation given with either sign interpolates the same way.
  TQuaternion m1 = Slerp(a, b, 0.3), m2 = Slerp(a, negB, 0.3);
  EXPECT_NEAR(m1.W, m2.W, 1e-12);
  EXPECT_NEAR(m1.Z, m2.Z, 1e-12);
  // Nearly equal rotations give a unit result.
  TQuaternion close = Slerp(a, AnglesRotation({0.2f, 0.4f, -0.2999f}, kAnglesOrder), 0.5);
  EXPECT_NEAR(close.W * close.W + close.X * close.X + close.Y * close.Y + close.Z * close.Z, 1.0, 1e-12);
}

}  // namespace
