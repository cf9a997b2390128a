// Bone-bound vertices at a pose: at the rest pose the very corners that mesh
// drawing sends (compared with the recorded glVertex3fv calls, bit for bit);
// at a sampled pose the positions a hand computation gives; and the vertices
// that stay where they are stored.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/skeleton/skeleton.h"
#include "ketrel2/model/skinned_positions.h"
#include "support/gl_recorder.h"
#include "support/model_builder.h"
#include "ketrel2/render/mesh_draw.h"

using namespace ketrel2;

namespace {

constexpr float kQuarter = static_cast<float>(std::numbers::pi / 2);

// "glVertex3fv([x, y, z])" back to its three floats (printed in their
// shortest exact form, so they read back to the same bits).
TVector3 RecordedVertex(const std::string& call) {
  const char* p = call.c_str() + std::string("glVertex3fv([").size();
  char* end = nullptr;
  TVector3 v;
  v.x = std::strtof(p, &end);
  v.y = std::strtof(end + 1, &end);
  v.z = std::strtof(end + 1, &end);
  return v;
}

// Skinned positions at `pose` against what DrawModel sends, corner by corner
// in draw order.
void ExpectDrawnCorners(TAll3dsMesh& model, const TSkeletonPose& pose) {
  std::vector<TMeshPositions> positions = SkinnedPositions(model, pose);
  ASSERT_EQ(positions.size(), model.Meshes.size());
  TGlRecorder recorder;
  DrawModel(model);
  std::vector<std::string> drawn = recorder.Only({"glVertex3fv"});
  size_t call = 0;
  size_t moved = 0;
  for (int32_t order : model.DrawOrder) {
    const T3dsMesh& mesh = *model.Meshes[static_cast<size_t>(order)];
    for (int32_t f = 0; f < mesh.NumIndices / 3; ++f) {
      for (uint16_t v : mesh.Faces[static_cast<size_t>(f)].Vertex) {
        ASSERT_LT(call, drawn.size());
        TVector3 expected = RecordedVertex(drawn[call++]);
        EXPECT_EQ(positions[static_cast<size_t>(order)][v], expected) << mesh.Name << " vertex " << v;
        if (!(mesh.Vertices[v] == expected)) ++moved;
      }
    }
  }
  EXPECT_EQ(call, drawn.size());
  EXPECT_GT(moved, 0u);  // the models below do have bound corners
}

TAll3dsMesh& Loaded(TAll3dsMesh& model, const std::string& path) {
  model.LoadFromFile(path);
  return model;
}

TEST(SkinnedPositions, AtTheRestPoseTheyAreTheCornersDrawingSends) {
  TAll3dsMesh demo, arm;
  Loaded(demo, std::string(KETREL_SOURCE_DIR) + "/data/meshes/test.txt");
  Loaded(arm, std::string(KETREL_FIXTURES) + "/text/skinned.txt");
  for (TAll3dsMesh* model : {&demo, &arm}) {
    ASSERT_FALSE(model->Skeletons.empty());
    ExpectDrawnCorners(*model, RestPose(*model->Skeletons[0]));
  }
  // The demo's skeleton has no keys: any time of it is the rest pose.
  ExpectDrawnCorners(demo, TPoseSampler(*demo.Skeletons[0]).Sample(4.5));
}

// A model built in code: Arm at (1, 0, 0) turned a quarter about z, Hand 2
// along Arm's x; keys at frame 10 turn Arm a further quarter about z and
// move it 1 along its rest x, and turn Hand a quarter about x.
class SkinnedChain : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rest positions: Arm's origin, a point one unit along Hand's y (Hand's
    // origin is (1, 2, 0) and its y points along -x), one free vertex, one
    // naming a bone the skeleton lacks.
    mesh = AddMesh(model, {{1, 0, 0}, {0, 2, 0}, {5, 5, 5}, {1, 1, 1}}, {{0, 1, 2}, {1, 2, 3}});
    mesh->VertexBones = {0, 1, -1, 7};
    loose = AddMesh(model, {{1, 0, 0}}, {});
    loose->VertexBones = {0};
    TSkeleton* skeleton = model.CreateSkeleton();
    model.Skeletons.push_back(skeleton);
    model.NumSkeletons = 1;
    T3dsBone* arm = skeleton->CreateBone();
    arm->BoneName = "Arm";
    arm->Translation = {1, 0, 0};
    arm->Rotation = {0, 0, kQuarter};
    arm->RotateKeys = {{0, {0, 0, 0}}, {10, {0, 0, kQuarter}}};
    arm->TranslateKeys = {{0, {0, 0, 0}}, {10, {1, 0, 0}}};
    arm->NumRotateKeys = arm->NumTranslateKeys = 2;
    T3dsBone* hand = skeleton->CreateBone();
    hand->BoneName = "Hand";
    hand->ParentName = "Arm";
    hand->Translation = {2, 0, 0};
    hand->RotateKeys = {{10, {kQuarter, 0, 0}}};
    hand->NumRotateKeys = 1;
    skeleton->Bones = {arm, hand};
    skeleton->NumBones = 2;
    arm->BuildMatrix();
    hand->BuildMatrix();
    model.BindVerticesToBones();
  }
  TAll3dsMesh model;
  T3dsMesh* mesh = nullptr;
  T3dsMesh* loose = nullptr;
};

