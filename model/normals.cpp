// Flat normals for models whose files carry none (the 3DS loader): every
// vertex takes the normal of the last triangle that uses it; no averaging.
// A triangle without area has no normal of its own and passes on the previous
// triangle's (the first one (0, 0, 0)). Corners naming vertices the mesh does
// not have get their normal indices like every other corner, but nothing is
// read or written through them.
#include <algorithm>  // std::fill, std::min, std::max
#include <cstddef>    // std::ptrdiff_t

#include "ketrel2/io/fresh_pages.h"
#include "ketrel2/math/glmath.h"
#include "ketrel2/model/model.h"

namespace ketrel2 {

void TAll3dsMesh::CalcNormals() {
  for (int32_t i = 0; i < NumMeshes && static_cast<size_t>(i) < Meshes.size(); ++i) {
    T3dsMesh* mesh = Meshes[static_cast<size_t>(i)];
    if (mesh != nullptr) mesh->CalcNormals();
  }
}

void T3dsMesh::CalcNormals() {
  {
    T3dsMesh* mesh = this;
    if (mesh->NumIndices <= 0) return;
    const size_t vertexCount = static_cast<size_t>(std::max(mesh->NumVertices, 0));
    // Room a loader reserved and left unwritten is prepared in one go.
    if (mesh->Normals.size() < vertexCount && mesh->Normals.capacity() >= vertexCount)
      PrepareForFilling(mesh->Normals.data() + mesh->Normals.size(),
                        (vertexCount - mesh->Normals.size()) * sizeof(TVector3));
    mesh->Normals.assign(vertexCount, TVector3{});
    const size_t numFaces = std::min(mesh->Faces.size(), static_cast<size_t>(mesh->NumIndices / 3));
    // Every normal index is written below but those past the last face,
    // which are 0.
    mesh->NormalIndices.resize(static_cast<size_t>(mesh->NumIndices));
    std::fill(mesh->NormalIndices.begin() + static_cast<std::ptrdiff_t>(3 * numFaces), mesh->NormalIndices.end(),
              uint16_t{0});
    const size_t usable = std::min(mesh->Vertices.size(), mesh->Normals.size());
    // The lists through plain pointers: TriangleNormal does not touch them, so
    // where they lie is read once, not again after every call.
    T3dsFace* faces = mesh->Faces.data();
    uint16_t* normalIndices = mesh->NormalIndices.data();
    const TVector3* vertices = mesh->Vertices.data();
    TVector3* normals = mesh->Normals.data();
    TVector3 n{};  // kept from the previous triangle when a triangle has no area
    for (size_t f = 0; f < numFaces; ++f) {
      T3dsFace& face = faces[f];
      const uint16_t a = face.Vertex[0], b = face.Vertex[1], c = face.Vertex[2];
      face.Normal = {a, b, c};
      normalIndices[3 * f] = a;
      normalIndices[3 * f + 1] = b;
      normalIndices[3 * f + 2] = c;
      if (a >= usable || b >= usable || c >= usable) continue;
      TriangleNormal(vertices[a], vertices[b], vertices[c], n);
      normals[a] = n;
      normals[b] = n;
      normals[c] = n;
    }
  }
}

}  // namespace ketrel2
