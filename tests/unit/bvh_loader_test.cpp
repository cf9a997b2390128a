// The BVH motion loader, on hand-written files in tests/fixtures/bvh/ and on
// small texts for the failures.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/text.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

std::string Fixture(const std::string& name) { return std::string(KETREL_FIXTURES) + "/bvh/" + name; }

TSkeleton* LoadFixture(TAll3dsMesh& model, const std::string& name) {
  TSkeleton* skeleton = model.CreateSkeleton();
  skeleton->LoadBvhFromFile(Fixture(name));
  return skeleton;
}

TSkeleton* LoadText(TAll3dsMesh& model, const std::string& text) {
  TSkeleton* skeleton = model.CreateSkeleton();
  TMemoryStream stream(text);
  skeleton->LoadBvhFromStream(stream);
  return skeleton;
}

std::string LoadError(const std::string& text) {
  TAll3dsMesh model;
  try {
    LoadText(model, text);
  } catch (const TException& e) {
    return e.what();
  }
  return "(loaded)";
}

std::vector<std::string> Names(const TSkeleton& skeleton) {
  std::vector<std::string> names;
  for (const T3dsBone* bone : skeleton.Bones) names.push_back(bone->BoneName);
  return names;
}

// "name<parent" for every bone, with the parent that BuildMatrix resolved.
std::vector<std::string> Links(const TSkeleton& skeleton) {
  std::vector<std::string> links;
  for (const T3dsBone* bone : skeleton.Bones)
    links.push_back(bone->BoneName + "<" + (bone->Parent ? bone->Parent->BoneName : std::string("-")));
  return links;
}

TVector3 MatrixTranslation(const T3dsBone& bone) {
  float m[16];
  bone.Matrix->ReadElements(m);
  return TVector3{m[12], m[13], m[14]};
}

float Radians(float degrees) { return static_cast<float>(degrees * 0.017453292519943295769L); }

TVector3 Radians(TVector3 degrees) { return TVector3{Radians(degrees.x), Radians(degrees.y), Radians(degrees.z)}; }

// A hierarchy of one root with the given channel list, then `motion`.
std::string OneBone(const std::string& channels, const std::string& motion) {
  return "HIERARCHY\nROOT Only\n{\n  OFFSET 0 0 0\n  " + channels + "\n}\nMOTION\nFrames: 1\nFrame Time: 0.1\n" +
         motion + "\n";
}

TEST(BvhLoader, ReadsNamesOffsetsParentsAndKeys) {
  TAll3dsMesh model;
  TSkeleton* s = LoadFixture(model, "siblings.bvh");

  // End Sites make no bone; their offsets are not kept anywhere.
  EXPECT_EQ(Names(*s), (std::vector<std::string>{"Hips", "Chest", "LeftArm", "RightArm", "Leg"}));
  EXPECT_EQ(s->NumBones, 5);
  // The sibling after a closed block two braces deep hangs from Bones[1],
  // the one right under the root from Bones[0].
  EXPECT_EQ(Links(*s), (std::vector<std::string>{"Hips<-", "Chest<Hips", "LeftArm<Chest", "RightArm<Chest", "Leg<Hips"}));
  EXPECT_EQ(s->Bones[0]->ParentName, "");
  EXPECT_EQ(s->Bones[3]->ParentName, "Chest");
  EXPECT_EQ(s->Bones[0]->Translation, (TVector3{0.5f, 1, -2}));
  EXPECT_EQ(s->Bones[3]->Translation, (TVector3{-1, 0.25f, 0}));
  EXPECT_EQ(s->Bones[2]->Translation, (TVector3{1, 0, 0}));
  for (const T3dsBone* bone : s->Bones) {
    EXPECT_EQ(bone->ChannelLayout, 4) << bone->BoneName;
    EXPECT_EQ(bone->Rotation, TVector3{}) << bone->BoneName;
  }
  // Matrices: the sum of the offsets along each chain.
  EXPECT_EQ(MatrixTranslation(*s->Bones[2]), (TVector3{1.5f, 6, -2}));
  EXPECT_EQ(MatrixTranslation(*s->Bones[3]), (TVector3{-0.5f, 6.25f, -2}));
  EXPECT_EQ(MatrixTranslation(*s->Bones[4]), (TVector3{0.5f, -3, -2}));

  // Three motion lines after "Frames: 3" (the frame time line and the empty
  // line are no frames): three keys per bone, rotations in degrees and
  // radians, translations untouched for rotation-only bones.
  EXPECT_EQ(s->NumFrames, 3);
  EXPECT_EQ(s->CurrentFrame, 0);
  const std::vector<std::vector<TVector3>> degrees = {
      {{10, 20, 30}, {180, -90, 45}, {0.5f, 15, -360}},  // Hips
      {{11, 12, 13}, {-1, -2, -3}, {4, 4, 4}},           // Leg
  };
  const T3dsBone* checked[] = {s->Bones[0], s->Bones[4]};
  for (int b = 0; b < 2; ++b) {
    const T3dsBone& bone = *checked[b];
    ASSERT_EQ(bone.NumRotateKeys, 3);
    ASSERT_EQ(bone.NumTranslateKeys, 3);
    ASSERT_EQ(bone.RotateKeys.size(), 3u);
    ASSERT_EQ(bone.TranslateKeys.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      const TBoneKey& key = bone.RotateKeys[static_cast<size_t>(k)];
      EXPECT_EQ(key.Frame, k + 1);
      EXPECT_EQ(key.Source, degrees[static_cast<size_t>(b)][static_cast<size_t>(k)]);
      EXPECT_EQ(key.Value, Radians(key.Source));
      const TBoneKey& move = bone.TranslateKeys[static_cast<size_t>(k)];
      EXPECT_EQ(move.Frame, 0);
      EXPECT_EQ(move.Source, TVector3{});
      EXPECT_EQ(move.Value, TVector3{});
    }
  }
  EXPECT_FLOAT_EQ(s->Bones[0]->RotateKeys[1].Value.x, std::numbers::pi_v<float>);
  EXPECT_EQ(s->Bones[2]->RotateKeys[0].Source, (TVector3{4, 5, 6}));
}

