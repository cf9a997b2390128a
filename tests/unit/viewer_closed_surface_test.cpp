// Which meshes the viewer lets cast volumes: closed surfaces welded by
// position, on cubes with and without faults, two cubes that share an edge,
// the demo's model, and bone-bound meshes taken as drawn.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "support/model_builder.h"
#include "apps/viewer/closed_surface.h"
#include "apps/viewer/drawn_positions.h"
#include "apps/viewer/shadow_caster.h"

using namespace ketrel2;

namespace {

std::vector<TVector3> CornersOf(const T3dsMesh& mesh) {
  std::vector<TVector3> corners;
  DrawnCorners(mesh, corners);
  return corners;
}

// The corners of a box built the way the loaders give it: four corners of
// its own per side (24 vertices), so nothing is shared by index.
std::vector<TVector3> BoxCorners(TVector3 low, TVector3 high) {
  TAll3dsMesh model;
  return CornersOf(*AddBox(model, low, high));
}

std::vector<TVector3> Join(std::vector<TVector3> a, const std::vector<TVector3>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(ClosedSurface, ACubeIsClosedByPositionWithEightVerticesAndEighteenEdges) {
  const std::vector<TVector3> corners = BoxCorners({0, 0, 0}, {1, 1, 1});
  ASSERT_EQ(corners.size(), 36u);
  auto surface = FindClosedSurface(corners);
  ASSERT_TRUE(surface.has_value());
  EXPECT_EQ(surface->NumVertices, 8u);
  EXPECT_EQ(surface->Triangles.size(), 36u);
  EXPECT_EQ(surface->Edges.size(), 18u);
  // Every edge joins the two triangles that run it, in opposite directions.
  for (const TSurfaceEdge& edge : surface->Edges) {
    auto runs = [&](uint32_t face, uint32_t from, uint32_t to) {
      for (int k = 0; k < 3; ++k)
        if (surface->Triangles[3 * face + k] == from && surface->Triangles[3 * face + (k + 1) % 3] == to) return true;
      return false;
    };
    EXPECT_TRUE(runs(edge.Face, edge.From, edge.To));
    EXPECT_TRUE(runs(edge.OtherFace, edge.To, edge.From));
    EXPECT_NE(edge.Face, edge.OtherFace);
  }
  // Each welded vertex takes its position from a corner that is there.
  for (uint32_t v = 0; v < surface->NumVertices; ++v)
    EXPECT_EQ(surface->CornerVertex[surface->VertexCorner[v]], v);
}

TEST(ClosedSurface, NegativeAndPositiveZeroWeldIntoOneVertex) {
  std::vector<TVector3> corners = BoxCorners({0, 0, 0}, {1, 1, 1});
  for (TVector3& corner : corners)
    if (corner.x == 0.0f) corner.x = -0.0f;
  corners[0].x = 0.0f;
  EXPECT_TRUE(FindClosedSurface(corners).has_value());
}

struct TOpenCase {
  const char* Name;
  std::vector<TVector3> Corners;
};

class ClosedSurfaceRefuses : public ::testing::TestWithParam<TOpenCase> {};

TEST_P(ClosedSurfaceRefuses, TheSurface) { EXPECT_FALSE(FindClosedSurface(GetParam().Corners).has_value()); }

std::vector<TOpenCase> OpenCases() {
  const std::vector<TVector3> cube = BoxCorners({0, 0, 0}, {1, 1, 1});
  std::vector<TOpenCase> cases;
  // A hole: one triangle of the top missing.
  cases.push_back({"CubeWithAHole", std::vector<TVector3>(cube.begin() + 3, cube.end())});
  // A whole side missing.
  cases.push_back({"CubeWithoutASide", std::vector<TVector3>(cube.begin() + 6, cube.end())});
  // One triangle wound the other way: its edges run the same way as its
  // neighbours'.
  std::vector<TVector3> flipped = cube;
  std::swap(flipped[1], flipped[2]);
  cases.push_back({"CubeWithOneTriangleTurned", flipped});
  // Two cubes touching along one edge: four triangles meet there.
  cases.push_back({"TwoCubesSharingAnEdge", Join(cube, BoxCorners({1, 1, 0}, {2, 2, 1}))});
  // The same cube twice: every edge has four triangles.
  cases.push_back({"ACubeTwice", Join(cube, cube)});
  // A single triangle, a flat square (both open).
  cases.push_back({"OneTriangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
  TAll3dsMesh model;
  cases.push_back({"AFloor", CornersOf(*AddFloor(model, 0, 0, 1, 1, 0, 2))});
  // Nothing with area.
  cases.push_back({"OnlyDegenerateTriangles", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}});
  cases.push_back({"NoTriangles", {}});
  std::vector<TVector3> withNan = cube;
  withNan[4].y = std::numeric_limits<float>::quiet_NaN();
  cases.push_back({"ANotANumberCoordinate", withNan});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Open, ClosedSurfaceRefuses, ::testing::ValuesIn(OpenCases()),
                         [](const ::testing::TestParamInfo<TOpenCase>& c) { return std::string(c.param.Name); });

TEST(ClosedSurface, TwoSeparateCubesInOneMeshAreClosed) {
  auto surface = FindClosedSurface(Join(BoxCorners({0, 0, 0}, {1, 1, 1}), BoxCorners({3, 0, 0}, {4, 1, 1})));
  ASSERT_TRUE(surface.has_value());
  EXPECT_EQ(surface->NumVertices, 16u);
  EXPECT_EQ(surface->Edges.size(), 36u);
}

TEST(ClosedSurface, DegenerateTrianglesAreLeftOutOfAClosedSurface) {
  // A sliver with two corners at one place adds no edge of its own.
  std::vector<TVector3> corners = BoxCorners({0, 0, 0}, {1, 1, 1});
  corners.insert(corners.end(), {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}});
  auto surface = FindClosedSurface(corners);
  ASSERT_TRUE(surface.has_value());
  EXPECT_EQ(surface->Triangles.size(), 36u);
  EXPECT_EQ(surface->SourceTriangle.size(), 12u);
  EXPECT_EQ(surface->CornerVertex.size(), 39u);
}

TEST(ClosedSurface, TheDemoModelCastsFromItsCrateDrumAndWedge) {
  TAll3dsMesh model;
  model.LoadFromFile(std::string(KETREL_SOURCE_DIR) + "/data/meshes/test.txt");
  ASSERT_EQ(model.NumMeshes, 5);
  std::vector<int> closed;
  for (int i = 0; i < model.NumMeshes; ++i) {
    const T3dsMesh& mesh = *model.GetMesh(i);
    auto surface = FindClosedSurface(CornersOf(mesh));
    if (!surface) continue;
    closed.push_back(i);
    // Closed by position, not by index: the file gives the sides corners of
    // their own.
    EXPECT_LT(surface->NumVertices, static_cast<uint32_t>(mesh.NumVertices)) << mesh.Name;
  }
  EXPECT_EQ(closed, (std::vector<int>{0, 1, 3}));
  std::vector<const T3dsMesh*> casters;
  for (const TShadowCaster& caster : FindShadowCasters(model)) casters.push_back(caster.Mesh());
  EXPECT_EQ(casters, (std::vector<const T3dsMesh*>{model.GetMesh(0), model.GetMesh(1), model.GetMesh(3)}));
}

TEST(DrawnCorners, BoneBoundCornersAreWhereTheBoneMatrixPutsThem) {
  TAll3dsMesh model;
  T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  mesh->VertexBones = {0, -1, 0};
  TMatrix44 shift = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};
  AddOneBoneSkeleton(model, shift);
  EXPECT_EQ(CornersOf(*mesh), (std::vector<TVector3>{{2, 0, 0}, {1, 0, 0}, {2, 1, 0}}));
}

TEST(DrawnCorners, TrianglesThatDrawingLeavesOutHaveNoCorners) {
  TAll3dsMesh model;
  T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}});
  mesh->Faces[0].Vertex[2] = 7;  // no such vertex
  EXPECT_EQ(CornersOf(*mesh), (std::vector<TVector3>{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}));
}

TEST(DrawnCorners, ASkinnedCubeIsClosedWhereItIsDrawn) {
  // The four corners of the top side are bound to a bone that lifts them
  // by 5: stored in bone space at z = -4, drawn at z = 1 where the other
  // sides' top corners are. Only the drawn positions close the surface.
  TAll3dsMesh model;
  T3dsMesh* mesh = AddBox(model, {0, 0, 0}, {1, 1, 1});
  TMatrix44 lift = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
  AddOneBoneSkeleton(model, lift);
  for (size_t v = 0; v < 4; ++v) {  // AddBox gives the top side first
    ASSERT_EQ(mesh->Vertices[v].z, 1.0f);
    mesh->VertexBones[v] = 0;
    mesh->Vertices[v].z = -4.0f;
  }
  EXPECT_TRUE(FindClosedSurface(CornersOf(*mesh)).has_value());
  EXPECT_EQ(FindShadowCasters(model).size(), 1u);
  std::vector<TVector3> stored;
  for (const T3dsFace& face : mesh->Faces)
    for (uint16_t v : face.Vertex) stored.push_back(mesh->Vertices[v]);
  EXPECT_FALSE(FindClosedSurface(stored).has_value());
}