void ExpectNear(TVector3 actual, TVector3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5);
  EXPECT_NEAR(actual.y, expected.y, 1e-5);
  EXPECT_NEAR(actual.z, expected.z, 1e-5);
}

TEST_F(SkinnedChain, BoundVerticesFollowTheSampledPose) {
  TPoseSampler sampler(*model.Skeletons[0]);
  std::vector<TMeshPositions> positions;
  SkinnedPositions(model, sampler.Sample(0), positions);
  // Frame 0: Arm's keys are zero, so Arm is at rest and its vertex where it
  // was; Hand's one key holds from the start, so Hand's y already points
  // along +z from its rest origin (1, 2, 0).
  ExpectNear(positions[0][0], {1, 0, 0});
  ExpectNear(positions[0][1], {1, 2, 1});

  // Frame 10: Arm = T(1, 1, 0) Rz(180); Hand = Arm x T(2, 0, 0) Rx(90) has its
  // origin at (-1, 1, 0) and its y along +z.
  SkinnedPositions(model, sampler.Sample(10), positions);
  ExpectNear(positions[0][0], {1, 1, 0});
  ExpectNear(positions[0][1], {-1, 1, 1});
  EXPECT_EQ(positions[0][2], (TVector3{5, 5, 5}));  // bound to no bone
  EXPECT_EQ(positions[0][3], (TVector3{1, 1, 1}));  // bone 7 does not exist
  // A mesh without triangles was never moved into bone space: it stays.
  ASSERT_EQ(positions[1].size(), 1u);
  EXPECT_EQ(positions[1][0], (TVector3{1, 0, 0}));

  // Drawing with the pose put into the bones places the corners there too,
  // and the sampler, which reads no bone matrix, samples the same after.
  TSkeletonPose pose = sampler.Sample(10);
  ApplyPose(*model.Skeletons[0], pose);
  ExpectDrawnCorners(model, pose);
  TSkeletonPose again = sampler.Sample(10);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(again.Matrices[i].Elements, pose.Matrices[i].Elements);
}

TEST_F(SkinnedChain, NothingMovesWhereDrawingMovesNothing) {
  TSkeletonPose pose = TPoseSampler(*model.Skeletons[0]).Sample(10);
  const std::vector<TVector3> stored = mesh->Vertices;
  // No bones in the active skeleton, no such skeleton, no bone indices, and
  // a pose of fewer bones than a vertex names.
  model.Skeletons[0]->NumBones = 0;
  EXPECT_EQ(SkinnedPositions(model, pose)[0], stored);
  model.Skeletons[0]->NumBones = 2;
  model.ActiveSkeleton = 1;
  EXPECT_EQ(SkinnedPositions(model, pose)[0], stored);
  model.ActiveSkeleton = 0;
  TSkeletonPose shortPose = pose;
  shortPose.Matrices.resize(1);
  std::vector<TMeshPositions> positions = SkinnedPositions(model, shortPose);
  ExpectNear(positions[0][0], {1, 1, 0});
  EXPECT_EQ(positions[0][1], stored[1]);
  mesh->VertexBones.clear();
  EXPECT_EQ(SkinnedPositions(model, pose)[0], stored);
}

// Many vertices of every size at fractional frames: each bound position is
// bit for bit the one the bone's matrix gives through ApplyRotation and
// ApplyTranslation (what drawing does per corner); an empty bone slot and the
// vertices past the bone indices stay where they are stored.
TEST_F(SkinnedChain, EveryPositionIsTheBoneMatrixsToTheBit) {
  std::vector<TVector3> vertices;
  std::vector<int32_t> bones;
  unsigned seed = 99;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
  };
  for (int i = 0; i < 3000; ++i) {
    const float scale = std::ldexp(1.0f, i % 40 - 20);
    vertices.push_back({scale * next(), scale * next(), scale * next()});
    bones.push_back(i % 4 == 3 ? -1 : i % 3);  // bone 2 is an empty slot
  }
  mesh->Vertices = vertices;
  mesh->NumVertices = static_cast<int32_t>(vertices.size());
  bones.resize(bones.size() - 10);  // the last ten have no bone index
  mesh->VertexBones = bones;
  TSkeleton& skeleton = *model.Skeletons[0];
  skeleton.Bones.push_back(nullptr);
  skeleton.NumBones = 3;
  TPoseSampler sampler(skeleton);
  for (double frame : {0.0, 3.3, 7.77, 10.0}) {
    TSkeletonPose pose = sampler.Sample(frame);
    std::vector<TMeshPositions> positions = SkinnedPositions(model, pose);
    ASSERT_EQ(positions[0].size(), vertices.size());
    size_t moved = 0;
    for (size_t j = 0; j < vertices.size(); ++j) {
      TVector3 expected = vertices[j];
      if (j < bones.size() && bones[j] >= 0 && bones[j] < 2) {
        pose.Matrices[static_cast<size_t>(bones[j])].ApplyRotation(expected);
        pose.Matrices[static_cast<size_t>(bones[j])].ApplyTranslation(expected);
        ++moved;
      }
      ASSERT_EQ(positions[0][j], expected) << "vertex " << j << " at frame " << frame;
    }
    EXPECT_GT(moved, 1400u);  // bones 0 and 1 move half of the vertices
  }
}

}  // namespace
