// The drawing skeleton of a mesh and the bone matrices its corners go
// through, with every index checked against the lists it names.
#include "ketrel2/model/bone_placement.h"

#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

const TSkeleton* DrawingSkeleton(const TAll3dsMesh* model, const T3dsMesh& mesh) {
  if (model == nullptr || model->Skeletons.empty() || mesh.VertexBones.empty()) return nullptr;
  if (model->ActiveSkeleton < 0 || static_cast<size_t>(model->ActiveSkeleton) >= model->Skeletons.size())
    return nullptr;
  const TSkeleton* skeleton = model->Skeletons[static_cast<size_t>(model->ActiveSkeleton)];
  if (skeleton == nullptr || skeleton->NumBones <= 0) return nullptr;
  return skeleton;
}

const clsMatrix* BoneMatrix(const TSkeleton& skeleton, int32_t b) {
  if (b < 0 || b >= skeleton.NumBones || static_cast<size_t>(b) >= skeleton.Bones.size()) return nullptr;
  const T3dsBone* bone = skeleton.Bones[static_cast<size_t>(b)];
  return bone != nullptr ? bone->Matrix.get() : nullptr;
}

}  // namespace ketrel2