TEST(BvhLoader, LineEndsIndentationAndKeywordCaseDoNotMatter) {
  TAll3dsMesh model;
  const TSkeleton* base = LoadFixture(model, "siblings.bvh");
  for (const char* variant : {"siblings_crlf.bvh", "siblings_tabs.bvh"}) {
    const TSkeleton* s = LoadFixture(model, variant);
    ASSERT_EQ(Links(*s), Links(*base)) << variant;
    EXPECT_EQ(s->NumFrames, base->NumFrames) << variant;
    for (size_t b = 0; b < base->Bones.size(); ++b) {
      const T3dsBone& x = *s->Bones[b];
      const T3dsBone& y = *base->Bones[b];
      EXPECT_EQ(x.BoneName, y.BoneName) << variant;  // no CR or blanks left in names
      EXPECT_EQ(x.ChannelLayout, y.ChannelLayout) << variant;
      EXPECT_EQ(x.Translation, y.Translation) << variant;
      ASSERT_EQ(x.RotateKeys.size(), y.RotateKeys.size()) << variant;
      for (size_t k = 0; k < y.RotateKeys.size(); ++k) EXPECT_EQ(x.RotateKeys[k].Source, y.RotateKeys[k].Source);
    }
  }
}

TEST(BvhLoader, SixChannelBonesReadPositionThenRotation) {
  TAll3dsMesh model;
  TSkeleton* s = LoadFixture(model, "six_channel_root.bvh");
  ASSERT_EQ(Names(*s), (std::vector<std::string>{"Hips", "Spine", "Head", "Tail", "Foot"}));
  EXPECT_EQ(Links(*s), (std::vector<std::string>{"Hips<-", "Spine<Hips", "Head<Spine", "Tail<Hips", "Foot<Tail"}));
  std::vector<int32_t> layouts;
  for (const T3dsBone* bone : s->Bones) layouts.push_back(bone->ChannelLayout);
  // Z-X-Y after positions; Z-X-Y; X-Z-Y after positions; positions with an
  // unknown rotation order; Y-X-Z.
  EXPECT_EQ(layouts, (std::vector<int32_t>{10, 8, 66, 2, 128}));

  // Every bone reads its own columns; the third motion line lies beyond
  // the two declared frames and is not read (it is too short to be).
  ASSERT_EQ(s->NumFrames, 2);
  struct Expected {
    TVector3 position, rotation;
    int positionFrame, rotationFrame;
  };
  const std::vector<Expected> frame1 = {
      {{1, 2, 3}, {20, 30, 10}, 1, 1},    // Hips: x y z, then z x y
      {{0, 0, 0}, {50, 60, 40}, 0, 1},    // Spine: z x y
      {{4, 5, 6}, {70, 90, 80}, 1, 1},    // Head: x y z, then x z y
      {{7, 8, 9}, {0, 0, 0}, 1, 0},       // Tail: position, rotations skipped
      {{0, 0, 0}, {110, 100, 120}, 0, 1}, // Foot: y x z
  };
  for (size_t b = 0; b < frame1.size(); ++b) {
    const T3dsBone& bone = *s->Bones[b];
    ASSERT_EQ(bone.TranslateKeys.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
      float sign = k == 0 ? 1.0f : -1.0f;
      const Expected& e = frame1[b];
      TVector3 position{sign * e.position.x, sign * e.position.y, sign * e.position.z};
      TVector3 rotation{sign * e.rotation.x, sign * e.rotation.y, sign * e.rotation.z};
      EXPECT_EQ(bone.TranslateKeys[k].Source, position) << bone.BoneName << " frame " << k + 1;
      EXPECT_EQ(bone.TranslateKeys[k].Value, bone.TranslateKeys[k].Source) << bone.BoneName;
      EXPECT_EQ(bone.TranslateKeys[k].Frame, e.positionFrame == 0 ? 0 : static_cast<int>(k + 1)) << bone.BoneName;
      EXPECT_EQ(bone.RotateKeys[k].Source, rotation) << bone.BoneName << " frame " << k + 1;
      EXPECT_EQ(bone.RotateKeys[k].Value, Radians(rotation)) << bone.BoneName;
      EXPECT_EQ(bone.RotateKeys[k].Frame, e.rotationFrame == 0 ? 0 : static_cast<int>(k + 1)) << bone.BoneName;
    }
  }
  // Motion keys do not move the bind pose.
  EXPECT_EQ(MatrixTranslation(*s->Bones[2]), (TVector3{0, 5, 0}));
  EXPECT_EQ(MatrixTranslation(*s->Bones[4]), (TVector3{0, -1, -1}));
}

