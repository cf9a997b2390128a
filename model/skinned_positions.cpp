// Bone-bound vertices placed through the matrices of a sampled pose, with the
// same rotation and translation steps (and their rounding) that mesh drawing
// applies to each corner.
#include "ketrel2/model/skinned_positions.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ketrel2/model/bone_placement.h"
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
  std::vector<const clsMatrix*> matrices(numBones, nullptr);
  for (size_t b = 0; b < numBones; ++b)
    if (skeleton->Bones[b]) matrices[b] = &pose.Matrices[b];
  // One pass: each vertex is copied and, when bound, placed while it is in
  // hand (PlaceBoundVertex is inline down to its arithmetic, so the loop
  // makes no call).
  const size_t count = mesh.Vertices.size();
  const size_t bound = std::min(count, mesh.VertexBones.size());
  positions.resize(count);
  const TVector3* in = mesh.Vertices.data();
  const int32_t* vertexBones = mesh.VertexBones.data();
  TVector3* out = positions.data();
  for (size_t j = 0; j < bound; ++j) {
    out[j] = in[j];
    const uint32_t b = static_cast<uint32_t>(vertexBones[j]);  // -1 lies past every bone
    if (const clsMatrix* matrix = b < numBones ? matrices[b] : nullptr) PlaceBoundVertex(*matrix, out[j]);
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
