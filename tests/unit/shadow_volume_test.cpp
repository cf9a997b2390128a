// Shadow volumes as GL calls: the caps block and the sides block, the
// light-facing test, the extrusion, and the edge counters that drive the
// sides and return to 0.
#include <gtest/gtest.h>

#include "ketrel2/model/model.h"
#include "support/gl_recorder.h"
#include "support/model_builder.h"
#include "ketrel2/render/shadow_volume.h"

using namespace ketrel2;

namespace {

using TCalls = std::vector<std::string>;

const TMatrix44 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::string V(const char* xyz) { return std::string("glVertex3f(") + xyz + ")"; }

bool CountersAreZero(const T3dsMesh& mesh) {
  for (const T3dsFace& face : mesh.Faces)
    for (const T3dsEdge& edge : face.Edges)
      if (edge.Counter != 0) return false;
  return true;
}

class ShadowVolume : public ::testing::Test {
 protected:
  TAll3dsMesh model;
  TGlRecorder recorder;
};

}  // namespace

TEST(ExtrudeFromLight, PushesThePointToOnePointTwoTimesItsDistance) {
  EXPECT_EQ(ExtrudeFromLight({0, 0, 0}, {1, 2, 3}), (TVector3{1.2f, 2.4f, 3.6f}));
  EXPECT_EQ(ExtrudeFromLight({1, 1, 1}, {2, 1, 1}), (TVector3{2.2f, 1, 1}));
  EXPECT_EQ(ExtrudeFromLight({0, -10, 1}, {0, -10, 1}), (TVector3{0, -10, 1}));
}

TEST_F(ShadowVolume, OneTriangleFacingAwayFromTheLightBecomesAClosedPrism) {
  T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  DrawShadowVolume(*mesh, {0.2f, 0.2f, -1}, kIdentity);
  EXPECT_EQ(recorder.Calls, (TCalls{
                                "glBegin(GL_TRIANGLES)",
                                V("0, 0, 0"),
                                V("1, 0, 0"),
                                V("0, 1, 0"),
                                V("-0.04, 1.16, 0.2"),
                                V("1.16, -0.04, 0.2"),
                                V("-0.04, -0.04, 0.2"),
                                "glEnd()",
                                "glBegin(GL_QUADS)",
                                V("0, 0, 0"),
                                V("1, 0, 0"),
                                V("1.16, -0.04, 0.2"),
                                V("-0.04, -0.04, 0.2"),
                                V("1, 0, 0"),
                                V("0, 1, 0"),
                                V("-0.04, 1.16, 0.2"),
                                V("1.16, -0.04, 0.2"),
                                V("0, 1, 0"),
                                V("0, 0, 0"),
                                V("-0.04, -0.04, 0.2"),
                                V("-0.04, 1.16, 0.2"),
                                "glEnd()",
                            }));
  EXPECT_TRUE(CountersAreZero(*mesh));
}

TEST_F(ShadowVolume, TrianglesTheLightFacesOrLiesInTheirPlaneCastNothing) {
  T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  const TCalls empty = {"glBegin(GL_TRIANGLES)", "glEnd()", "glBegin(GL_QUADS)", "glEnd()"};
  for (TVector3 light : {TVector3{0.2f, 0.2f, 1}, TVector3{5, 3, 0}, TVector3{-2, 0, 0}}) {
    recorder.Clear();
    DrawShadowVolume(*mesh, light, kIdentity);
    EXPECT_EQ(recorder.Calls, empty);
    EXPECT_FALSE(CastsShadow(*mesh, light, mesh->Faces[0], kIdentity));
  }
  // A triangle without area has no side to face: it casts nothing.
  T3dsMesh* flat = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
  recorder.Clear();
  DrawShadowVolume(*flat, {0.2f, 0.2f, -1}, kIdentity);
  EXPECT_EQ(recorder.Calls, empty);
}

TEST_F(ShadowVolume, TheMatrixArgumentMovesOnlyThePointOfTheFacingTest) {
  T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  // Translated by (0, 0, -3), the triangle's first corner lies below a light
  // at z = -1, so the light now sees it from the other side.
  TMatrix44 down = kIdentity;
  down[14] = -3;
  EXPECT_TRUE(CastsShadow(*mesh, {0.2f, 0.2f, -1}, mesh->Faces[0], kIdentity));
  EXPECT_FALSE(CastsShadow(*mesh, {0.2f, 0.2f, -1}, mesh->Faces[0], down));
  EXPECT_TRUE(CastsShadow(*mesh, {0.2f, 0.2f, -4}, mesh->Faces[0], down));
  recorder.Clear();
  DrawShadowVolume(*mesh, {0.2f, 0.2f, -4}, down);
  // Vertices are sent in the mesh's own coordinates, not moved by the matrix.
  EXPECT_EQ(recorder.Calls[1], V("0, 0, 0"));
}

