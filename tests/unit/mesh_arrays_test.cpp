// Array drawing as GL calls: the upload into buffer objects, the pointers and
// one glDrawElements per run between the same material applications as
// DrawModel, the per-frame respecification of what moves, the client-array
// path when the driver has no buffer objects, the client state put back
// after every draw, and the buffers deleted with the object.
#include <gtest/gtest.h>

#include "ketrel2/model/model.h"
#include "ketrel2/render/mesh_arrays.h"
#include "ketrel2/skeleton/skeleton.h"
#include "support/gl_recorder.h"
#include "support/model_builder.h"
#include "ketrel2/render/mesh_draw.h"
#include "ketrel2/render/material_state.h"

using namespace ketrel2;

namespace {

using TCalls = std::vector<std::string>;

// What ApplyMaterial sends, with the attribute stack at `depth` entries.
TCalls ApplyCalls(T3dsMaterial& material, GLint depth) {
  TGlRecorder recorder;
  recorder.AttribStackDepth = depth;
  ApplyMaterial(material);
  return recorder.Calls;
}

TCalls Join(std::initializer_list<TCalls> parts) {
  TCalls out;
  for (const TCalls& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The calls that set or save material, texture, blend and culling state.
TCalls MaterialState(const TGlRecorder& recorder) {
  return recorder.Only({"glMaterialfv", "glPushAttrib", "glPopAttrib", "glEnable(", "glDisable(", "glTexEnvf",
                        "glActiveTexture", "glBindTexture", "glBlendFunc"});
}

void RemoveBufferObjects() {
  gl.GenBuffers = nullptr;
  gl.DeleteBuffers = nullptr;
  gl.BindBuffer = nullptr;
  gl.BufferData = nullptr;
  gl.BufferSubData = nullptr;
}

const TCalls kEnableArrays = {
    "glPushMatrix()",
    "glEnableClientState(GL_VERTEX_ARRAY)",
    "glEnableClientState(GL_NORMAL_ARRAY)",
    "glClientActiveTexture(GL_TEXTURE1)",
    "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
    "glClientActiveTexture(GL_TEXTURE0)",
    "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
};
const TCalls kDisableArrays = {
    "glClientActiveTexture(GL_TEXTURE1)",
    "glDisableClientState(GL_TEXTURE_COORD_ARRAY)",
    "glClientActiveTexture(GL_TEXTURE0)",
    "glDisableClientState(GL_TEXTURE_COORD_ARRAY)",
    "glDisableClientState(GL_NORMAL_ARRAY)",
    "glDisableClientState(GL_VERTEX_ARRAY)",
};
const TCalls kUnbind = {"glBindBuffer(GL_ARRAY_BUFFER, 0)", "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0)"};

class MeshArrays : public ::testing::Test {
 protected:
  void SetUp() override {
    AddMaterial(model, 1, 0, 0);
    AddMaterial(model, 0, 1, 0);
    SceneLightPosition = TVector3{0, 0, 10};
  }
  // A square of two triangles, the first with material 0, the second with 1.
  T3dsMesh* AddSquare() {
    T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, 0);
    mesh->FaceMaterials = {0, 1};
    return mesh;
  }
  TAll3dsMesh model;
  TGlRecorder recorder;
};

}  // namespace

TEST_F(MeshArrays, UploadsOnceThenDrawsEachRunWithOneCallBetweenItsMaterials) {
  AddSquare();
  const TCalls first = ApplyCalls(*model.GetMaterial(0), 0);
  const TCalls second = ApplyCalls(*model.GetMaterial(1), 1);
  TModelArrays arrays(model);
  EXPECT_TRUE(recorder.Calls.empty());  // laying out needs no GL
  arrays.Draw();
  // Four entries: normals (48 bytes), texture coordinates (32) and
  // positions (48) in one buffer, six 16-bit indices in another.
  const TCalls upload = {
      "glGenBuffers(1)",
      "glBindBuffer(GL_ARRAY_BUFFER, 1)",
      "glBufferData(GL_ARRAY_BUFFER, 128, GL_STATIC_DRAW)",
      "glBufferSubData(GL_ARRAY_BUFFER, 0, 48)",
      "glBufferSubData(GL_ARRAY_BUFFER, 48, 32)",
      "glBufferSubData(GL_ARRAY_BUFFER, 80, 48)",
      "glGenBuffers(1)",
      "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 2)",
      "glBufferData(GL_ELEMENT_ARRAY_BUFFER, 12, GL_STATIC_DRAW)",
      "glBindBuffer(GL_ARRAY_BUFFER, 0)",
      "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0)",
  };
  const TCalls pointers = {
      "glBindBuffer(GL_ARRAY_BUFFER, 1)",
      "glNormalPointer(GL_FLOAT, 0, 0)",
      "glTexCoordPointer(2, GL_FLOAT, 0, 48)",
      "glVertexPointer(3, GL_FLOAT, 0, 80)",
      "glClientActiveTexture(GL_TEXTURE1)",
      "glTexCoordPointer(2, GL_FLOAT, 0, 48)",
      "glClientActiveTexture(GL_TEXTURE0)",
      "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 2)",
  };
  const TCalls draw = Join({kEnableArrays, pointers, first, {"glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0)"},
                            second, {"glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 6)"}, kDisableArrays, kUnbind,
                            {"glPopMatrix()"}});
  EXPECT_EQ(recorder.Calls, Join({upload, draw}));
  EXPECT_TRUE(arrays.UsesBufferObjects());

  // The second frame uploads nothing.
  recorder.Clear();
  arrays.Draw();
  EXPECT_EQ(recorder.Count("glBufferData"), 0u);
  EXPECT_EQ(recorder.Count("glDrawElements"), 2u);

  // GL keeps the lists that never change; the CPU lets them go.
  EXPECT_TRUE(arrays.Layout(0).Normals.empty());
  EXPECT_TRUE(arrays.Layout(0).Positions.empty());
  EXPECT_EQ(arrays.Layout(0).NumIndices(), 0u);
  EXPECT_EQ(arrays.Layout(0).Runs.size(), 2u);
}

TEST_F(MeshArrays, WithoutBufferObjectsTheSameDrawReadsClientMemory) {
  AddSquare();
  RemoveBufferObjects();
  const TCalls first = ApplyCalls(*model.GetMaterial(0), 0);
  const TCalls second = ApplyCalls(*model.GetMaterial(1), 1);
  TModelArrays arrays(model);
  arrays.Draw();
  const TCalls pointers = {
      "glNormalPointer(GL_FLOAT, 0, client)",
      "glTexCoordPointer(2, GL_FLOAT, 0, client)",
      "glVertexPointer(3, GL_FLOAT, 0, client)",
      "glClientActiveTexture(GL_TEXTURE1)",
      "glTexCoordPointer(2, GL_FLOAT, 0, client)",
      "glClientActiveTexture(GL_TEXTURE0)",
  };
  EXPECT_EQ(recorder.Calls,
            Join({kEnableArrays, pointers, first, {"glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, client)"}, second,
                  {"glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, client)"}, kDisableArrays, {"glPopMatrix()"}}));
  EXPECT_FALSE(arrays.UsesBufferObjects());
  // The client lists stay: every draw reads them.
  EXPECT_EQ(arrays.Layout(0).Positions.size(), 4u);
  EXPECT_EQ(arrays.Layout(0).NumIndices(), 6u);
}

TEST_F(MeshArrays, BoneBoundAndBumpMappedListsAreSentAgainEveryDraw) {
  T3dsMaterial* bump = model.GetMaterial(1);
  bump->HasBumpMap = true;
  bump->BumpStrength = 0.01f;
  AddOneBoneSkeleton(model, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1});
  T3dsMesh* mesh = AddSquare();
  mesh->VertexBones = {0, -1, -1, -1};
  TModelArrays arrays(model);
  arrays.Draw();
  // Six entries (vertices 0 and 2 are drawn with both materials, and only
  // one has a bump map): normals 72 and texture coordinates 48 bytes stay;
  // positions 72 and bump coordinates 48 move.
  EXPECT_EQ(recorder.Only({"glBufferData"}),
            (TCalls{"glBufferData(GL_ARRAY_BUFFER, 120, GL_STATIC_DRAW)",
                    "glBufferData(GL_ELEMENT_ARRAY_BUFFER, 12, GL_STATIC_DRAW)",
                    "glBufferData(GL_ARRAY_BUFFER, 120, GL_STREAM_DRAW)"}));
  const TCalls perFrame = {
      "glBindBuffer(GL_ARRAY_BUFFER, 1)",
      "glNormalPointer(GL_FLOAT, 0, 0)",
      "glTexCoordPointer(2, GL_FLOAT, 0, 72)",
      "glClientActiveTexture(GL_TEXTURE1)",
      "glBindBuffer(GL_ARRAY_BUFFER, 2)",
      "glBufferData(GL_ARRAY_BUFFER, 120, GL_STREAM_DRAW)",
      "glBufferSubData(GL_ARRAY_BUFFER, 0, 72)",
      "glBufferSubData(GL_ARRAY_BUFFER, 72, 48)",
      "glTexCoordPointer(2, GL_FLOAT, 0, 72)",
      "glVertexPointer(3, GL_FLOAT, 0, 0)",
      "glClientActiveTexture(GL_TEXTURE0)",
      "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 3)",
  };
  recorder.Clear();
  arrays.Draw();
  TCalls calls(recorder.Calls.begin() + static_cast<ptrdiff_t>(kEnableArrays.size()),
               recorder.Calls.begin() + static_cast<ptrdiff_t>(kEnableArrays.size() + perFrame.size()));
  EXPECT_EQ(calls, perFrame);
  // The CPU keeps what it rewrites, with the bone's translation applied.
  EXPECT_EQ(arrays.Layout(0).Positions[0], (TVector3{1, 0, 0}));
  // A sampled pose instead of the rest pose: the bone now lifts by 5.
  TSkeletonPose pose;
  pose.Matrices.resize(1);
  pose.Matrices[0].SetTranslationPart(0, 5, 0);
  recorder.Clear();
  arrays.Draw(pose);
  EXPECT_EQ(arrays.Layout(0).Positions[0], (TVector3{0, 5, 0}));
  EXPECT_EQ(arrays.Layout(0).Positions[3], (TVector3{0, 5, 0}));  // vertex 0 drawn with the bump material
  EXPECT_EQ(arrays.Layout(0).Positions[1], (TVector3{1, 0, 0}));  // not bound: stored
  EXPECT_EQ(recorder.Count("glBufferSubData"), 2u);
  EXPECT_EQ(arrays.Layout(0).BumpTexCoords.size(), 6u);
  EXPECT_TRUE(arrays.Layout(0).Normals.empty());
}

