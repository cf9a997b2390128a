// The node tree of a glTF document: every node's local transform (its
// matrix, or translation, rotation and scale), its parent, and the world
// transform of the nodes of the default scene (the document's "scene", else
// scene 0, else every node without a parent), with the turn from glTF's
// y-up to the library's axes applied at the top. A node with two parents
// and children that lead back to their node are errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ketrel2/gltf_reader/json_value.h"
#include "ketrel2/gltf_reader/node_transform.h"

namespace ketrel2 {

class TLoadBudget;

namespace gltf {

struct TNodeInfo {
  std::string Name;
  TTransform Local;
  int64_t Mesh = -1;
  int64_t Skin = -1;
  int64_t Parent = -1;
  std::vector<size_t> Children;
  bool InScene = false;
  TTransform World;  // for nodes of the scene
};

class TNodeTree {
 public:
  // `top`: the transform above the scene's roots.
  TNodeTree(const TJsonValue& root, size_t numMeshes, size_t numSkins, const TTransform& top, TLoadBudget& budget);

  std::vector<TNodeInfo> Nodes;
  // The scene's nodes, each parent before its children.
  std::vector<size_t> SceneOrder;
  TTransform Top;
};

}  // namespace gltf

}  // namespace ketrel2
