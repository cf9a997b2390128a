// The drawing arrays' layout without GL: entries shared by equal corners,
// runs cut where DrawMesh applies a material, meshes without materials or
// with 0xFFFF entries, normal lists that are not one per vertex, bone-bound
// and bump-mapped entries rewritten per frame, 16- and 32-bit index lists.
//
// The strongest check replays a layout as immediate mode (every run's
// material through ApplyMaterial, then its triangles corner by corner) under
// the recorder and compares the calls with DrawMesh's own: equal call for
// call, with floats printed exactly, means the arrays carry the same corners,
// in the same order, with the same materials applied between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ketrel2/model/model.h"
#include "ketrel2/render/mesh_layout.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/skeleton/skeleton.h"
#include "ketrel2/model/skinned_positions.h"
#include "support/gl_recorder.h"
#include "support/model_builder.h"
#include "ketrel2/render/mesh_draw.h"
#include "ketrel2/render/material_state.h"

using namespace ketrel2;

namespace {

using TCalls = std::vector<std::string>;

// Drops the matrix push and pop DrawMesh wraps around its triangles.
TCalls WithoutMatrixCalls(const TCalls& calls) {
  TCalls out;
  for (const std::string& call : calls)
    if (!call.starts_with("glPushMatrix") && !call.starts_with("glPopMatrix")) out.push_back(call);
  return out;
}

// What DrawMesh sends for the mesh.
TCalls DrawMeshCalls(T3dsMesh& mesh) {
  TGlRecorder recorder;
  DrawMesh(mesh);
  return WithoutMatrixCalls(recorder.Calls);
}

// The bone-bound entries at the rest pose of the active skeleton.
void Skin(const T3dsMesh& mesh, TMeshLayout& layout) {
  const TAll3dsMesh& model = *mesh.Owner;
  TSkeletonPose pose;
  if (model.ActiveSkeleton >= 0 && static_cast<size_t>(model.ActiveSkeleton) < model.Skeletons.size())
    pose = RestPose(*model.Skeletons[static_cast<size_t>(model.ActiveSkeleton)]);
  std::vector<TVector3> positions;
  SkinnedMeshPositions(model, mesh, pose, positions);
  UpdateBoneBoundPositions(layout, positions);
}

// The layout sent as DrawMesh would send it, after its per-frame update.
TCalls ReplayCalls(const T3dsMesh& mesh, TMeshLayout& layout) {
  Skin(mesh, layout);
  UpdateBumpCoordinates(layout, SceneLightPosition);
  TGlRecorder recorder;
  const std::vector<TTexCoord>& second = layout.HasBump() ? layout.BumpTexCoords : layout.TexCoords;
  for (const TMeshRun& run : layout.Runs) {
    if (run.Material != TMeshRun::kRunAppliesNothing) ApplyMaterial(*mesh.Owner->GetMaterial(run.Material));
    for (uint32_t i = run.FirstIndex; i < run.FirstIndex + run.NumIndices; i += 3) {
      gl.Begin(GL_TRIANGLES);
      for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t e = layout.Index(i + k);
        const GLfloat normal[3] = {layout.Normals[e].x, layout.Normals[e].y, layout.Normals[e].z};
        const GLfloat position[3] = {layout.Positions[e].x, layout.Positions[e].y, layout.Positions[e].z};
        gl.Normal3fv(normal);
        gl.MultiTexCoord2f(GL_TEXTURE0, layout.TexCoords[e].U, layout.TexCoords[e].V);
        gl.MultiTexCoord2f(GL_TEXTURE1, second[e].U, second[e].V);
        gl.Vertex3fv(position);
      }
      gl.End();
    }
  }
  return recorder.Calls;
}

// Lays the mesh out and expects the replay to equal DrawMesh.
void ExpectSameCornersAsDrawMesh(T3dsMesh& mesh) {
  TMeshLayout layout = LayoutMesh(mesh);
  TCalls expected = DrawMeshCalls(mesh);
  TCalls replayed = ReplayCalls(mesh, layout);
  ASSERT_EQ(replayed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(replayed[i], expected[i]) << "call " << i;
}

class MeshLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    AddMaterial(model, 1, 0, 0);
    AddMaterial(model, 0, 1, 0);
    AddMaterial(model, 0, 0, 1);
    SceneLightPosition = TVector3{3, -2, 5};
  }
  TAll3dsMesh model;
};

}  // namespace