TEST(BvhLoader, ChannelListsGiveLayoutsAndColumns) {
  struct Case {
    const char* channels;
    int32_t layout;
    TVector3 position;  // from the motion line 1 2 3 4 5 6 (7 8 9 unread)
    TVector3 rotation;
  };
  const std::vector<Case> cases = {
      {"CHANNELS 3 Xrotation Yrotation Zrotation", 4, {}, {1, 2, 3}},
      {"CHANNELS 3 Zrotation Xrotation Yrotation", 8, {}, {2, 3, 1}},
      {"CHANNELS 3 Yrotation Zrotation Xrotation", 16, {}, {3, 1, 2}},
      {"CHANNELS 3 Zrotation Yrotation Xrotation", 32, {}, {3, 2, 1}},
      {"CHANNELS 3 Xrotation Zrotation Yrotation", 64, {}, {1, 3, 2}},
      {"CHANNELS 3 Yrotation Xrotation Zrotation", 128, {}, {2, 1, 3}},
      {"CHANNELS 6 Xposition Yposition Zposition Xrotation Yrotation Zrotation", 6, {1, 2, 3}, {4, 5, 6}},
      {"CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation", 10, {1, 2, 3}, {5, 6, 4}},
      {"CHANNELS 6 Xposition Yposition Zposition Yrotation Zrotation Xrotation", 18, {1, 2, 3}, {6, 4, 5}},
      {"CHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation", 34, {1, 2, 3}, {6, 5, 4}},
      {"CHANNELS 6 Xposition Yposition Zposition Xrotation Zrotation Yrotation", 66, {1, 2, 3}, {4, 6, 5}},
      {"CHANNELS 6 Xposition Yposition Zposition Yrotation Xrotation Zrotation", 130, {1, 2, 3}, {5, 4, 6}},
      {"CHANNELS 6 Xposition Yposition Zposition Xrotation Xrotation Xrotation", 2, {1, 2, 3}, {}},
      // Only the first position channel is looked at; names in any case.
      {"channels 6 XPOSITION foo bar zrotation yrotation xrotation", 34, {1, 2, 3}, {6, 5, 4}},
      // Unknown lists leave the bone without channels: it reads nothing.
      {"CHANNELS 3 Yposition Xposition Zposition", 0, {}, {}},
      {"CHANNELS 1 Wrotation", 0, {}, {}},
      {"CHANNELS 0", 0, {}, {}},
  };
  for (const Case& c : cases) {
    TAll3dsMesh model;
    TSkeleton* s = LoadText(model, OneBone(c.channels, "1 2 3 4 5 6 7 8 9"));
    const T3dsBone& bone = *s->Bones[0];
    EXPECT_EQ(bone.ChannelLayout, c.layout) << c.channels;
    EXPECT_EQ(bone.TranslateKeys[0].Source, c.position) << c.channels;
    EXPECT_EQ(bone.RotateKeys[0].Source, c.rotation) << c.channels;
    EXPECT_EQ(bone.RotateKeys[0].Value, Radians(c.rotation)) << c.channels;
  }
}

TEST(BvhLoader, MotionValuesAreReadAsParseFloatReadsThem) {
  // Short decimals take a quicker road than other numbers; both must give
  // ParseFloat's value, bit for bit, on plain lines and on lines with commas.
  std::vector<std::string> values = {"0", "-0", "+7", "1.5", "-180.0000", "16777216", "16777217", "0.1",
                                     "0.0000000001", "0.00000000001", "123456789", "1234567890", "3.4028234e38",
                                     "1e-3", "1.25E+2", "-.5", ".25", "007.50", "0.3333333333", "8388608.5",
                                     "9999999.99", "1677721.7", "1677721.6"};
  uint32_t seed = 99;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    std::string digits = std::to_string(seed % 100000000u);
    size_t point = (seed >> 27) % (digits.size() + 1);
    std::string text = point == digits.size() ? digits : digits.substr(0, point + 1) + "." + digits.substr(point + 1);
    values.push_back((seed & 1) ? "-" + text : text);
  }
  std::string motion;
  for (const std::string& v : values) motion += v + " " + v + ", " + v + "\n";
  std::string text = "ROOT A\n{\nCHANNELS 3 Xrotation Yrotation Zrotation\n}\nMOTION\nFrames: " +
                     std::to_string(values.size()) + "\n" + motion;
  TAll3dsMesh model;
  TSkeleton* s = LoadText(model, text);
  const auto& keys = s->Bones[0]->RotateKeys;
  ASSERT_EQ(keys.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    float expected = ParseFloat(values[i]);
    EXPECT_EQ(std::bit_cast<uint32_t>(keys[i].Source.x), std::bit_cast<uint32_t>(expected)) << values[i];
    EXPECT_EQ(std::bit_cast<uint32_t>(keys[i].Source.y), std::bit_cast<uint32_t>(expected)) << values[i];
    EXPECT_EQ(std::bit_cast<uint32_t>(keys[i].Source.z), std::bit_cast<uint32_t>(expected)) << values[i];
  }
}

