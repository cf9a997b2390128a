// Nodes and the default scene.
#include "ketrel2/gltf_reader/scene_nodes.h"

#include "ketrel2/io/load_budget.h"

namespace ketrel2 {

namespace gltf {

TNodeTree::TNodeTree(const TJsonValue& root, size_t numMeshes, size_t numSkins, const TTransform& top,
                     TLoadBudget& budget)
    : Top(top) {
  TJsonValue nodes = root.Member("nodes");
  if (nodes.Exists()) nodes.RequireArray();
  const size_t count = nodes.Size();
  budget.ChargeList(static_cast<int64_t>(count), sizeof(TNodeInfo) + 64, "the glTF nodes");
  Nodes.resize(count);
  for (size_t n = 0; n < count; ++n) {
    TJsonValue node = nodes.At(n);
    node.RequireObject();
    TNodeInfo& info = Nodes[n];
    info.Name = node.String("name", "");
    info.Mesh = node.Index("mesh", numMeshes, "meshes");
    info.Skin = node.Index("skin", numSkins, "skins");
    double matrix[16];
    if (node.Numbers("matrix", 16, matrix)) {
      for (size_t k = 0; k < 16; ++k) info.Local.M[k] = matrix[k];
    } else {
      std::array<double, 3> t{0, 0, 0}, s{1, 1, 1};
      std::array<double, 4> q{0, 0, 0, 1};
      node.Numbers("translation", 3, t.data());
      node.Numbers("rotation", 4, q.data());
      node.Numbers("scale", 3, s.data());
      info.Local = FromTrs(t, q, s);
    }
    TJsonValue children = node.Member("children");
    if (children.Exists()) children.RequireArray();
    budget.ChargeList(static_cast<int64_t>(children.Size()), sizeof(size_t), "the glTF node children");
    for (size_t c = 0; c < children.Size(); ++c) {
      const TJsonValue child = children.At(c);
      const auto k = static_cast<size_t>(child.Integer(0, static_cast<int64_t>(count) - 1));
      if (k == n) child.Fail("a node cannot be its own child");
      if (Nodes[k].Parent >= 0)
        child.Fail("nodes[" + std::to_string(k) + "] is a child of both nodes[" + std::to_string(Nodes[k].Parent) +
                   "] and nodes[" + std::to_string(n) + "]");
      Nodes[k].Parent = static_cast<int64_t>(n);
      info.Children.push_back(k);
    }
  }

  // The roots of the default scene.
  std::vector<size_t> roots;
  TJsonValue scenes = root.Member("scenes");
  if (scenes.Exists()) scenes.RequireArray();
  int64_t scene = root.Index("scene", scenes.Size(), "scenes");
  if (scene < 0 && scenes.Size() > 0) scene = 0;
  if (scene >= 0) {
    TJsonValue chosen = scenes.At(static_cast<size_t>(scene));
    chosen.RequireObject();
    TJsonValue list = chosen.Member("nodes");
    if (list.Exists()) list.RequireArray();
    for (size_t i = 0; i < list.Size(); ++i) {
      const TJsonValue entry = list.At(i);
      const auto k = static_cast<size_t>(entry.Integer(0, static_cast<int64_t>(count) - 1));
      if (Nodes[k].Parent >= 0) entry.Fail("nodes[" + std::to_string(k) + "] is a scene root and a child of another node");
      roots.push_back(k);
    }
  } else {
    for (size_t n = 0; n < count; ++n)
      if (Nodes[n].Parent < 0) roots.push_back(n);
  }

  // Walk down from the roots; a node met twice closes a loop of children
  // (a node with one parent only can be met twice only so), or stands twice
  // in the scene's list.
  // Depth first, each node's children in their order, so that meshes come
  // out in the order the file lists them.
  std::vector<size_t> stack;
  for (size_t r : roots) {
    if (Nodes[r].InScene) nodes.At(r).Fail("stands twice in the scene's nodes");
    Nodes[r].InScene = true;
    Nodes[r].World = Top * Nodes[r].Local;
    stack.push_back(r);
    while (!stack.empty()) {
      const size_t n = stack.back();
      stack.pop_back();
      SceneOrder.push_back(n);
      const std::vector<size_t>& children = Nodes[n].Children;
      for (size_t i = children.size(); i-- > 0;) {
        const size_t c = children[i];
        if (Nodes[c].InScene) nodes.At(n).Fail("its children lead back to itself");
        Nodes[c].InScene = true;
        Nodes[c].World = Nodes[n].World * Nodes[c].Local;
        stack.push_back(c);
      }
    }
  }
  // Loops hanging below no root: every node of a loop has a parent, so the
  // scene's fallback (parentless nodes) misses them; they are not drawn.
}

}  // namespace gltf

}  // namespace ketrel2