TEST_F(MeshLayout, CornersWithTheSameVertexAndNormalShareOneEntry) {
  // A square of two triangles sharing an edge, one normal per vertex: four
  // entries, six indices.
  T3dsMesh* square = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, 0);
  TMeshLayout layout = LayoutMesh(*square);
  EXPECT_EQ(layout.NumEntries(), 4u);
  EXPECT_EQ(layout.Indices16, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(layout.PositionSources, (std::vector<uint16_t>{0, 1, 2, 3}));
  EXPECT_FALSE(layout.WideIndices());

  // The same corners with the second triangle's normals taken from another
  // list entry: vertices 0 and 2 now appear with two normals each.
  square->Normals.push_back({0, 0, -1});
  square->NormalIndices = {0, 1, 2, 4, 4, 4};
  layout = LayoutMesh(*square);
  EXPECT_EQ(layout.NumEntries(), 6u);
  EXPECT_EQ(layout.Indices16, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(layout.PositionSources, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(layout.Normals[3], (TVector3{0, 0, -1}));
  ExpectSameCornersAsDrawMesh(*square);
}

TEST_F(MeshLayout, FewerNormalsThanVerticesGiveOneEntryPerDistinctPair) {
  // A box whose 8 corners are shared by its sides, with 6 face normals: every
  // corner meets three sides, so 24 distinct pairs for 36 corners.
  T3dsMesh* box = AddBox(model, {0, 0, 0}, {1, 1, 1}, 1);
  std::vector<TVector3> corners;
  std::vector<uint16_t> cornerOf(box->Vertices.size());
  for (size_t v = 0; v < box->Vertices.size(); ++v) {
    auto found = std::find(corners.begin(), corners.end(), box->Vertices[v]);
    cornerOf[v] = static_cast<uint16_t>(found - corners.begin());
    if (found == corners.end()) corners.push_back(box->Vertices[v]);
  }
  ASSERT_EQ(corners.size(), 8u);
  std::vector<TVector3> sideNormals;
  for (size_t f = 0; f < box->Faces.size(); ++f) {
    T3dsFace& face = box->Faces[f];
    const auto side = static_cast<uint16_t>(f / 2);
    if (sideNormals.size() <= side) sideNormals.push_back(box->Normals[face.Vertex[0]]);
    face = MakeFace(cornerOf[face.Vertex[0]], cornerOf[face.Vertex[1]], cornerOf[face.Vertex[2]], side, side, side);
    for (size_t k = 0; k < 3; ++k) {
      box->Indices[3 * f + k] = face.Vertex[k];
      box->NormalIndices[3 * f + k] = side;
    }
  }
  box->Vertices = corners;
  box->NumVertices = 8;
  box->Normals = sideNormals;
  box->TexCoords.resize(8);
  box->VertexBones.assign(8, -1);
  TMeshLayout layout = LayoutMesh(*box);
  EXPECT_EQ(layout.NumEntries(), 24u);
  EXPECT_EQ(layout.NumIndices(), 36u);
  ExpectSameCornersAsDrawMesh(*box);
}

TEST_F(MeshLayout, RunsBreakWhereDrawMeshAppliesAMaterial) {
  struct TCase {
    const char* name;
    std::vector<uint16_t> materials;
    std::vector<TMeshRun> runs;
  };
  const int32_t none = TMeshRun::kRunAppliesNothing;
  const std::vector<TCase> cases = {
      {"one material", {1, 1, 1}, {{0, 9, 1}}},
      {"changes", {1, 1, 2, 1}, {{0, 6, 1}, {6, 3, 2}, {9, 3, 1}}},
      {"no FaceMaterials", {}, {{0, 9, none}}},
      {"first entry 0xFFFF", {kNoMaterial, 0, 1}, {{0, 9, none}}},
      // 0xFFFF after a valid index applies nothing and keeps the state in
      // force; the next valid index differs from 0xFFFF and applies again.
      {"0xFFFF after a valid index", {0, kNoMaterial, 0}, {{0, 6, 0}, {6, 3, 0}}},
      {"index past NumMaterials", {2, 3, 3, 2}, {{0, 9, 2}, {9, 3, 2}}},
      {"first index past NumMaterials", {5, 1, 1}, {{0, 3, none}, {3, 6, 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TAll3dsMesh local;
    AddMaterial(local, 1, 0, 0);
    AddMaterial(local, 0, 1, 0);
    AddMaterial(local, 0, 0, 1);
    T3dsMesh* mesh = AddStrip(local, std::vector<uint16_t>(std::max<size_t>(c.materials.size(), 3), 0));
    mesh->FaceMaterials = c.materials;
    TMeshLayout layout = LayoutMesh(*mesh);
    EXPECT_EQ(layout.Runs, c.runs);
    ExpectSameCornersAsDrawMesh(*mesh);
  }
}

TEST_F(MeshLayout, TrianglesNamingMissingDataAreLeftOutButTheirMaterialsStillApply) {
  T3dsMesh* mesh = AddStrip(model, {0, 1, 1, 2, 0});
  mesh->Faces[1].Vertex[2] = 40;    // a vertex that does not exist
  mesh->Indices[8] = 40;            // a texture coordinate that does not exist
  mesh->NormalIndices[9] = 0xFFFF;  // a normal that does not exist
  TMeshLayout layout = LayoutMesh(*mesh);
  // Triangle 3 applies material 2 and is left out: a run with no triangles.
  EXPECT_EQ(layout.Runs, (std::vector<TMeshRun>{{0, 3, 0}, {3, 0, 1}, {3, 0, 2}, {3, 3, 0}}));
  // The drawn corners each name one entry for position, texture coordinate
  // and normal: the vertices are the entries, those of left-out triangles
  // named by no index.
  EXPECT_EQ(layout.NumEntries(), 15u);
  EXPECT_EQ(layout.Indices16, (std::vector<uint16_t>{0, 1, 2, 12, 13, 14}));
  ExpectSameCornersAsDrawMesh(*mesh);
  // The same through the entry table (a second normal list entry for one
  // drawn corner): only the drawn corners' pairs become entries.
  mesh->Normals.push_back({1, 0, 0});
  mesh->NormalIndices[0] = 15;
  layout = LayoutMesh(*mesh);
  EXPECT_EQ(layout.NumEntries(), 6u);
  EXPECT_EQ(layout.PositionSources, (std::vector<uint16_t>{0, 1, 2, 12, 13, 14}));
  ExpectSameCornersAsDrawMesh(*mesh);

  // NumIndices past the lists behind it and not a multiple of three.
  mesh->NumIndices = 17;
  EXPECT_EQ(LayoutMesh(*mesh).NumIndices(), 6u);
  mesh->NumIndices = -4;
  EXPECT_TRUE(LayoutMesh(*mesh).Runs.empty());
}

TEST_F(MeshLayout, BoneBoundEntriesFollowTheirBonesAndTheRestStayStored) {
  // 90 degrees about z, then a translation by (1, 2, 3).
  TMatrix44 matrix = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  T3dsBone* bone = AddOneBoneSkeleton(model, matrix);
  T3dsMesh* mesh = AddMesh(model, {{1, 0, 0}, {5, 5, 5}, {0, 1, 0}, {2, 2, 2}}, {{0, 1, 2}, {2, 1, 3}}, 0);
  // Bone 0, none, an index the skeleton does not have, bone 0.
  mesh->VertexBones = {0, -1, 7, 0};
  TMeshLayout layout = LayoutMesh(*mesh);
  EXPECT_EQ(layout.BoneBoundEntries, (std::vector<uint32_t>{0, 2, 3}));
  Skin(*mesh, layout);
  EXPECT_EQ(layout.Positions, (std::vector<TVector3>{{1, 3, 3}, {5, 5, 5}, {0, 1, 0}, {-1, 4, 5}}));
  ExpectSameCornersAsDrawMesh(*mesh);

  // The pose changes: the same layout follows the new matrix.
  bone->Matrix->SetIdentity();
  bone->Matrix->SetTranslationPart(1, 0, 0);
  Skin(*mesh, layout);
  EXPECT_EQ(layout.Positions[0], (TVector3{2, 0, 0}));
  ExpectSameCornersAsDrawMesh(*mesh);

  // Without a drawing skeleton the stored positions come back.
  model.ActiveSkeleton = 3;
  Skin(*mesh, layout);
  EXPECT_EQ(layout.Positions[0], (TVector3{1, 0, 0}));
  ExpectSameCornersAsDrawMesh(*mesh);
}

TEST_F(MeshLayout, BumpEntriesShiftTowardsTheLightAndStayApartFromPlainOnes) {
  T3dsMaterial* bump = model.GetMaterial(1);
  bump->HasBumpMap = true;
  bump->BumpStrength = 0.01f;
  // Two triangles on the same three corners, the first bump-mapped, the
  // second plain.
  T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}}, 1, {},
                           {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}});
  mesh->FaceMaterials = {1, 0};
  TMeshLayout layout = LayoutMesh(*mesh);
  EXPECT_EQ(layout.NumEntries(), 6u);
  EXPECT_EQ(layout.BumpEntries, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(layout.BumpStrengths, (std::vector<float>{0.01f, 0.01f, 0.01f}));
  SceneLightPosition = {10, 0, 0};
  UpdateBumpCoordinates(layout, SceneLightPosition);
  EXPECT_EQ(layout.BumpTexCoords[0], (TTexCoord{0.51f, 0.5f}));
  EXPECT_EQ(layout.BumpTexCoords[3], (TTexCoord{0.5f, 0.5f}));
  ExpectSameCornersAsDrawMesh(*mesh);
  // A corner on the light gets no shift.
  SceneLightPosition = {1, 0, 0};
  UpdateBumpCoordinates(layout, SceneLightPosition);
  EXPECT_EQ(layout.BumpTexCoords[1], (TTexCoord{0.5f, 0.5f}));
  ExpectSameCornersAsDrawMesh(*mesh);

  // A 0xFFFF triangle after the bump material keeps drawing with its offsets
  // (the material stays current), so it shares the bump entries.
  mesh->FaceMaterials = {1, kNoMaterial};
  layout = LayoutMesh(*mesh);
  EXPECT_EQ(layout.NumEntries(), 3u);
  ExpectSameCornersAsDrawMesh(*mesh);

  // No bump material at all: no second list, unit 1 reads the first.
  mesh->FaceMaterials = {0, 2};
  layout = LayoutMesh(*mesh);
  EXPECT_FALSE(layout.HasBump());
  EXPECT_TRUE(layout.BumpTexCoords.empty());
  ExpectSameCornersAsDrawMesh(*mesh);
}

TEST_F(MeshLayout, IndicesWidenOnlyPastSixtyFiveThousandFiveHundredThirtySixEntries) {
  // Three vertices, each corner with a normal of its own: one entry per
  // corner.
  for (size_t triangles : {21845u, 21846u}) {
    SCOPED_TRACE(triangles);
    TAll3dsMesh local;
    AddMaterial(local, 1, 1, 1);
    T3dsMesh* mesh = AddMesh(local, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, std::vector<TTriangle>(triangles, {0, 1, 2}), 0);
    mesh->Normals.resize(3 * triangles <= 65536 ? 3 * triangles : 65536);
    for (size_t n = 0; n < mesh->Normals.size(); ++n) mesh->Normals[n] = {0, 0, static_cast<float>(n)};
    for (size_t i = 0; i < mesh->NormalIndices.size(); ++i)
      mesh->NormalIndices[i] = static_cast<uint16_t>(i < 65536 ? i : i - 65536);
    TMeshLayout layout = LayoutMesh(*mesh);
    // 3 x 21845 = 65535 corners fit 16 bits; 65538 corners give 65538
    // entries (the last two pairs differ by their vertex from the first two).
    EXPECT_EQ(layout.NumEntries(), 3 * triangles);
    EXPECT_EQ(layout.WideIndices(), 3 * triangles > 65536);
    EXPECT_EQ(layout.Index(3 * triangles - 1), 3 * triangles - 1);
    EXPECT_EQ(layout.Runs, (std::vector<TMeshRun>{{0, static_cast<uint32_t>(3 * triangles), 0}}));
  }
}

TEST_F(MeshLayout, TheDemoModelLaysOutToTheCornersDrawMeshSends) {
  // The demo's model: normal lists shorter than the vertex lists, a
  // bump-mapped material and a bone that turns and moves.
  TAll3dsMesh demo;  // no texture builder: no GL needed
  demo.LoadFromFile((std::filesystem::path(KETREL_SOURCE_DIR) / "data/meshes/test.txt").string());
  ASSERT_GE(demo.NumMeshes, 4);
  bool bump = false, bones = false, sharedNormals = false;
  for (T3dsMesh* mesh : demo.Meshes) {
    SCOPED_TRACE(mesh->Name);
    TMeshLayout layout = LayoutMesh(*mesh);
    bump = bump || layout.HasBump();
    bones = bones || layout.HasBoneBoundEntries();
    sharedNormals = sharedNormals || mesh->Normals.size() < mesh->Vertices.size();
    EXPECT_LE(layout.NumEntries(), static_cast<size_t>(mesh->NumIndices));
    ExpectSameCornersAsDrawMesh(*mesh);
  }
  EXPECT_TRUE(bump);
  EXPECT_TRUE(bones);
  EXPECT_TRUE(sharedNormals);
}
