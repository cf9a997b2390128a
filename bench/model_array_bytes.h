// The bytes a loaded model holds in its meshes' own lists (counted by
// capacity, so what a load reserves and does not fill counts too): the
// figure the load and layout benchmarks set their memory goals against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ketrel2/model/model.h"

namespace ketrel2 {

inline size_t ModelArrayBytes(const TAll3dsMesh& model) {
  size_t bytes = 0;
  for (const T3dsMesh* m : model.Meshes) {
    bytes += m->Vertices.capacity() * sizeof(TVector3) + m->Normals.capacity() * sizeof(TVector3) +
             m->VertexBones.capacity() * sizeof(int32_t) + m->TexCoords.capacity() * sizeof(TTexCoord) +
             m->Indices.capacity() * sizeof(uint16_t) + m->NormalIndices.capacity() * sizeof(uint16_t) +
             m->Faces.capacity() * sizeof(T3dsFace) + m->FaceMaterials.capacity() * sizeof(uint16_t);
  }
  return bytes;
}

}  // namespace ketrel2
