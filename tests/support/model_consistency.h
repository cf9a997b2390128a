// Checks that every index which the model's services, mesh drawing and shadow
// volumes would follow lies inside its list. Returns the first problem found,
// or an empty string. Header-only, so that fuzz targets can use it.
#pragma once

#include <cstddef>
#include <string>

#include "ketrel2/model/model.h"

namespace ketrel2 {

// Checks the counts against the list lengths first, because the later loops use those counts to
// index the lists. A list may be longer than its count; only one that is too short is a problem.
inline std::string ModelConsistencyProblem(const TAll3dsMesh& model) {
  auto problem = [](const std::string& where, const std::string& what) { return where + ": " + what; };
  if (model.NumMeshes < 0 || static_cast<size_t>(model.NumMeshes) > model.Meshes.size())
    return problem("model", "NumMeshes " + std::to_string(model.NumMeshes) + " with " +
                                std::to_string(model.Meshes.size()) + " meshes");
  if (model.NumMaterials < 0 || static_cast<size_t>(model.NumMaterials) > model.Materials.size())
    return problem("model", "NumMaterials " + std::to_string(model.NumMaterials) + " with " +
                                std::to_string(model.Materials.size()) + " materials");
  if (model.DrawOrder.size() < static_cast<size_t>(model.NumMeshes)) return problem("model", "DrawOrder too short");
  for (int32_t k = 0; k < model.NumMeshes; ++k) {
    int32_t m = model.DrawOrder[static_cast<size_t>(k)];
    // Compared with the length of Meshes, not with NumMeshes, so an entry may name a mesh beyond
    // the count.
    if (m < 0 || static_cast<size_t>(m) >= model.Meshes.size())
      return problem("model", "DrawOrder entry " + std::to_string(m));
  }
  // Covers every mesh in the list, including those beyond NumMeshes, since DrawOrder may name
  // them.
  for (size_t i = 0; i < model.Meshes.size(); ++i) {
    const T3dsMesh& mesh = *model.Meshes[i];
    std::string where = "mesh " + std::to_string(i);
    if (mesh.NumVertices < 0 || static_cast<size_t>(mesh.NumVertices) > mesh.Vertices.size())
      return problem(where, "NumVertices " + std::to_string(mesh.NumVertices) + " with " +
                                std::to_string(mesh.Vertices.size()) + " vertices");
    // Three corners make a triangle: 12 indices are 4 faces, while 7 are refused.
    if (mesh.NumIndices < 0 || mesh.NumIndices % 3 != 0) return problem(where, "NumIndices " + std::to_string(mesh.NumIndices));
    size_t corners = static_cast<size_t>(mesh.NumIndices);
    size_t faces = corners / 3;
    if (mesh.Indices.size() < corners || mesh.NormalIndices.size() < corners || mesh.Faces.size() < faces)
      return problem(where, "index lists shorter than NumIndices");
    // An empty list is accepted and means there is no material number to check.
    if (!mesh.FaceMaterials.empty()) {
      if (mesh.FaceMaterials.size() < faces) return problem(where, "FaceMaterials shorter than the faces");
      uint16_t first = mesh.FaceMaterials[0];
      // kNoMaterial names no entry and passes. With two materials, 0 and 1 pass and 2 is reported.
      if (first != kNoMaterial && first >= model.NumMaterials)
        return problem(where, "first face material " + std::to_string(first));
    }
    size_t vertices = static_cast<size_t>(mesh.NumVertices);
    for (size_t c = 0; c < corners; ++c) {
      size_t v = mesh.Indices[c];
      // One vertex number indexes the positions, the texture coordinates and, when present, the
      // bone list, so it must lie inside all of them.
      if (v >= vertices || v >= mesh.TexCoords.size() || (!mesh.VertexBones.empty() && v >= mesh.VertexBones.size()))
        return problem(where, "corner " + std::to_string(c) + " names vertex " + std::to_string(v));
      if (mesh.NormalIndices[c] >= mesh.Normals.size())
        return problem(where, "corner " + std::to_string(c) + " names normal " + std::to_string(mesh.NormalIndices[c]));
    }
    for (size_t f = 0; f < faces; ++f) {
      const T3dsFace& face = mesh.Faces[f];
      for (int k = 0; k < 3; ++k) {
        size_t ks = static_cast<size_t>(k);
        // Faces repeat the corners held in Indices and must agree with them: corner 1 of face 2 is
        // Indices[7]. The normals are only checked for range.
        if (face.Vertex[ks] != mesh.Indices[3 * f + ks]) return problem(where, "face " + std::to_string(f) + " differs from Indices");
        if (face.Normal[ks] >= mesh.Normals.size()) return problem(where, "face " + std::to_string(f) + " names a missing normal");
        // Edge ends are vertex numbers of their own, so they need their own range check.
        if (face.Edges[ks].V1 >= vertices || face.Edges[ks].V2 >= vertices)
          return problem(where, "edge of face " + std::to_string(f) + " names a missing vertex");
      }
    }
  }
  return {};
}

}  // namespace ketrel2