TEST(BvhLoader, JointsHangFromTheBlockThatEnclosesThem) {
  // The spine branches into neck and shoulders after the legs: the
  // shoulders belong to Spine1, not to the bone that stands at their depth
  // in the list (LeftLeg).
  TAll3dsMesh model;
  TSkeleton* s = LoadFixture(model, "branching.bvh");
  EXPECT_EQ(Links(*s), (std::vector<std::string>{"Hips<-", "LeftUpLeg<Hips", "LeftLeg<LeftUpLeg", "RightUpLeg<Hips",
                                                 "RightLeg<RightUpLeg", "Spine<Hips", "Spine1<Spine", "Neck<Spine1",
                                                 "Head<Neck", "LeftShoulder<Spine1", "LeftArm<LeftShoulder",
                                                 "RightShoulder<Spine1", "RightArm<RightShoulder"}));
  EXPECT_EQ(MatrixTranslation(*s->FindBone("LeftArm")), (TVector3{3, 14.5f, 0}));
  EXPECT_EQ(MatrixTranslation(*s->FindBone("RightArm")), (TVector3{-3, 14.5f, 0}));
  EXPECT_EQ(MatrixTranslation(*s->FindBone("RightLeg")), (TVector3{-1, 6, 0}));
  // Columns follow the bones in file order: RightArm reads the last three.
  EXPECT_EQ(s->FindBone("RightArm")->RotateKeys[0].Source, (TVector3{12, 12, 12}));
}

TEST(BvhLoader, BareBlocksLeaveTheEnclosingBoneAsItWas) {
  // Blocks of bare braces and End Sites belong to no bone: a joint inside
  // them hangs from the innermost block that belongs to a bone, and after
  // they close the joints around them are placed as before. A brace on a
  // joint's own line opens that joint's block (and stays in its name).
  const std::string text =
      "HIERARCHY\nROOT A\n{\n OFFSET 1 0 0\n {\n  {\n   JOINT B\n   {\n    OFFSET 0 1 0\n    {\n"
      "     JOINT C {\n      OFFSET 0 0 1\n     }\n    }\n    JOINT D\n    {\n     OFFSET 0 2 0\n    }\n   }\n"
      "  }\n }\n End Site\n {\n  OFFSET 9 9 9\n  {\n   JOINT E\n   {\n    OFFSET 0 0 3\n   }\n  }\n }\n"
      " JOINT F\n {\n  OFFSET 0 0 4\n }\n}\nMOTION\nFrames: 0\n";
  TAll3dsMesh model;
  TSkeleton* s = LoadText(model, text);
  EXPECT_EQ(Links(*s), (std::vector<std::string>{"A<-", "B<A", "C {<B", "D<B", "E<A", "F<A"}));
  EXPECT_EQ(MatrixTranslation(*s->Bones[2]), (TVector3{1, 1, 1}));
  EXPECT_EQ(MatrixTranslation(*s->Bones[3]), (TVector3{1, 3, 0}));
  EXPECT_EQ(MatrixTranslation(*s->Bones[4]), (TVector3{1, 0, 3}));
  EXPECT_EQ(MatrixTranslation(*s->Bones[5]), (TVector3{1, 0, 4}));
}

// Names need not differ: a joint hangs from the bone whose block holds it,
// even when an earlier bone has the same name, up to case or exactly. The
// parent's name is kept as written; the link is the parent's index.
TEST(BvhLoader, JointsFollowTheirNestingWhateverTheNames) {
  for (const char* second : {"ARM", "Arm"}) {
    SCOPED_TRACE(second);
    const std::string text = std::string("HIERARCHY\nROOT Body\n{\n OFFSET 10 0 0\n JOINT Arm\n {\n  OFFSET 1 0 0\n }\n") +
                             " JOINT " + second + "\n {\n  OFFSET 0 2 0\n  JOINT Hand\n  {\n   OFFSET 0 0 3\n  }\n }\n}\n" +
                             "MOTION\nFrames: 0\n";
    TAll3dsMesh model;
    TSkeleton* s = LoadText(model, text);
    ASSERT_EQ(s->NumBones, 4);
    const T3dsBone& hand = *s->Bones[3];
    EXPECT_EQ(hand.ParentName, second);
    EXPECT_EQ(hand.ParentIndex, 2);
    EXPECT_EQ(hand.Parent, s->Bones[2]);
    EXPECT_EQ(MatrixTranslation(hand), (TVector3{10, 2, 3}));
    EXPECT_EQ(s->Bones[0]->ParentIndex, -1);
    EXPECT_EQ(s->Bones[1]->ParentIndex, 0);
    EXPECT_EQ(s->Bones[2]->ParentIndex, 0);
  }
}

