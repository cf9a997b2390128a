// Which meshes the viewer lets cast volumes: closed surfaces welded by
// position, on cubes with and without faults, two cubes that share an edge,
// the demo's model, and bone-bound meshes taken as drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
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
    const uint32_t face = surface->Face(edge), from = surface->From(edge), to = surface->To(edge);
    EXPECT_TRUE(runs(face, from, to));
    EXPECT_TRUE(runs(edge.OtherFace, to, from));
    EXPECT_NE(face, edge.OtherFace);
  }
  // Edges in the order of their ends, the lower first.
  for (size_t e = 1; e < surface->Edges.size(); ++e) {
    auto ends = [&](const TSurfaceEdge& edge) {
      const uint32_t a = surface->From(edge), b = surface->To(edge);
      return std::make_pair(std::min(a, b), std::max(a, b));
    };
    EXPECT_LT(ends(surface->Edges[e - 1]), ends(surface->Edges[e]));
  }
  // Vertices are numbered by their first corners, at eight different
  // positions, and every corner is at one of them.
  ASSERT_EQ(surface->VertexCorner.size(), 8u);
  EXPECT_EQ(surface->VertexCorner[0], 0u);
  for (uint32_t v = 1; v < surface->NumVertices; ++v)
    EXPECT_LT(surface->VertexCorner[v - 1], surface->VertexCorner[v]);
  std::set<std::tuple<float, float, float>> at;
  for (uint32_t corner : surface->VertexCorner) at.insert({corners[corner].x, corners[corner].y, corners[corner].z});
  EXPECT_EQ(at.size(), 8u);
  for (const TVector3& corner : corners) EXPECT_EQ(at.count({corner.x, corner.y, corner.z}), 1u);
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

TEST_P(ClosedSurfaceRefuses, TheSurface) {
  EXPECT_FALSE(FindClosedSurface(GetParam().Corners).has_value());
  EXPECT_FALSE(FindClosedSurface(GetParam().Corners, TWelding::Sorting).has_value());
}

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

namespace {

// A sphere of rings x segments quads (one triangle each at the poles), its
// triangles in a scrambled order so that equal positions lie far apart.
std::vector<TVector3> ScrambledSphere(int rings, int segments) {
  auto point = [&](int ring, int segment) {
    if (ring == 0) return TVector3{0, 0, 1};
    if (ring == rings) return TVector3{0, 0, -1};
    const double theta = 3.14159265358979 * ring / rings, phi = 2 * 3.14159265358979 * (segment % segments) / segments;
    return TVector3{static_cast<float>(std::sin(theta) * std::cos(phi)),
                    static_cast<float>(std::sin(theta) * std::sin(phi)), static_cast<float>(std::cos(theta))};
  };
  std::vector<std::vector<TVector3>> triangles;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const TVector3 a = point(r, s), b = point(r + 1, s), c = point(r + 1, s + 1), d = point(r, s + 1);
      if (r != rings - 1) triangles.push_back({a, b, c});
      if (r != 0) triangles.push_back({a, c, d});
    }
  std::vector<TVector3> corners;
  // A fixed stride coprime with the count visits every triangle once.
  const size_t n = triangles.size();
  size_t stride = n / 3 + 1;
  while (std::gcd(stride, n) != 1) ++stride;
  for (size_t k = 0, t = 0; k < n; ++k, t = (t + stride) % n)
    corners.insert(corners.end(), triangles[t].begin(), triangles[t].end());
  return corners;
}

struct TWeldCase {
  const char* Name;
  std::vector<TVector3> Corners;
  uint32_t Vertices;
};

class WeldingWays : public ::testing::TestWithParam<TWeldCase> {};

}  // namespace

