// The corner positions of DrawMesh without GL: the same triangle walk, the
// same tests for triangles left out and the same skinning (rotation, then
// translation, of the bone that the corner's texture-coordinate index binds).
#include "apps/viewer/drawn_positions.h"

#include "ketrel2/model/model.h"
#include "ketrel2/model/bone_placement.h"

namespace ketrel2 {

namespace {

template <typename T>
bool InRange(const std::vector<T>& list, size_t index) {
  return index < list.size();
}

}  // namespace

namespace {

void Walk(const T3dsMesh& mesh, std::vector<TVector3>& corners, std::vector<uint32_t>* vertices) {
  corners.clear();
  if (vertices != nullptr) vertices->clear();
  const TSkeleton* skeleton = DrawingSkeleton(mesh.Owner, mesh);
  for (int32_t i = 0; i < mesh.NumIndices - 1; i += 3) {
    const size_t f = static_cast<size_t>(i / 3);
    const size_t first = static_cast<size_t>(i);
    if (!InRange(mesh.Faces, f) || !InRange(mesh.Indices, first + 2) || !InRange(mesh.NormalIndices, first + 2))
      break;
    const T3dsFace& face = mesh.Faces[f];
    bool complete = true;
    for (size_t k = 0; k < 3 && complete; ++k)
      complete = InRange(mesh.Vertices, face.Vertex[k]) && InRange(mesh.TexCoords, mesh.Indices[first + k]) &&
                 InRange(mesh.Normals, mesh.NormalIndices[first + k]);
    if (!complete) continue;
    for (size_t k = 0; k < 3; ++k) {
      TVector3 p = mesh.Vertices[face.Vertex[k]];
      const uint16_t t = mesh.Indices[first + k];
      if (skeleton != nullptr && InRange(mesh.VertexBones, t)) {
        if (const clsMatrix* matrix = BoneMatrix(*skeleton, mesh.VertexBones[t])) {
          PlaceBoundVertex(*matrix, p);
        }
      }
      corners.push_back(p);
      if (vertices != nullptr) vertices->push_back(face.Vertex[k]);
    }
  }
}

}  // namespace

void DrawnCorners(const T3dsMesh& mesh, std::vector<TVector3>& corners) { Walk(mesh, corners, nullptr); }

void DrawnCorners(const T3dsMesh& mesh, std::vector<TVector3>& corners, std::vector<uint32_t>& vertices) {
  Walk(mesh, corners, &vertices);
}

}  // namespace ketrel2
