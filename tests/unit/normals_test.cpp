// Flat normal generation: the last triangle using a vertex gives its normal,
// normal indices equal the vertex indices, every triangle is covered.
#include <gtest/gtest.h>

#include <cmath>

#include "ketrel2/model/model.h"
#include "support/model_builder.h"

using namespace ketrel2;

TEST(CalcNormals, GivesEveryVertexTheNormalOfTheLastTriangleUsingIt) {
  TAll3dsMesh model;
  // Triangle 0 faces +z; triangle 1 (sharing vertices 0 and 1) faces +y; triangle 2,
  // the last one, faces +x and uses vertex 4 only with 3 and 5.
  T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}, {2, 1, 0}, {9, 9, 9}},
                           {{0, 1, 2}, {0, 3, 1}, {4, 5, 3}});
  mesh->Normals.clear();
  mesh->NormalIndices.clear();
  model.CalcNormals();
  ASSERT_EQ(mesh->Normals.size(), 7u);
  EXPECT_EQ(mesh->Normals[2], (TVector3{0, 0, 1}));
  EXPECT_EQ(mesh->Normals[0], (TVector3{0, 1, 0}));
  EXPECT_EQ(mesh->Normals[1], (TVector3{0, 1, 0}));
  // (5 - 4) x (3 - 4) = (0, 1, 0) x (-2, 0, 1) = (1, 0, 2) normalised.
  EXPECT_FLOAT_EQ(mesh->Normals[3].x, 1.0f / std::sqrt(5.0f));
  EXPECT_FLOAT_EQ(mesh->Normals[3].z, 2.0f / std::sqrt(5.0f));
  EXPECT_EQ(mesh->Normals[4], mesh->Normals[3]);
  EXPECT_EQ(mesh->Normals[6], (TVector3{0, 0, 0}));  // used by no triangle
  EXPECT_EQ(mesh->NormalIndices, mesh->Indices);
  for (size_t f = 0; f < mesh->Faces.size(); ++f) EXPECT_EQ(mesh->Faces[f].Normal, mesh->Faces[f].Vertex);
}

TEST(CalcNormals, ATriangleWithoutAreaPassesOnThePreviousNormal) {
  TAll3dsMesh model;
  T3dsMesh* first = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
  T3dsMesh* second = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}, {3, 3, 3}});
  model.CalcNormals();
  EXPECT_EQ(first->Normals[1], (TVector3{0, 0, 0}));
  EXPECT_EQ(second->Normals[3], (TVector3{0, 0, 1}));
}

TEST(CalcNormals, SkipsMeshesWithoutTrianglesAndNeverIndexesPastTheArrays) {
  TAll3dsMesh model;
  T3dsMesh* empty = AddMesh(model, {{1, 2, 3}}, {});
  empty->Normals = {{0, 1, 0}};
  T3dsMesh* broken = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 7, 2}});
  broken->NumIndices = 9;  // claims a third triangle that Faces does not hold
  model.CalcNormals();
  EXPECT_EQ(empty->Normals, (std::vector<TVector3>{{0, 1, 0}}));
  EXPECT_EQ(broken->Normals[1], (TVector3{0, 0, 1}));
  EXPECT_EQ(broken->Faces[1].Normal, (std::array<uint16_t, 3>{0, 7, 2}));
  EXPECT_EQ(broken->NormalIndices.size(), 9u);
}