TEST(BvhLoader, NamesHoldingKeywordsMakeOneBoneEach) {
  TAll3dsMesh model;
  TSkeleton* s = LoadFixture(model, "keyword_names.bvh");
  EXPECT_EQ(Links(*s), (std::vector<std::string>{"Root<-", "RootJoint<Root", "SpineOffset<RootJoint",
                                                 "ChannelsHelper<SpineOffset", "Frames<RootJoint",
                                                 "Legend Site<Frames"}));
  EXPECT_EQ(s->NumFrames, 1);
  // "Legend Site" holds "end site", yet its own offset is kept.
  EXPECT_EQ(s->Bones[5]->Translation, (TVector3{5, 0, 0}));
  EXPECT_EQ(s->Bones[4]->ChannelLayout, 8);
  EXPECT_EQ(s->Bones[0]->TranslateKeys[0].Source, (TVector3{0, 0, 0}));
  EXPECT_EQ(s->Bones[0]->RotateKeys[0].Source, (TVector3{2, 3, 1}));
  EXPECT_EQ(s->Bones[5]->RotateKeys[0].Source, (TVector3{17, 18, 16}));
}

TEST(BvhLoader, SecondRootTakesItsOwnJoints) {
  // The first joint of the second root belongs to that root (read by the
  // depth of the list alone it would hang from the first root).
  TAll3dsMesh model;
  TSkeleton* s = LoadFixture(model, "two_roots.bvh");
  EXPECT_EQ(Links(*s), (std::vector<std::string>{"First<-", "FirstChild<First", "Second<-", "SecondChild<Second"}));
  EXPECT_EQ(MatrixTranslation(*s->Bones[3]), (TVector3{0, 2, 5}));
  EXPECT_EQ(s->Bones[3]->RotateKeys[0].Source, (TVector3{11, 12, 10}));
}

TEST(BvhLoader, LoadFromFileChoosesByExtension) {
  TAll3dsMesh model;
  TSkeleton* s = model.CreateSkeleton();
  std::string name = Fixture("SIBLINGS.BVH");  // the file stream finds siblings.bvh
  s->LoadFromFile(name);
  EXPECT_EQ(s->FileName, name);
  EXPECT_EQ(s->NumBones, 5);
  try {
    model.CreateSkeleton()->LoadBvhFromFile(Fixture("absent.bvh"));
    ADD_FAILURE() << "no error";
  } catch (const TException& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + Fixture("absent.bvh"));
  }
}

TEST(BvhLoader, MotionLinesCountOnlyUpToTheDeclaredFrames) {
  const std::string hierarchy = "HIERARCHY\nROOT A\n{\nOFFSET 0 0 0\nCHANNELS 3 Xrotation Yrotation Zrotation\n}\n";
  TAll3dsMesh model;
  // Fewer lines than declared (a capture cut short): the frames that are
  // there, the frame count set to them, and a warning naming the last line.
  TSkeleton* s = LoadText(model, hierarchy + "MOTION\nFrames: 4\nFrame Time: 1\n1 2 3\n4 5 6\n");
  EXPECT_EQ(s->NumFrames, 2);
  ASSERT_EQ(s->Bones[0]->RotateKeys.size(), 2u);
  EXPECT_EQ(s->Bones[0]->NumRotateKeys, 2);
  EXPECT_EQ(s->Bones[0]->NumTranslateKeys, 2);
  EXPECT_EQ(s->Bones[0]->TranslateKeys.size(), 2u);
  EXPECT_EQ(s->Bones[0]->RotateKeys[1].Source, (TVector3{4, 5, 6}));
  EXPECT_EQ(s->Bones[0]->RotateKeys[1].Frame, 2);
  EXPECT_EQ(s->Warnings, std::vector<std::string>{"BVH line 11: the file ends after 2 of 4 frames"});
  // No motion at all: no keys, no frames.
  s = LoadText(model, hierarchy + "MOTION\nFrames: 4\nFrame Time: 1\n");
  EXPECT_EQ(s->NumFrames, 0);
  EXPECT_EQ(s->Bones[0]->NumRotateKeys, 0);
  EXPECT_EQ(s->Warnings, std::vector<std::string>{"BVH line 9: the file ends after 0 of 4 frames"});
  // A whole file warns of nothing.
  s = LoadText(model, hierarchy + "MOTION\nFrames: 2\nFrame Time: 1\n1 2 3\n4 5 6\n");
  EXPECT_EQ(s->NumFrames, 2);
  EXPECT_EQ(s->Warnings, std::vector<std::string>{});
  // Frames: 0 and a line of values: the line is past the declared frames.
  s = LoadText(model, hierarchy + "MOTION\nFrames: 0\n1 2 3\n");
  EXPECT_EQ(s->Bones[0]->RotateKeys.size(), 0u);
}

