// Bone-bound vertices placed through the matrices of a sampled pose, with the
// same rotation and translation steps (and their rounding) that mesh drawing
// applies to each corner.
#include "ketrel2/model/skinned_positions.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ketrel2/model/drawing_bones.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

void SkinnedMeshPositions(const TAll3dsMesh& model, const T3dsMesh& mesh, const TSkeletonPose& pose,
                          TMeshPositions& positions) {
  // The skeleton drawing moves this mesh with (none for a mesh without bone
  // indices); bind-pose skinning leaves a mesh without triangles in place.
  const TSkeleton* skeleton = DrawingSkeleton(&model, mesh);
  if (!skeleton || mesh.NumIndices <= 0) {
    positions.assign(mesh.Vertices.begin(), mesh.Vertices.end());
    return;
  }

  // Bones a vertex may name: those the skeleton counts and holds, with a
  // matrix in the pose; an empty slot of Bones moves nothing.
  const size_t numBones =
      std::min({static_cast<size_t>(skeleton->NumBones), skeleton->Bones.size(), pose.Matrices.size()});
  std::vector<const TMatrix44*> matrices(numBones, nullptr);
  for (size_t b = 0; b < numBones; ++b)
    if (skeleton->Bones[b]) matrices[b] = &pose.Matrices[b].Elements;
  // One pass: each vertex is copied, or placed as it is written with the
  // arithmetic (and rounding) of clsMatrix::ApplyRotation, then
  // ApplyTranslation, written out here so that the loop makes no call.
  using Ext = long double;
  const size_t count = mesh.Vertices.size();
  const size_t bound = std::min(count, mesh.VertexBones.size());
  positions.resize(count);
  const TVector3* in = mesh.Vertices.data();
  const int32_t* vertexBones = mesh.VertexBones.data();
  TVector3* out = positions.data();
  for (size_t j = 0; j < bound; ++j) {
    const TVector3 v = in[j];
    const uint32_t b = static_cast<uint32_t>(vertexBones[j]);  // -1 lies past every bone
    const TMatrix44* matrix = b < numBones ? matrices[b] : nullptr;
    if (!matrix) {
      out[j] = v;
      continue;
    }
    const TMatrix44& m = *matrix;
    const TVector3 r{static_cast<float>(Ext(m[0]) * v.x + Ext(m[4]) * v.y + Ext(m[8]) * v.z),
                     static_cast<float>(Ext(m[1]) * v.x + Ext(m[5]) * v.y + Ext(m[9]) * v.z),
                     static_cast<float>(Ext(m[2]) * v.x + Ext(m[6]) * v.y + Ext(m[10]) * v.z)};
    out[j] = TVector3{static_cast<float>(Ext(r.x) + m[12]), static_cast<float>(Ext(r.y) + m[13]),
                      static_cast<float>(Ext(r.z) + m[14])};
  }
  std::copy(in + bound, in + count, out + bound);
}

void SkinnedPositions(const TAll3dsMesh& model, const TSkeletonPose& pose, std::vector<TMeshPositions>& positions) {
  positions.resize(model.Meshes.size());
  for (size_t i = 0; i < model.Meshes.size(); ++i) {
    if (model.Meshes[i]) SkinnedMeshPositions(model, *model.Meshes[i], pose, positions[i]);
    else positions[i].clear();
  }
}

std::vector<TMeshPositions> SkinnedPositions(const TAll3dsMesh& model, const TSkeletonPose& pose) {
  std::vector<TMeshPositions> positions;
  SkinnedPositions(model, pose, positions);
  return positions;
}

}  // namespace ketrel2
