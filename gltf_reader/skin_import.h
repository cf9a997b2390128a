// glTF skins into the model's skeleton: every node that is a joint of some
// skin becomes one bone, parents before children, its parent the nearest
// joint above it in the node tree, its rest translation and rotation its
// place relative to that parent (the nodes between them and above the root
// joints folded in; scale has no place in a bone and is dropped with a
// warning). Each skin's joint matrices at the rest pose (joint world x
// inverse bind matrix) place its vertices.
#pragma once

#include <cstdint>
#include <vector>

#include "ketrel2/gltf_reader/accessor_reader.h"
#include "ketrel2/gltf_reader/json_value.h"
#include "ketrel2/gltf_reader/node_transform.h"
#include "ketrel2/gltf_reader/scene_nodes.h"
#include "ketrel2/model/conversion_notes.h"

namespace ketrel2 {

class TAll3dsMesh;
class TLoadBudget;
class TSkeleton;

namespace gltf {

struct TSkinJoints {
  std::vector<int32_t> Bones;           // bone of each joint
  std::vector<TTransform> Matrices;     // joint world x inverse bind matrix, rest pose
};

struct TSkeletonImport {
  TSkeleton* Skeleton = nullptr;  // null when the document has no skins
  std::vector<TSkinJoints> Skins;
  std::vector<size_t> BoneNodes;  // node of each bone
  std::vector<int32_t> NodeBones; // bone of each node, -1 for none
  std::vector<TTransform> Worlds; // world transform of each node at rest
};

// Creates the skeleton in `model` (as its skeleton 0) when the document has
// skins, with the bones' matrices built.
TSkeletonImport ImportSkins(const TJsonValue& root, const TNodeTree& nodes, const TAccessors& accessors,
                            TAll3dsMesh& model, TLoadBudget& budget, TConversionNotes& notes);

}  // namespace gltf

}  // namespace ketrel2
