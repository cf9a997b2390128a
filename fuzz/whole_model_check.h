// What a binary-format or glTF load leaves behind, complete or not: counts
// that match their lists, a draw order of mesh indices, and in every mesh
// index lists exactly as long as its corners, faces and edges that name
// vertices and normals it has, shadow counters at 0 and face materials the
// model has. A finding aborts, so the fuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ketrel2/model/model.h"

namespace ketrel2 {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

inline void RequireWholeModel(const TAll3dsMesh& model) {
  Require(model.NumMeshes == static_cast<int32_t>(model.Meshes.size()));
  Require(model.DrawOrder.size() == model.Meshes.size());
  for (int32_t k : model.DrawOrder) Require(k >= 0 && k < model.NumMeshes);
  Require(model.NumMaterials == static_cast<int32_t>(model.Materials.size()));
  for (const T3dsMesh* mesh : model.Meshes) {
    const size_t vertices = mesh->Vertices.size();
    const size_t corners = static_cast<size_t>(mesh->NumIndices);
    Require(mesh->NumIndices >= 0 && mesh->NumIndices % 3 == 0);
    Require(mesh->Indices.size() == corners && mesh->NormalIndices.size() == corners);
    Require(mesh->Faces.size() == corners / 3);
    Require(mesh->TexCoords.size() == vertices && mesh->VertexBones.size() == vertices);
    for (size_t i = 0; i < corners; ++i) {
      Require(mesh->Indices[i] < vertices);
      Require(mesh->NormalIndices[i] < mesh->Normals.size());
    }
    for (const T3dsFace& face : mesh->Faces) {
      for (size_t k = 0; k < 3; ++k) {
        Require(face.Vertex[k] < vertices);
        Require(face.Normal[k] < mesh->Normals.size());
        Require(face.Edges[k].V1 < vertices && face.Edges[k].V2 < vertices);
        Require(face.Edges[k].Counter == 0);
      }
    }
    if (!mesh->FaceMaterials.empty() && mesh->FaceMaterials[0] != kNoMaterial) {
      Require(mesh->FaceMaterials.size() >= corners / 3);
      for (uint16_t m : mesh->FaceMaterials) Require(m == kNoMaterial || m < model.Materials.size());
    }
  }
}

}  // namespace ketrel2
