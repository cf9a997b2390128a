// Mesh drawing as GL calls: one block per triangle with normal, two texture
// coordinates and vertex per corner; materials applied by index change;
// skinned corners placed through their bone; the bump shift towards the
// light; and models built in code with indices that name nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"
#include "support/gl_recorder.h"
#include "support/model_builder.h"
#include "ketrel2/render/mesh_draw.h"

using namespace ketrel2;

namespace {

using TCalls = std::vector<std::string>;

// ApplyMaterial hands the diffuse colour (red, green, blue, alpha) to GL
// once per application, so these lines tell which material was applied.
TCalls Applications(const TGlRecorder& recorder) { return recorder.Only({"glMaterialfv(GL_FRONT, GL_DIFFUSE"}); }

std::string Diffuse(const char* rgba) { return std::string("glMaterialfv(GL_FRONT, GL_DIFFUSE, [") + rgba + "])"; }

class MeshDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    AddMaterial(model, 1, 0, 0);
    AddMaterial(model, 0, 1, 0);
    AddMaterial(model, 0, 0, 1);
    SceneLightPosition = TVector3{};
  }
  TAll3dsMesh model;
  TGlRecorder recorder;
};

}  // namespace

TEST_F(MeshDraw, SendsEachTriangleAsItsOwnBlockWithNormalTwoCoordinatesAndVertex) {
  std::vector<TVector3> normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0.6f, 0.8f, 0}};
  std::vector<TTexCoord> tex = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}};
  T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}}, kNoMaterial,
                           normals, tex);
  // Normals come from NormalIndices, which need not equal Indices.
  mesh->NormalIndices = {3, 3, 3, 0, 1, 2};
  DrawMesh(*mesh);
  EXPECT_EQ(recorder.Calls, (TCalls{
                                "glPushMatrix()",
                                "glBegin(GL_TRIANGLES)",
                                "glNormal3fv([0.6, 0.8, 0])",
                                "glMultiTexCoord2f(GL_TEXTURE0, 0.1, 0.2)",
                                "glMultiTexCoord2f(GL_TEXTURE1, 0.1, 0.2)",
                                "glVertex3fv([0, 0, 0])",
                                "glNormal3fv([0.6, 0.8, 0])",
                                "glMultiTexCoord2f(GL_TEXTURE0, 0.3, 0.4)",
                                "glMultiTexCoord2f(GL_TEXTURE1, 0.3, 0.4)",
                                "glVertex3fv([1, 0, 0])",
                                "glNormal3fv([0.6, 0.8, 0])",
                                "glMultiTexCoord2f(GL_TEXTURE0, 0.5, 0.6)",
                                "glMultiTexCoord2f(GL_TEXTURE1, 0.5, 0.6)",
                                "glVertex3fv([0, 1, 0])",
                                "glEnd()",
                                "glBegin(GL_TRIANGLES)",
                                "glNormal3fv([0, 0, 1])",
                                "glMultiTexCoord2f(GL_TEXTURE0, 0.3, 0.4)",
                                "glMultiTexCoord2f(GL_TEXTURE1, 0.3, 0.4)",
                                "glVertex3fv([1, 0, 0])",
                                "glNormal3fv([0, 1, 0])",
                                "glMultiTexCoord2f(GL_TEXTURE0, 0.7, 0.8)",
                                "glMultiTexCoord2f(GL_TEXTURE1, 0.7, 0.8)",
                                "glVertex3fv([1, 1, 0])",
                                "glNormal3fv([1, 0, 0])",
                                "glMultiTexCoord2f(GL_TEXTURE0, 0.5, 0.6)",
                                "glMultiTexCoord2f(GL_TEXTURE1, 0.5, 0.6)",
                                "glVertex3fv([0, 1, 0])",
                                "glEnd()",
                                "glPopMatrix()",
                            }));
}