TEST_F(ShadowVolume, TwoSelectedTrianglesSharingAnEdgeSendItTwiceInOppositeDirections) {
  // (0,1,2) and (2,1,3) share the edge 1-2; both face away from a light below.
  T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
  DrawShadowVolume(*mesh, {0.5f, 0.5f, -1}, kIdentity);
  EXPECT_EQ(recorder.Count("glVertex3f"), 2u * 6u + 6u * 4u);
  TCalls quads = recorder.Only({"glVertex3f"});
  quads.erase(quads.begin(), quads.begin() + 12);
  // Edge 1 of the first face runs 1 -> 2, edge 0 of the second face 2 -> 1.
  EXPECT_EQ(quads[4], V("1, 0, 0"));
  EXPECT_EQ(quads[5], V("0, 1, 0"));
  EXPECT_EQ(quads[12], V("0, 1, 0"));
  EXPECT_EQ(quads[13], V("1, 0, 0"));
  EXPECT_TRUE(CountersAreZero(*mesh));
}

TEST_F(ShadowVolume, CountersDriveTheSidesAndEndAtZeroWhateverTheEdgeRecordsSay) {
  T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  // An edge recorded the other way round (V1 = b, V2 = a) is counted down,
  // and its side is sent from Q to P: the same direction as the near cap.
  std::swap(mesh->Faces[0].Edges[0].V1, mesh->Faces[0].Edges[0].V2);
  DrawShadowVolume(*mesh, {0.2f, 0.2f, -1}, kIdentity);
  TCalls vertices = recorder.Only({"glVertex3f"});
  ASSERT_EQ(vertices.size(), 18u);
  EXPECT_EQ(vertices[6], V("0, 0, 0"));
  EXPECT_EQ(vertices[7], V("1, 0, 0"));
  EXPECT_EQ(vertices[8], V("1.16, -0.04, 0.2"));
  EXPECT_EQ(vertices[9], V("-0.04, -0.04, 0.2"));
  EXPECT_TRUE(CountersAreZero(*mesh));

  // Edges and faces naming vertices the mesh does not have emit nothing,
  // and their counters still end at 0.
  mesh->Faces[0].Edges[1].V2 = 9;
  mesh->Faces[0].Edges[2].Counter = -2;
  recorder.Clear();
  DrawShadowVolume(*mesh, {0.2f, 0.2f, -1}, kIdentity);
  // Caps, edge 0 (counted down once), edge 1 (nothing: no vertex 9) and
  // edge 2 (-2 + 1 = -1: one side).
  EXPECT_EQ(recorder.Count("glVertex3f"), 6u + 4u + 0u + 4u);
  EXPECT_TRUE(CountersAreZero(*mesh));
  mesh->Faces[0].Vertex[1] = 300;
  recorder.Clear();
  DrawShadowVolume(*mesh, {0.2f, 0.2f, -1}, kIdentity);
  EXPECT_EQ(recorder.Count("glVertex3f"), 0u);
  EXPECT_TRUE(CountersAreZero(*mesh));
}

TEST_F(ShadowVolume, AMeshWithoutTrianglesOrWithTooFewFacesSendsEmptyBlocks) {
  T3dsMesh* empty = AddMesh(model, {}, {});
  DrawShadowVolume(*empty, {0, 0, -1}, kIdentity);
  EXPECT_EQ(recorder.Calls, (TCalls{"glBegin(GL_TRIANGLES)", "glEnd()", "glBegin(GL_QUADS)", "glEnd()"}));
  // NumIndices claiming more triangles than Faces holds.
  T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  mesh->NumIndices = 300;
  recorder.Clear();
  DrawShadowVolume(*mesh, {0.2f, 0.2f, -1}, kIdentity);
  EXPECT_EQ(recorder.Count("glVertex3f"), 18u);
}

TEST_F(ShadowVolume, IssuesOnlyBeginVertexAndEnd) {
  AddBox(model, {0, 0, 0}, {1, 1, 1});
  DrawShadowVolume(*model.GetMesh(0), {0.3f, -4, 2}, kIdentity);
  EXPECT_EQ(recorder.Calls.size(), recorder.Count("glBegin") + recorder.Count("glEnd") + recorder.Count("glVertex3f"));
  // Selected are the sides whose planes have the light on their inner side:
  // bottom, +y, +x and -x (the light's x lies between the box's x sides);
  // each of their two triangles sends 6 cap and 12 side vertices.
  EXPECT_EQ(recorder.Count("glVertex3f"), 8u * (6u + 12u));
}