TEST_F(MeshArrays, MaterialStateMatchesDrawModelCallForCall) {
  // Meshes drawn out of order, material changes inside a mesh, 0xFFFF after a
  // valid index, an index past the materials, a mesh without materials, a
  // mesh whose triangles are all left out, and a bump-mapped material.
  T3dsMaterial* bump = AddMaterial(model, 0.5f, 0.5f, 0.5f);
  bump->HasBumpMap = true;
  bump->HasTexture = true;
  bump->BumpStrength = 0.02f;
  T3dsMesh* a = AddSquare();
  T3dsMesh* b = AddSquare();
  b->FaceMaterials = {2, kNoMaterial};
  T3dsMesh* c = AddSquare();
  c->FaceMaterials = {1, 7};
  AddSquare()->FaceMaterials.clear();
  T3dsMesh* e = AddSquare();
  e->NormalIndices.assign(6, 40);
  model.DrawOrder = {4, 2, 0, 3, 1};
  (void)a;

  DrawModel(model);
  DrawModel(model);
  const TCalls expected = MaterialState(recorder);
  const size_t triangles = recorder.Count("glBegin");
  ASSERT_GT(expected.size(), 20u);

  TGlRecorder second;
  TModelArrays arrays(model);
  arrays.Draw();
  arrays.Draw();
  EXPECT_EQ(MaterialState(second), expected);
  // Two frames of 4 drawable squares, one call per run: a (0 | 1),
  // b (2 with its 0xFFFF triangle), c (1 | 7 keeps 1), the plain one.
  EXPECT_EQ(triangles, 16u);
  EXPECT_EQ(second.Count("glDrawElements"), 2u * 5u);
}