TEST_F(MeshDraw, AppliesAMaterialOnlyWhenTheIndexChangesAndAgainInTheNextMesh) {
  AddStrip(model, {1, 1, 2, 1});
  AddStrip(model, {1, 1});
  DrawModel(model);
  EXPECT_EQ(Applications(recorder), (TCalls{Diffuse("0, 1, 0, 1"), Diffuse("0, 0, 1, 1"), Diffuse("0, 1, 0, 1"),
                                            Diffuse("0, 1, 0, 1")}));
  // Materials are applied between blocks, never inside one.
  TCalls flow = recorder.Only({"glBegin", "glEnd", "glMaterialfv(GL_FRONT, GL_DIFFUSE"});
  bool open = false;
  for (const std::string& call : flow) {
    if (call.starts_with("glBegin")) open = true;
    if (call.starts_with("glEnd")) open = false;
    if (call.starts_with("glMaterialfv")) {
      EXPECT_FALSE(open);
    }
  }
  EXPECT_EQ(recorder.Count("glBegin"), 6u);
}

TEST_F(MeshDraw, MeshesWithoutMaterialsOrWithInvalidIndicesApplyNothing) {
  struct TCase {
    const char* name;
    std::vector<uint16_t> materials;
    TCalls applied;
  };
  const std::vector<TCase> cases = {
      {"no FaceMaterials", {}, {}},
      {"first entry 0xFFFF", {kNoMaterial, 0, 1}, {}},
      // A valid first entry: later entries past the material list apply
      // nothing and keep the state of the last material in force.
      {"0xFFFF after a valid index", {0, kNoMaterial, 0}, {Diffuse("1, 0, 0, 1"), Diffuse("1, 0, 0, 1")}},
      {"index past NumMaterials", {2, 3, 3, 2}, {Diffuse("0, 0, 1, 1"), Diffuse("0, 0, 1, 1")}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TAll3dsMesh local;
    AddMaterial(local, 1, 0, 0);
    AddMaterial(local, 0, 1, 0);
    AddMaterial(local, 0, 0, 1);
    size_t triangles = std::max<size_t>(c.materials.size(), 1);
    T3dsMesh* mesh = AddStrip(local, std::vector<uint16_t>(triangles, 0));
    mesh->FaceMaterials = c.materials;
    recorder.Clear();
    DrawMesh(*mesh);
    EXPECT_EQ(Applications(recorder), c.applied);
    EXPECT_EQ(recorder.Count("glBegin"), triangles);
  }
}

TEST_F(MeshDraw, DrawModelFollowsTheDrawOrderInsideOneMatrixPushPair) {
  AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, 0);
  AddMesh(model, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{0, 1, 2}}, 1);
  AddMesh(model, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{0, 1, 2}}, 2);
  model.DrawOrder = {2, 0, 1};
  DrawModel(model);
  EXPECT_EQ(Applications(recorder), (TCalls{Diffuse("0, 0, 1, 1"), Diffuse("1, 0, 0, 1"), Diffuse("0, 1, 0, 1")}));
  EXPECT_EQ(recorder.Calls.front(), "glPushMatrix()");
  EXPECT_EQ(recorder.Calls.back(), "glPopMatrix()");
  EXPECT_EQ(recorder.Count("glPushMatrix"), recorder.Count("glPopMatrix"));
  EXPECT_EQ(recorder.Count("glPushMatrix"), 4u);
}

TEST_F(MeshDraw, BumpMaterialShiftsTheSecondCoordinatesTowardsTheLight) {
  T3dsMaterial* bump = model.GetMaterial(1);
  bump->HasBumpMap = true;
  bump->BumpStrength = 0.01f;
  T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, 1, {},
                           {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}});
  struct TCase {
    TVector3 light;
    std::string first, second, third;
  };
  const std::vector<TCase> cases = {
      // Straight above the first corner: no shift there.
      {{0, 0, 10}, "0.5, 0.5", "0.49900496, 0.5", "0.5, 0.49900496"},
      {{10, 0, 0}, "0.51, 0.5", "0.51, 0.5", "0.5099504, 0.49900496"},
  };
  for (const TCase& c : cases) {
    SceneLightPosition = c.light;
    recorder.Clear();
    DrawMesh(*mesh);
    EXPECT_EQ(recorder.Only({"glMultiTexCoord2f(GL_TEXTURE1"}),
              (TCalls{"glMultiTexCoord2f(GL_TEXTURE1, " + c.first + ")",
                      "glMultiTexCoord2f(GL_TEXTURE1, " + c.second + ")",
                      "glMultiTexCoord2f(GL_TEXTURE1, " + c.third + ")"}));
  }
  // A corner lying on the light has no direction: no shift, no leftovers.
  SceneLightPosition = {1, 0, 0};
  recorder.Clear();
  DrawMesh(*mesh);
  EXPECT_EQ(recorder.Only({"glMultiTexCoord2f(GL_TEXTURE1"})[1], "glMultiTexCoord2f(GL_TEXTURE1, 0.5, 0.5)");

  // The same mesh with a material without a bump map: no shift at all.
  mesh->FaceMaterials = {0};
  SceneLightPosition = {10, 0, 0};
  recorder.Clear();
  DrawMesh(*mesh);
  for (const std::string& call : recorder.Only({"glMultiTexCoord2f(GL_TEXTURE1"}))
    EXPECT_EQ(call, "glMultiTexCoord2f(GL_TEXTURE1, 0.5, 0.5)");
}