TEST(BvhLoader, FailuresEndTheLoad) {
  const std::string root = "HIERARCHY\nROOT A\n{\nOFFSET 0 0 0\nCHANNELS 3 Xrotation Yrotation Zrotation\n";
  const std::string motion = "}\nMOTION\nFrames: 1\nFrame Time: 0.1\n";
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // Every error names the 1-based line at fault, the loader's own message
  // after it.
  const std::vector<Case> cases = {
      {"offset short", "ROOT A\n{\nOFFSET 1 2\n}\n", "BVH line 3: List index out of bounds (2)"},
      {"offset not a number", "ROOT A\n{\nOFFSET 1 x 2\n}\n", "BVH line 3: 'x' is not a valid floating point value"},
      {"channel count not a number", "ROOT A\n{\nCHANNELS three Xrotation\n}\n",
       "BVH line 3: 'three' is not a valid integer value"},
      {"position list short", "ROOT A\n{\nCHANNELS 3 Xposition Yposition Zposition\n}\n",
       "BVH line 3: List index out of bounds (4)"},
      {"rotation list short", "ROOT A\n{\nCHANNELS 2 Zrotation Xrotation\n}\n", "BVH line 3: List index out of bounds (3)"},
      {"frame count not a number", root + "}\nMOTION\nFrames: many\n", "BVH line 8: 'many' is not a valid integer value"},
      {"negative frame count", root + "}\nMOTION\nFrames: -2\n", "BVH line 8: Range check error"},
      {"motion line short", root + motion + "1 2\n",
       "BVH line 10: List index out of bounds (2): the bones' channels take 3 values, the line holds 2"},
      {"motion line short before the last", root + "}\nMOTION\nFrames: 3\n1 2 3\n4 5\n7 8 9\n",
       "BVH line 10: List index out of bounds (2): the bones' channels take 3 values, the line holds 2"},
      {"motion value not a number", root + motion + "1 2 x\n", "BVH line 10: 'x' is not a valid floating point value"},
      {"motion value not a number, cut-looking", root + motion + "1 2 9.x869\n",
       "BVH line 10: '9.x869' is not a valid floating point value"},
      // A line of blanks is a motion line, with no values.
      {"blank-only line is motion", root + motion + "  \t\n",
       "BVH line 10: List index out of bounds (0): the bones' channels take 3 values, the line holds 0"},
      // A file that is not whole.
      {"hierarchy open at MOTION", root + "JOINT B\n{\nOFFSET 0 1 0\n}\nMOTION\nFrames: 1\n1 2 3\n",
       "BVH line 10: MOTION comes while 1 block is still open (a \"}\" is missing)"},
      {"file ends inside the hierarchy", root + "JOINT B\n{\nOFFSET 0 1 0\n",
       "BVH line 8: the file ends inside the hierarchy: 2 blocks are still open (a \"}\" is missing)"},
      {"file ends after the hierarchy", root + "}\n",
       "BVH line 6: the file ends without its MOTION section (a MOTION line and a Frames line were expected after "
       "the hierarchy)"},
      {"MOTION without its Frames line", root + "}\nMOTION\n",
       "BVH line 7: the file ends without its MOTION section (a MOTION line and a Frames line were expected after "
       "the hierarchy)"},
      {"blank-only line before the frames", root + "  \n}\n", "BVH line 6: motion data (a line of only blanks counts as one) comes before the Frames line"},
      {"motion before the frames", root + "}\nMOTION\n1 2 3\n", "BVH line 8: motion data comes before the Frames line"},
      {"offset without a bone", "HIERARCHY\nOFFSET 1 2 3\n", "BVH line 2: OFFSET comes before any ROOT or JOINT"},
      {"channels without a bone", "CHANNELS 3 Xrotation Yrotation Zrotation\nROOT A\n",
       "BVH line 1: CHANNELS comes before any ROOT or JOINT"},
      {"joint outside every block", root + "}\nJOINT B\n{\n}\n", "BVH line 7: JOINT lies outside every ROOT or JOINT block"},
      {"joint before any root", "JOINT B\n", "BVH line 1: JOINT lies outside every ROOT or JOINT block"},
      {"frames the file cannot hold", root + "}\nMOTION\nFrames: 2000000000\n1 2 3\n",
       "BVH line 9: 2000000000 frames of 1 bones are more than the file can hold"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.text), c.error) << c.name;
}

TEST(BvhLoader, FailedLoadKeepsWhatWasRead) {
  TAll3dsMesh model;
  TSkeleton* s = model.CreateSkeleton();
  TMemoryStream stream("ROOT A\n{\nOFFSET 1 2 3\nJOINT B\n{\nOFFSET 1 y 3\n");
  EXPECT_THROW(s->LoadBvhFromStream(stream), TException);
  EXPECT_EQ(Names(*s), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(s->NumBones, 2);
  EXPECT_EQ(s->Bones[0]->Translation, (TVector3{1, 2, 3}));
}

TEST(BvhLoader, FailedMotionLineKeepsTheLinesBeforeIt) {
  TAll3dsMesh model;
  TSkeleton* s = model.CreateSkeleton();
  TMemoryStream stream("ROOT A\n{\nCHANNELS 3 Xrotation Yrotation Zrotation\n}\nFrames: 3\n1 2 3\n4 5 6\n7 8\n");
  EXPECT_THROW(s->LoadBvhFromStream(stream), TException);
  const auto& keys = s->Bones[0]->RotateKeys;
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].Source, (TVector3{1, 2, 3}));
  EXPECT_EQ(keys[1].Source, (TVector3{4, 5, 6}));
  EXPECT_EQ(keys[1].Frame, 2);
  EXPECT_EQ(keys[1].Value, Radians(keys[1].Source));
  EXPECT_EQ(keys[2].Frame, 0);
}