TEST_F(MeshArrays, WideIndexListsAreDrawnAsUnsignedInts) {
  const size_t triangles = 21846;  // 65538 corners, each its own entry
  T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, std::vector<TTriangle>(triangles, {0, 1, 2}), 0);
  mesh->Normals.resize(65536);
  for (size_t i = 0; i < mesh->NormalIndices.size(); ++i) mesh->NormalIndices[i] = static_cast<uint16_t>(i & 0xFFFF);
  mesh->FaceMaterials.back() = 1;
  TModelArrays arrays(model);
  arrays.Draw();
  EXPECT_EQ(recorder.Only({"glDrawElements", "glBufferData(GL_ELEMENT"}),
            (TCalls{"glBufferData(GL_ELEMENT_ARRAY_BUFFER, 262152, GL_STATIC_DRAW)",
                    "glDrawElements(GL_TRIANGLES, 65535, GL_UNSIGNED_INT, 0)",
                    "glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, 262140)"}));
}

TEST_F(MeshArrays, TheBuffersGoWithTheObjectAndEmptyMeshesDrawNothing) {
  AddSquare();
  AddMesh(model, {}, {});
  {
    TModelArrays arrays(model);
    arrays.Draw();
    EXPECT_EQ(recorder.Count("glGenBuffers"), 2u);
    EXPECT_EQ(recorder.Count("glDrawElements"), 2u);
    recorder.Clear();
  }
  EXPECT_EQ(recorder.Calls, (TCalls{"glDeleteBuffers(1, [1])", "glDeleteBuffers(1, [2])"}));

  // Never drawn: nothing was made, nothing is deleted.
  recorder.Clear();
  { TModelArrays unused(model); }
  EXPECT_TRUE(recorder.Calls.empty());
}
