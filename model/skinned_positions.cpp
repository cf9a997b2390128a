// Bone-bound vertices placed through the matrices of a sampled pose, with the
// same rotation and translation steps (and their rounding) that mesh drawing
// applies to each corner.
#include "ketrel2/model/skinned_positions.h"

#include <algorithm>

#include "ketrel2/model/bone_placement.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

void SkinnedMeshPositions(const TAll3dsMesh& model, const T3dsMesh& mesh, const TSkeletonPose& pose,
                          TMeshPositions& positions) {
  positions.assign(mesh.Vertices.begin(), mesh.Vertices.end());
  // The skeleton drawing moves this mesh with (none for a mesh without bone
  // indices); bind-pose skinning leaves a mesh without triangles in place.
  const TSkeleton* skeleton = DrawingSkeleton(&model, mesh);
  if (!skeleton || mesh.NumIndices <= 0) return;

  // Bones a vertex may name: those the skeleton counts and holds, with a
  // matrix in the pose; an empty slot of Bones moves nothing.
  size_t numBones = std::min({static_cast<size_t>(skeleton->NumBones), skeleton->Bones.size(), pose.Matrices.size()});
  const clsMatrix* matrices = pose.Matrices.data();
  const std::vector<T3dsBone*>& bones = skeleton->Bones;
  size_t count = std::min(positions.size(), mesh.VertexBones.size());
  const int32_t* vertexBones = mesh.VertexBones.data();
  TVector3* p = positions.data();
  for (size_t j = 0; j < count; ++j) {
    int32_t b = vertexBones[j];
    if (b < 0 || static_cast<size_t>(b) >= numBones || !bones[static_cast<size_t>(b)]) continue;
    const clsMatrix& matrix = matrices[b];
    PlaceBoundVertex(matrix, p[j]);
  }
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