// The hash table grows from 16 slots as vertices come (the sphere's 20,000
// triangles make it double many times); hashing and sorting must find the
// same vertices, numbered alike, the same triangles and the same edges.
TEST_P(WeldingWays, HashingAndSortingFindTheSameSurface) {
  const TWeldCase& c = GetParam();
  auto hashed = FindClosedSurface(c.Corners, TWelding::Hashing);
  auto sorted = FindClosedSurface(c.Corners, TWelding::Sorting);
  ASSERT_TRUE(hashed.has_value());
  ASSERT_TRUE(sorted.has_value());
  EXPECT_EQ(hashed->NumVertices, c.Vertices);
  EXPECT_EQ(hashed->NumVertices, sorted->NumVertices);
  EXPECT_EQ(hashed->VertexCorner, sorted->VertexCorner);
  EXPECT_EQ(hashed->Triangles, sorted->Triangles);
  ASSERT_EQ(hashed->Edges.size(), sorted->Edges.size());
  EXPECT_EQ(hashed->Edges.size(), hashed->Triangles.size() / 2);
  for (size_t e = 0; e < hashed->Edges.size(); ++e) {
    EXPECT_EQ(hashed->Edges[e].Corner, sorted->Edges[e].Corner) << e;
    EXPECT_EQ(hashed->Edges[e].OtherFace, sorted->Edges[e].OtherFace) << e;
  }
  // Welded positions: each vertex at its first corner, all different.
  std::vector<TVector3> positions;
  WeldedPositions(*hashed, c.Corners, positions);
  std::set<std::tuple<float, float, float>> distinct;
  for (const TVector3& p : positions) distinct.insert({p.x + 0.0f, p.y + 0.0f, p.z + 0.0f});
  EXPECT_EQ(distinct.size(), positions.size());
}

std::vector<TWeldCase> WeldCases() {
  std::vector<TWeldCase> cases;
  cases.push_back({"Cube", BoxCorners({0, 0, 0}, {1, 1, 1}), 8});
  cases.push_back({"TwoCubes", Join(BoxCorners({0, 0, 0}, {1, 1, 1}), BoxCorners({3, 0, 0}, {4, 1, 1})), 16});
  std::vector<TVector3> zeros = BoxCorners({0, 0, 0}, {1, 1, 1});
  for (size_t k = 0; k < zeros.size(); k += 2)
    if (zeros[k].y == 0.0f) zeros[k].y = -0.0f;
  cases.push_back({"CubeWithNegativeZeros", zeros, 8});
  std::vector<TVector3> sliver = BoxCorners({0, 0, 0}, {1, 1, 1});
  sliver.insert(sliver.begin(), {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}});
  cases.push_back({"CubeAfterASliver", sliver, 8});
  cases.push_back({"ScrambledSphere", ScrambledSphere(101, 100), 2 + 100 * 100});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, WeldingWays, ::testing::ValuesIn(WeldCases()),
                         [](const ::testing::TestParamInfo<TWeldCase>& c) { return std::string(c.param.Name); });

namespace {

uint64_t OneSlot(const TVector3&) { return 7; }
uint64_t ByX(const TVector3& p) { return p.x > 0.5f ? 3 : 4; }  // a cube's corners in two slots
uint64_t Spread(const TVector3& p) {
  uint64_t h = 1469598103934665603ull;
  for (float f : {p.x, p.y, p.z}) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    h = (h ^ bits) * 1099511628211ull;
  }
  return h ^ (h >> 29);
}

std::vector<TVector3> Canonical(std::vector<TVector3> corners) {
  for (TVector3& c : corners) c = TVector3{c.x + 0.0f, c.y + 0.0f, c.z + 0.0f};
  return corners;
}

}  // namespace