TEST_F(MeshDraw, SkinnedCornersArePlacedThroughTheirBoneAndKeepTheirNormals) {
  // Bone matrix: 90 degrees about z, then a translation by (1, 2, 3).
  TMatrix44 matrix = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  AddOneBoneSkeleton(model, matrix);
  T3dsMesh* mesh = AddMesh(model, {{1, 0, 0}, {5, 5, 5}, {0, 1, 0}}, {{0, 1, 2}}, kNoMaterial,
                           {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  // Bone 0, none, and an index the skeleton does not have.
  mesh->VertexBones = {0, -1, 7};
  DrawMesh(*mesh);
  EXPECT_EQ(recorder.Only({"glVertex3fv", "glNormal3fv"}),
            (TCalls{"glNormal3fv([1, 0, 0])", "glVertex3fv([1, 3, 3])", "glNormal3fv([0, 1, 0])",
                    "glVertex3fv([5, 5, 5])", "glNormal3fv([0, 0, 1])", "glVertex3fv([0, 1, 0])"}));
  // Drawing computes into copies: the mesh keeps its bone-space vertices.
  EXPECT_EQ(mesh->Vertices[0], (TVector3{1, 0, 0}));

  // A pure translation by (1, 0, 0) moves the corner one unit to the right.
  model.Skeletons[0]->Bones[0]->Matrix->SetIdentity();
  model.Skeletons[0]->Bones[0]->Matrix->SetTranslationPart(1, 0, 0);
  recorder.Clear();
  DrawMesh(*mesh);
  EXPECT_EQ(recorder.Only({"glVertex3fv"})[0], "glVertex3fv([2, 0, 0])");

  // Without bones in the active skeleton nothing is moved.
  model.Skeletons[0]->NumBones = 0;
  recorder.Clear();
  DrawMesh(*mesh);
  EXPECT_EQ(recorder.Only({"glVertex3fv"})[0], "glVertex3fv([1, 0, 0])");
  model.Skeletons[0]->NumBones = 1;
  model.ActiveSkeleton = 3;  // no such skeleton
  recorder.Clear();
  DrawMesh(*mesh);
  EXPECT_EQ(recorder.Only({"glVertex3fv"})[0], "glVertex3fv([1, 0, 0])");
}

TEST_F(MeshDraw, TrianglesNamingMissingDataAreLeftOutAndNothingIsReadPastTheArrays) {
  T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}});
  mesh->Faces[1].Vertex[2] = 3;     // a vertex that does not exist
  mesh->Indices[8] = 40;            // a texture coordinate that does not exist
  mesh->NormalIndices[9] = 0xFFFF;  // a normal that does not exist
  DrawMesh(*mesh);
  EXPECT_EQ(recorder.Count("glBegin"), 1u);

  // NumIndices larger than the arrays behind it, and not a multiple of 3.
  mesh->NumIndices = 14;
  recorder.Clear();
  DrawMesh(*mesh);
  EXPECT_EQ(recorder.Count("glBegin"), 1u);
  EXPECT_EQ(recorder.Count("glPushMatrix"), recorder.Count("glPopMatrix"));

  // A draw order naming meshes that do not exist.
  model.DrawOrder = {5, -1};
  model.NumMeshes = 2;
  recorder.Clear();
  DrawModel(model);
  EXPECT_EQ(recorder.Calls, (TCalls{"glPushMatrix()", "glPopMatrix()"}));
}

TEST_F(MeshDraw, AnEmptyMeshOnlyPushesAndPops) {
  T3dsMesh* mesh = AddMesh(model, {}, {});
  DrawMesh(*mesh);
  EXPECT_EQ(recorder.Calls, (TCalls{"glPushMatrix()", "glPopMatrix()"}));
}
