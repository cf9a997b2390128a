// Bones and skeletons: look-up by name, the matrix build along the parent
// chain, the loader choice by extension, the text skeleton loader's own
// rules and bind-pose skinning on hand-made models.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/skeleton.h"
#include "support/model_builder.h"

using namespace ketrel2;

namespace {

TVector3 Translation(const T3dsBone& bone) {
  return {bone.Matrix->Elements[12], bone.Matrix->Elements[13], bone.Matrix->Elements[14]};
}

bool IsPureTranslation(const T3dsBone& bone) {
  clsMatrix identity;
  for (int k = 0; k < 12; ++k)
    if (bone.Matrix->Elements[k] != identity.Elements[k]) return false;
  return bone.Matrix->Elements[15] == 1.0f;
}

TEST(Skeleton, NewBoneAndSkeletonAreEmpty) {
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  EXPECT_EQ(skeleton->Owner, &model);
  EXPECT_TRUE(skeleton->Bones.empty());
  EXPECT_EQ(skeleton->NumBones, 0);
  EXPECT_EQ(skeleton->NumFrames, 0);
  EXPECT_EQ(skeleton->CurrentFrame, 0);
  EXPECT_EQ(skeleton->FindBone(""), nullptr);
  EXPECT_EQ(skeleton->FindBone("Root"), nullptr);
  T3dsBone* bone = skeleton->CreateBone();
  EXPECT_EQ(bone->Owner, skeleton);
  EXPECT_EQ(bone->Matrix->Elements, clsMatrix().Elements);
  EXPECT_EQ(bone->Parent, nullptr);
  EXPECT_EQ(bone->Rotation, (TVector3{}));
  EXPECT_EQ(bone->ChannelLayout, 0);
}

TEST(Skeleton, FindBoneFoldsAsciiLettersAndTakesTheFirstMatch) {
  TAll3dsMesh model;
  TSkeleton& skeleton = *model.CreateSkeleton();
  T3dsBone* first = AddBone(skeleton, "LeftArm", "", {});
  T3dsBone* second = AddBone(skeleton, "leftarm", "", {});
  T3dsBone* accented = AddBone(skeleton, "\xC4rm_1", "", {});  // a byte outside a to z
  EXPECT_EQ(skeleton.FindBone("leftarm"), first);
  EXPECT_EQ(skeleton.FindBone("LEFTARM"), first);
  EXPECT_NE(skeleton.FindBone("leftarm"), second);
  EXPECT_EQ(skeleton.FindBone("\xC4RM_1"), accented);
  EXPECT_EQ(skeleton.FindBone("\xE4rm_1"), nullptr);  // only a to z are folded
  EXPECT_EQ(skeleton.FindBone("LeftArm "), nullptr);
  EXPECT_EQ(skeleton.FindBone(""), nullptr);
}

TEST(Skeleton, BuildMatrixResolvesParentsAtThatMoment) {
  TAll3dsMesh model;
  TSkeleton& skeleton = *model.CreateSkeleton();
  // The child is listed before its parent: built against the parent's
  // identity matrix, it gets its own local transform.
  T3dsBone* early = AddBone(skeleton, "Early", "hips", {0, 0, 5});
  T3dsBone* hips = AddBone(skeleton, "Hips", "", {1, 2, 3});
  T3dsBone* spine = AddBone(skeleton, "Spine", "HIPS", {0, 1, 0});
  T3dsBone* neck = AddBone(skeleton, "Neck", "spine", {0, 0.5f, 0.25f});
  T3dsBone* orphan = AddBone(skeleton, "Orphan", "Nobody", {7, 0, 0});
  T3dsBone* twin = AddBone(skeleton, "Hips", "", {100, 0, 0});  // a second bone of the same name
  T3dsBone* child = AddBone(skeleton, "Child", "hips", {0, 0, 1});
  BuildBoneMatrices(skeleton);

  EXPECT_EQ(early->Parent, hips);
  EXPECT_EQ(Translation(*early), (TVector3{0, 0, 5}));
  EXPECT_EQ(hips->Parent, nullptr);
  EXPECT_EQ(spine->Parent, hips);
  EXPECT_EQ(neck->Parent, spine);
  EXPECT_EQ(orphan->Parent, nullptr);
  EXPECT_EQ(Translation(*orphan), (TVector3{7, 0, 0}));
  EXPECT_EQ(twin->Parent, nullptr);
  EXPECT_EQ(child->Parent, hips);  // the first bone of that name
  // With every angle zero, a chain's matrix is the sum of its translations.
  EXPECT_EQ(Translation(*neck), (TVector3{1, 3.5f, 3.25f}));
  EXPECT_EQ(Translation(*child), (TVector3{1, 2, 4}));
  for (const T3dsBone* bone : skeleton.Bones) EXPECT_TRUE(IsPureTranslation(*bone)) << bone->BoneName;

  // Built a second time, the early child now sees the finished parent.
  early->BuildMatrix();
  EXPECT_EQ(Translation(*early), (TVector3{1, 2, 8}));
}

TEST(Skeleton, BuildMatrixPutsTheParentOnTheLeft) {
  TAll3dsMesh model;
  TSkeleton& skeleton = *model.CreateSkeleton();
  const float quarter = static_cast<float>(M_PI / 2);
  T3dsBone* root = AddBone(skeleton, "Root", "", {10, 0, 0}, {0, 0, quarter});  // turns x into y
  T3dsBone* tip = AddBone(skeleton, "Tip", "Root", {1, 0, 0});
  BuildBoneMatrices(skeleton);
  // parent x local: the tip's offset (1, 0, 0) is turned by the root.
  TVector3 t = Translation(*tip);
  EXPECT_NEAR(t.x, 10.0f, 1e-6f);
  EXPECT_NEAR(t.y, 1.0f, 1e-6f);
  EXPECT_NEAR(t.z, 0.0f, 1e-6f);
  EXPECT_EQ(root->Matrix->Elements[15], 1.0f);
  EXPECT_EQ(tip->Matrix->Elements[3], 0.0f);
}

// BuildMatrices looks the parents up in an index of the names; every bone
// must get the parent and the matrix that BuildMatrix gives it one by one.
struct TBoneRow {
  std::string Name;
  std::string Parent;
};
struct TIndexCase {
  const char* Label;
  std::vector<TBoneRow> Bones;
};

void AddAll(TSkeleton& skeleton, const std::vector<TBoneRow>& bones) {
  float step = 1;
  for (const TBoneRow& row : bones) {
    AddBone(skeleton, row.Name, row.Parent, {step, 2 * step, -step}, {0.1f * step, 0, 0.2f});
    step += 1;
  }
}

// The index of each bone's Parent in Bones, -1 for none.
std::vector<int> ParentPositions(const TSkeleton& skeleton) {
  std::vector<int> out;
  for (const T3dsBone* bone : skeleton.Bones) {
    int at = -1;
    for (size_t i = 0; i < skeleton.Bones.size(); ++i)
      if (skeleton.Bones[i] == bone->Parent) at = static_cast<int>(i);
    out.push_back(at);
  }
  return out;
}

class BuildMatricesTest : public ::testing::TestWithParam<TIndexCase> {};

TEST_P(BuildMatricesTest, GivesTheParentsAndMatricesOfBuildMatrix) {
  const TIndexCase& c = GetParam();
  TAll3dsMesh model;
  TSkeleton& oneByOne = *model.CreateSkeleton();
  TSkeleton& indexed = *model.CreateSkeleton();
  AddAll(oneByOne, c.Bones);
  AddAll(indexed, c.Bones);
  BuildBoneMatrices(oneByOne);
  indexed.BuildMatrices();
  EXPECT_EQ(ParentPositions(indexed), ParentPositions(oneByOne));
  for (size_t i = 0; i < c.Bones.size(); ++i)
    EXPECT_EQ(indexed.Bones[i]->Matrix->Elements, oneByOne.Bones[i]->Matrix->Elements) << "bone " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Skeleton, BuildMatricesTest,
    ::testing::Values(
        TIndexCase{"CaseEqualNamesTakeTheFirst", {{"Arm", ""}, {"ARM", ""}, {"arm", ""}, {"Hand", "aRm"}}},
        TIndexCase{"DuplicatesAndSelfNamedParent", {{"Root", ""}, {"Root", "root"}, {"Leaf", "ROOT"}, {"Leaf", "leaf"}}},
        TIndexCase{"ChildBeforeParent", {{"Tip", "mid"}, {"Mid", "base"}, {"Base", ""}, {"Tip2", "MID"}}},
        TIndexCase{"OnlyAsciiLettersFold", {{"\xC4rm", ""}, {"a", "\xE4RM"}, {"b", "\xC4RM"}, {"c", "b "}, {"d", "B"}}},
        TIndexCase{"EmptyNamesAndOrphans", {{"", ""}, {"x", ""}, {"y", "nobody"}, {"z", "x"}}},
        TIndexCase{"DeepChain", {{"0", ""}, {"1", "0"}, {"2", "1"}, {"3", "2"}, {"4", "3"}, {"5", "4"}}}),
    [](const ::testing::TestParamInfo<TIndexCase>& param) { return std::string(param.param.Label); });

TEST(Skeleton, BuildMatricesLooksOnlyAtTheFirst65536Bones) {
  // The look-up counts with a 16-bit index: a name that first appears at
  // position 65,536 names no parent, one that appears earlier still does.
  TAll3dsMesh model;
  TSkeleton& skeleton = *model.CreateSkeleton();
  for (int i = 0; i < 65535; ++i) AddBone(skeleton, "filler", "", {});
  T3dsBone* last = AddBone(skeleton, "Last", "", {1, 0, 0});      // position 65,535
  AddBone(skeleton, "Beyond", "", {2, 0, 0});                     // position 65,536
  T3dsBone* toBeyond = AddBone(skeleton, "ToBeyond", "beyond", {0, 0, 1});
  T3dsBone* toLast = AddBone(skeleton, "ToLast", "LAST", {0, 0, 1});
  skeleton.BuildMatrices();
  EXPECT_EQ(toBeyond->Parent, nullptr);
  EXPECT_EQ(Translation(*toBeyond), (TVector3{0, 0, 1}));
  EXPECT_EQ(toLast->Parent, last);
  EXPECT_EQ(Translation(*toLast), (TVector3{1, 0, 1}));
  EXPECT_EQ(skeleton.FindBone("beyond"), nullptr);
  EXPECT_EQ(skeleton.FindBone("last"), last);
}

// A file in a folder of its own, removed at the end.
class TTempFolder {
 public:
  TTempFolder() {
    char pattern[] = "/tmp/ketrel2-skeleton-XXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "";
  }
  ~TTempFolder() {
    for (const std::string& file : files_) std::remove(file.c_str());
    rmdir(path_.c_str());
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    files_.push_back(file);
    return file;
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

const char kTwoBones[] = "Bones: 2\nA\n\"\"\n0 1 2 3 0 0 0\n0\n0\nB\nA\n0 1 1 1 0 0 0\n0\n0\nend\n";

TEST(Skeleton, LoadFromFileChoosesTheLoaderByExtension) {
  TTempFolder folder;
  struct TCase {
    const char* name;
    int32_t bones;
  };
  // The text loader runs for ".txt" in any case; any name but ".txt" and
  // ".bvh" loads nothing.
  for (TCase c : {TCase{"skeleton.txt", 2}, TCase{"SKELETON.TXT", 2}, TCase{"skeleton.obj", 0}, TCase{"txt", 0}}) {
    std::string file = folder.Write(c.name, kTwoBones);
    TAll3dsMesh model;
    TSkeleton& skeleton = *model.CreateSkeleton();
    skeleton.LoadFromFile(file);
    EXPECT_EQ(skeleton.FileName, file);
    EXPECT_EQ(skeleton.NumBones, c.bones) << c.name;
    EXPECT_EQ(skeleton.Bones.size(), static_cast<size_t>(c.bones)) << c.name;
  }
  // ".bvh" in any case goes to the motion-capture loader, not to the text
  // loader, whatever that loader makes of a text model.
  {
    std::string file = folder.Write("skeleton.Bvh", kTwoBones);
    TAll3dsMesh model;
    TSkeleton& skeleton = *model.CreateSkeleton();
    try {
      skeleton.LoadFromFile(file);
    } catch (const TException&) {
    }
    EXPECT_EQ(skeleton.FileName, file);
    EXPECT_NE(skeleton.NumBones, 2);
  }
  // Both loaders open the file they are given.
  for (const char* name : {"missing.BVH", "missing.txt"}) {
    TAll3dsMesh model;
    TSkeleton& skeleton = *model.CreateSkeleton();
    try {
      skeleton.LoadFromFile(name);
      ADD_FAILURE() << name;
    } catch (const TException& error) {
      EXPECT_EQ(std::string(error.what()), std::string("Cannot open file ") + name);
    }
  }
}

TEST(TextSkeleton, SectionRules) {
  struct TCase {
    const char* text;
    int32_t bones;
    int32_t frames;
    int32_t frame;
  };
  for (TCase c : {
           TCase{"Meshes: 0\nMaterials: 0\nend\n", 0, 0, 0},  // only model sections: empty, no error
           TCase{"Frames: 12\nFrame: 4\nBones: 0\nend\n", 0, 12, 4},
           TCase{"Frames: 12\nBones: 2", 0, 12, 0},  // a header on the last line is not seen
           TCase{"frames: 3\n Bones: 1\nBones:1\nend\n", 0, 0, 0},
           // A second header starts again at slot 0.
           TCase{"Bones: 2\nA\n\"\"\n0 0 0 0 0 0 0\n0\n0\nB\n\"\"\n0 0 0 0 0 0 0\n0\n0\n"
                 "Bones: 1\nC\n\"\"\n0 0 0 0 0 0 0\n0\n0\nend\n",
                 1, 0, 0},
       }) {
    TAll3dsMesh model;
    TSkeleton& skeleton = *model.CreateSkeleton();
    TMemoryStream stream(c.text);
    skeleton.LoadTextFromStream(stream);
    EXPECT_EQ(skeleton.NumBones, c.bones) << c.text;
    EXPECT_EQ(skeleton.Bones.size(), static_cast<size_t>(c.bones)) << c.text;
    EXPECT_EQ(skeleton.NumFrames, c.frames) << c.text;
    EXPECT_EQ(skeleton.CurrentFrame, c.frame) << c.text;
    // Text models give no rate: their frames play at 30 per second.
    EXPECT_EQ(skeleton.FrameTime, kDefaultFrameTime) << c.text;
    if (c.bones == 1) {
      EXPECT_EQ(skeleton.Bones[0]->BoneName, "C");
    }
  }
}

TEST(TextSkeleton, KeyFramesRoundHalvesToEven) {
  TAll3dsMesh model;
  TSkeleton& skeleton = *model.CreateSkeleton();
  TMemoryStream stream(
      "Bones: 1\n\"Two  Words\"\n\"\"\n0,1,2,3,0.1,0.2,0.3\n4\n0.5 1 2 3\n1.5 0 0 0\n2.5 0 0 0\n-2.5 0 0 0\n0\nend\n");
  skeleton.LoadTextFromStream(stream);
  ASSERT_EQ(skeleton.NumBones, 1);
  const T3dsBone& bone = *skeleton.Bones[0];
  EXPECT_EQ(bone.BoneName, "Two  Words");
  EXPECT_EQ(bone.Translation, (TVector3{1, 2, 3}));
  EXPECT_EQ(bone.Rotation, (TVector3{0.1f, 0.2f, 0.3f}));
  ASSERT_EQ(bone.NumTranslateKeys, 4);
  EXPECT_EQ(bone.TranslateKeys[0].Frame, 0);
  EXPECT_EQ(bone.TranslateKeys[1].Frame, 2);
  EXPECT_EQ(bone.TranslateKeys[2].Frame, 2);
  EXPECT_EQ(bone.TranslateKeys[3].Frame, -2);
  EXPECT_EQ(bone.TranslateKeys[0].Value, (TVector3{1, 2, 3}));
  EXPECT_EQ(bone.NumRotateKeys, 0);
  // The matrix was built: the rest pose's translation stands in it.
  EXPECT_EQ(Translation(bone), (TVector3{1, 2, 3}));
}

TEST(Skinning, BindVerticesToBones) {
  TAll3dsMesh model;
  T3dsMesh* mesh = model.CreateMesh();
  model.Meshes.push_back(mesh);
  model.NumMeshes = 1;
  mesh->Vertices = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
  mesh->VertexBones = {-1, 0, 1, 2, 9};
  mesh->NumVertices = 5;
  mesh->Indices = {0, 1, 2};
  mesh->NumIndices = 3;
  T3dsMesh* loose = model.CreateMesh();  // no triangles: never bound
  model.Meshes.push_back(loose);
  model.NumMeshes = 2;
  loose->Vertices = {{1, 2, 3}};
  loose->VertexBones = {0};
  loose->NumVertices = 1;

  // Without a skeleton nothing moves.
  model.BindVerticesToBones();
  EXPECT_EQ(mesh->Vertices[1], (TVector3{1, 2, 3}));

  TSkeleton* skeleton = model.CreateSkeleton();
  model.Skeletons.push_back(skeleton);
  model.NumSkeletons = 1;
  AddBone(*skeleton, "Moved", "", {1, 1, 1});
  AddBone(*skeleton, "Identity", "", {});
  AddBone(*skeleton, "Turned", "", {1, 0, 0}, {0, 0, static_cast<float>(M_PI / 2)});
  BuildBoneMatrices(*skeleton);
  model.BindVerticesToBones();
  EXPECT_EQ(mesh->Vertices[0], (TVector3{1, 2, 3}));  // no bone
  EXPECT_EQ(mesh->Vertices[1], (TVector3{0, 1, 2}));  // moved by -t
  EXPECT_EQ(mesh->Vertices[2], (TVector3{1, 2, 3}));  // identity
  TVector3 turned = mesh->Vertices[3];                 // R^T (v - t) with R a quarter turn about z
  EXPECT_NEAR(turned.x, 2.0f, 1e-6f);
  EXPECT_NEAR(turned.y, 0.0f, 1e-6f);
  EXPECT_NEAR(turned.z, 3.0f, 1e-6f);
  EXPECT_EQ(mesh->Vertices[4], (TVector3{1, 2, 3}));  // bone 9 is not in the skeleton: left in place
  EXPECT_EQ(loose->Vertices[0], (TVector3{1, 2, 3}));
}

}  // namespace
