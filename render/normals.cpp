// Flat normals for models whose files carry none (the 3DS loader): every
// vertex takes the normal of the last triangle that uses it; no averaging.
#include "model/model.h"

void TAll3dsMesh::CalcNormals() {
  for (int32_t i = 0; i < NumMeshes; ++i) {
    T3dsMesh* mesh = Meshes[static_cast<size_t>(i)];
    if (mesh->NumIndices <= 0) continue;
    mesh->Normals.assign(static_cast<size_t>(mesh->NumVertices), TVector3{});
    mesh->NormalIndices.assign(static_cast<size_t>(mesh->NumIndices), 0);
    TVector3 n{};  // kept from the previous triangle when a triangle has no area
    for (int32_t f = 0; f < mesh->NumIndices / 3; ++f) {
      T3dsFace& face = mesh->Faces[static_cast<size_t>(f)];
      uint16_t a = face.Vertex[0], b = face.Vertex[1], c = face.Vertex[2];
      TriangleNormal(mesh->Vertices[a], mesh->Vertices[b], mesh->Vertices[c], n);
      face.Normal = {a, b, c};
      mesh->NormalIndices[static_cast<size_t>(3 * f)] = a;
      mesh->NormalIndices[static_cast<size_t>(3 * f + 1)] = b;
      mesh->NormalIndices[static_cast<size_t>(3 * f + 2)] = c;
      mesh->Normals[a] = n;
      mesh->Normals[b] = n;
      mesh->Normals[c] = n;
    }
  }
}