// Hashing gives the vertices sorting gives while its table works, colliding
// slots included; a hash that crowds every position into one slot makes it
// give up within its bound on a large mesh (the caller then sorts).
TEST(ClosedSurface, HashingWeldsAsSortingDoesAndGivesUpWhenItsTableIsCrowded) {
  using namespace closed_surface_detail;
  struct TCase {
    const char* Name;
    std::vector<TVector3> Positions;
    uint64_t (*Hash)(const TVector3&);
    bool Hashes;
  };
  const std::vector<TVector3> cube = Canonical(BoxCorners({0, 0, 0}, {1, 1, 1}));
  const std::vector<TVector3> sphere = Canonical(ScrambledSphere(101, 100));
  const TCase cases[] = {
      {"cube, spread", cube, Spread, true},
      {"cube, two slots", cube, ByX, true},
      {"cube, one slot", cube, OneSlot, true},
      {"sphere, spread", sphere, Spread, true},
      {"sphere, one slot", sphere, OneSlot, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint32_t> sortedCorners, sortedVertices;
    WeldBySorting(c.Positions, sortedCorners, sortedVertices);
    std::vector<uint32_t> hashedCorners, hashedVertices;
    ASSERT_EQ(WeldByHashing(c.Positions, hashedCorners, hashedVertices, c.Hash), c.Hashes);
    if (!c.Hashes) continue;
    EXPECT_EQ(hashedCorners, sortedCorners);
    EXPECT_EQ(hashedVertices, sortedVertices);
  }
  // Sorting welds the cube into its eight corners.
  std::vector<uint32_t> corners, vertices;
  WeldBySorting(cube, corners, vertices);
  EXPECT_EQ(vertices.size(), 8u);
  for (size_t k = 0; k < cube.size(); ++k) {
    const TVector3& at = cube[vertices[corners[k]]];
    EXPECT_TRUE(at.x == cube[k].x && at.y == cube[k].y && at.z == cube[k].z) << k;
  }
}

// Numbers that promise corners share a position only spare hashing: kept or
// broken, the promise gives the surface found without it.
TEST(ClosedSurface, CornersPromisedToShareAPositionGiveTheSameSurface) {
  TAll3dsMesh model;
  const T3dsMesh* box = AddBox(model, {0, 0, 0}, {1, 1, 1});
  std::vector<TVector3> corners;
  std::vector<uint32_t> vertices;
  DrawnCorners(*box, corners, vertices);
  ASSERT_EQ(vertices.size(), corners.size());
  for (size_t k = 0; k < corners.size(); ++k) {
    const TVector3& at = box->Vertices[vertices[k]];
    ASSERT_TRUE(at.x == corners[k].x && at.y == corners[k].y && at.z == corners[k].z) << k;
  }
  const std::vector<TVector3> sphere = ScrambledSphere(31, 30);
  struct TCase {
    const char* Name;
    std::vector<TVector3> Corners;
    std::vector<uint32_t> SameAt;
  };
  const TCase cases[] = {
      {"the box's vertex numbers", corners, vertices},
      {"one number for every corner", corners, std::vector<uint32_t>(corners.size(), 0)},
      {"every corner a number of its own", corners, [&] {
         std::vector<uint32_t> own(corners.size());
         std::iota(own.begin(), own.end(), 0u);
         return own;
       }()},
      {"numbers in threes", sphere, [&] {
         std::vector<uint32_t> threes(sphere.size());
         for (size_t k = 0; k < threes.size(); ++k) threes[k] = static_cast<uint32_t>(k / 3);
         return threes;
       }()},
      {"too few numbers", corners, std::vector<uint32_t>(5, 0)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto plain = FindClosedSurface(c.Corners);
    const auto promised = FindClosedSurface(c.Corners, c.SameAt);
    ASSERT_TRUE(plain.has_value());
    ASSERT_TRUE(promised.has_value());
    EXPECT_EQ(promised->VertexCorner, plain->VertexCorner);
    EXPECT_EQ(promised->Triangles, plain->Triangles);
    ASSERT_EQ(promised->Edges.size(), plain->Edges.size());
    for (size_t e = 0; e < plain->Edges.size(); ++e) {
      EXPECT_EQ(promised->Edges[e].Corner, plain->Edges[e].Corner);
      EXPECT_EQ(promised->Edges[e].OtherFace, plain->Edges[e].OtherFace);
    }
  }
  // A hole stays a hole, promise or not.
  std::vector<TVector3> holed(corners.begin() + 3, corners.end());
  std::vector<uint32_t> holedAt(vertices.begin() + 3, vertices.end());
  EXPECT_FALSE(FindClosedSurface(holed, holedAt).has_value());
}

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
  EXPECT_EQ(surface->NumVertices, 8u);
  EXPECT_EQ(surface->Edges.size(), 18u);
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
