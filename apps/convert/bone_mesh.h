// Bone meshes for a skeleton converted alone: one small mesh per bone,
// bound to that bone, so that programs which make armatures only from the
// skins of meshes show the skeleton's bones.
#pragma once

namespace ketrel2 {

class TAll3dsMesh;

// Adds to `model` one mesh per bone of its active skeleton, named after the
// bone: an eight-sided spindle from the bone's origin to its first child's
// (for a bone without children, along the bone's own offset from its
// parent, half as long), its vertices held in the bone's space and bound to
// the bone, as bind-pose skinning leaves bound vertices. Adds nothing to a
// model without a skeleton with bones.
void AddBoneMeshes(TAll3dsMesh& model);

}  // namespace ketrel2