TEST(BvhLoader, EmptyAndOddLines) {
  TAll3dsMesh model;
  // Nothing at all is no skeleton; then a ROOT with nothing after its
  // keyword.
  EXPECT_EQ(LoadError(""), "The BVH data is empty");
  TSkeleton* s = LoadText(model, "ROOT\n{\n}\nMOTION\nFrames: 0\n");
  ASSERT_EQ(s->NumBones, 1);
  EXPECT_EQ(s->Bones[0]->BoneName, "");
  // The root's name starts one character after the keyword; a joint's
  // right after it; names keep their case and inner blanks.
  s = LoadText(model, "  xROOT:Pelvis Main \n{\n\tjoint  Left Leg\t\n{\n}\n}\nMOTION\nFrames: 0\n");
  EXPECT_EQ(Names(*s), (std::vector<std::string>{"Pelvis Main", "Left Leg"}));
  EXPECT_EQ(s->Bones[1]->ParentName, "Pelvis Main");
}

TEST(BvhLoader, FrameTimeLineGivesTheSecondsPerFrame) {
  struct TCase {
    const char* Line;
    double FrameTime;
  };
  // The value after the first ":" (or after the keyword), any letter case; a
  // value that is not a positive number, or no line, keeps 30 per second
  // and the load goes on.
  for (const TCase& c : {TCase{"Frame Time: 0.008333\n", 0.008333}, TCase{"  FRAME TIME:\t0.04  \n", 0.04},
                         TCase{"Frame Time 0.5\n", 0.5}, TCase{"Frame Time: 2e-2\n", 0.02},
                         TCase{"", kDefaultFrameTime}, TCase{"Frame Time: 0\n", kDefaultFrameTime},
                         TCase{"Frame Time: -0.1\n", kDefaultFrameTime}, TCase{"Frame Time: fast\n", kDefaultFrameTime},
                         TCase{"Frame Time: 1e999\n", kDefaultFrameTime}, TCase{"Frame Time:\n", kDefaultFrameTime}}) {
    TAll3dsMesh model;
    TSkeleton* s = LoadText(model, "HIERARCHY\nROOT Only\n{\n  OFFSET 0 0 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n}\n"
                                   "MOTION\nFrames: 2\n" + std::string(c.Line) + "1 2 3\n4 5 6\n");
    EXPECT_DOUBLE_EQ(s->FrameTime, c.FrameTime) << c.Line;
    // The frame time line is no motion line: two frames, as declared.
    ASSERT_EQ(s->Bones[0]->RotateKeys.size(), 2u) << c.Line;
    EXPECT_EQ(s->Bones[0]->RotateKeys[1].Source, (TVector3{5, 6, 4})) << c.Line;
  }
}

}  // namespace

// More values on a motion line than the channels take: the values the
// channels take are read, and one warning names the first such line.
TEST(BvhLoader, ExtraValuesAreNamedOnce) {
  TAll3dsMesh model;
  TSkeleton* s = LoadText(model, "HIERARCHY\nROOT A\n{\nCHANNELS 3 Xrotation Yrotation Zrotation\n}\nMOTION\n"
                                 "Frames: 3\n1 2 3\n4 5 6 7\n8 9 10 11 12\n");
  ASSERT_EQ(s->NumFrames, 3);
  EXPECT_EQ(s->Bones[0]->RotateKeys[1].Source, (TVector3{4, 5, 6}));
  EXPECT_EQ(s->Bones[0]->RotateKeys[2].Source, (TVector3{8, 9, 10}));
  EXPECT_EQ(s->Warnings, std::vector<std::string>{"BVH line 9: the line holds 4 values, the bones' channels take 3; "
                                                  "the values after them are not read (the first such line)"});
}

