// Bind-pose skinning: each vertex bound to a bone is moved from model space
// into the bone's own space, v' = R^T (v - t), so that drawing can place it
// back through the bone's matrix (R v' + t).
#include <algorithm>

#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

void TAll3dsMesh::BindVerticesToBones() {
  if (ActiveSkeleton < 0 || static_cast<size_t>(ActiveSkeleton) >= Skeletons.size()) return;
  const TSkeleton* skeleton = Skeletons[static_cast<size_t>(ActiveSkeleton)];
  if (!skeleton) return;
  // Bones that the skeleton does not hold leave their vertices in place; the
  // text loader rejects such indices before this runs.
  size_t numBones = skeleton->NumBones > 0 ? static_cast<size_t>(skeleton->NumBones) : 0;
  if (numBones > skeleton->Bones.size()) numBones = skeleton->Bones.size();
  for (int32_t i = 0; i < NumMeshes && static_cast<size_t>(i) < Meshes.size(); ++i) {
    T3dsMesh* mesh = Meshes[static_cast<size_t>(i)];
    if (mesh->NumIndices <= 0) continue;
    size_t count = mesh->NumVertices > 0 ? static_cast<size_t>(mesh->NumVertices) : 0;
    count = std::min({count, mesh->Vertices.size(), mesh->VertexBones.size()});
    for (size_t j = 0; j < count; ++j) {
      int32_t b = mesh->VertexBones[j];
      if (b == -1 || b < 0 || static_cast<size_t>(b) >= numBones) continue;
      const T3dsBone* bone = skeleton->Bones[static_cast<size_t>(b)];
      if (!bone) continue;
      TVector3& v = mesh->Vertices[j];
      bone->Matrix->RemoveTranslation(v);
      bone->Matrix->ApplyInverseRotation(v);
    }
  }
}

}  // namespace ketrel2