// Every cut of a whole file says where it falls: a cut before the motion
// lines (in the hierarchy, before or inside the Frames line) ends the load
// with an error that names a line; a cut among the motion lines loads the
// whole frames before it, exactly as the whole file has them, with a
// warning that says how many of the declared frames there are (a line cut
// inside is left out). A cut inside the last line that leaves all its
// values readable cannot be told from a whole file without its final line
// break, and loads whole.
TEST(BvhLoader, EveryCutOfAFileSaysWhereItFalls) {
  TAll3dsMesh wholeModel;
  const TSkeleton* whole = LoadFixture(wholeModel, "siblings.bvh");
  ASSERT_EQ(whole->NumFrames, 3);
  ASSERT_EQ(whole->Warnings, std::vector<std::string>{});
  TMemoryStream file(TFileStream(Fixture("siblings.bvh")).ReadRest());
  const std::string text = file.ReadRest();
  // The first cut that keeps the whole frame count.
  const size_t motionStart = text.find("Frames: 3") + 9;
  ASSERT_NE(text.find("Frames: 3"), std::string::npos);
  const std::regex errorForm("BVH line [0-9]+: .+");
  const std::regex warningForm("BVH line [0-9]+: the file ends after ([0-9]) of 3 frames( \\(line [0-9]+, cut short "
                               "inside, is left out\\))?");
  int warned = 0;
  for (size_t cut = 1; cut < text.size(); ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut) + ": ..." + text.substr(cut > 12 ? cut - 12 : 0, 12));
    TAll3dsMesh model;
    TSkeleton* s = model.CreateSkeleton();
    TMemoryStream stream(text.substr(0, cut));
    std::string error;
    try {
      s->LoadBvhFromStream(stream);
    } catch (const TException& e) {
      error = e.what();
    }
    if (cut < motionStart) {
      EXPECT_TRUE(std::regex_match(error, errorForm)) << error;
      continue;
    }
    ASSERT_EQ(error, "");
    int32_t frames = s->NumFrames;
    if (cut == text.size() - 1) {
      EXPECT_EQ(s->Warnings, std::vector<std::string>{});
    } else if (s->Warnings.empty()) {
      EXPECT_EQ(frames, 3);  // only the last line may end without a warning, its values whole
      EXPECT_GT(cut, text.rfind('\n', text.size() - 2));
    } else {
      ++warned;
      ASSERT_EQ(s->Warnings.size(), 1u);
      std::smatch match;
      ASSERT_TRUE(std::regex_match(s->Warnings[0], match, warningForm)) << s->Warnings[0];
      EXPECT_EQ(std::stoi(match[1]), frames);
      EXPECT_LT(frames, 3);
    }
    ASSERT_EQ(s->NumBones, whole->NumBones);
    for (int32_t b = 0; b < s->NumBones; ++b) {
      const T3dsBone& bone = *s->Bones[static_cast<size_t>(b)];
      const T3dsBone& expected = *whole->Bones[static_cast<size_t>(b)];
      ASSERT_EQ(bone.NumRotateKeys, frames);
      ASSERT_EQ(bone.RotateKeys.size(), static_cast<size_t>(frames));
      ASSERT_EQ(bone.TranslateKeys.size(), static_cast<size_t>(frames));
      for (int32_t f = 0; f + 1 < frames; ++f) {
        EXPECT_EQ(bone.RotateKeys[static_cast<size_t>(f)].Source, expected.RotateKeys[static_cast<size_t>(f)].Source);
        EXPECT_EQ(bone.RotateKeys[static_cast<size_t>(f)].Frame, f + 1);
      }
    }
  }
  EXPECT_GT(warned, 0);
}

// The last line without its line break, when frames are still missing or
// when it is short of values or holds a number cut in two, was cut inside:
// it is left out, and the warning says so. Short elsewhere, or ended by its
// line break, it is an error.
TEST(BvhLoader, ALastLineCutInsideIsLeftOut) {
  const std::string start = "HIERARCHY\nROOT A\n{\nCHANNELS 3 Xrotation Yrotation Zrotation\n}\nMOTION\n";
  struct TCase {
    const char* Name;
    std::string Text;
    int32_t Frames;
    std::string Outcome;  // the warning, or the error
  };
  const TCase cases[] = {
      {"frames missing after it", start + "Frames: 3\n1 2 3\n4 5 6", 1,
       "BVH line 9: the file ends after 1 of 3 frames (line 9, cut short inside, is left out)"},
      {"short of values", start + "Frames: 2\n1 2 3\n4 5", 1,
       "BVH line 9: the file ends after 1 of 2 frames (line 9, cut short inside, is left out)"},
      {"a number cut in two", start + "Frames: 2\n1 2 3\n4 5 6e", 1,
       "BVH line 9: the file ends after 1 of 2 frames (line 9, cut short inside, is left out)"},
      {"whole but for its line break", start + "Frames: 2\n1 2 3\n4 5 6", 2, ""},
      {"short, with its line break", start + "Frames: 2\n1 2 3\n4 5\n", -1,
       "BVH line 9: List index out of bounds (2): the bones' channels take 3 values, the line holds 2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAll3dsMesh model;
    TSkeleton* s = model.CreateSkeleton();
    TMemoryStream stream(c.Text);
    try {
      s->LoadBvhFromStream(stream);
    } catch (const TException& e) {
      EXPECT_EQ(c.Frames, -1);
      EXPECT_EQ(std::string(e.what()), c.Outcome);
      continue;
    }
    ASSERT_EQ(s->NumFrames, c.Frames);
    EXPECT_EQ(s->Bones[0]->RotateKeys.size(), static_cast<size_t>(c.Frames));
    EXPECT_EQ(s->Bones[0]->RotateKeys[0].Source, (TVector3{1, 2, 3}));
    EXPECT_EQ(s->Warnings, c.Outcome.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Outcome});
  }
}
