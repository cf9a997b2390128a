// Skins, joints and the skeleton.
#include "ketrel2/gltf_reader/skin_import.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ketrel2/model/model.h"
#include "ketrel2/io/load_budget.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace gltf {

namespace {

// A bone's channels: positions first, then rotations about z, y, x (the
// order the bones' angles compose in), so that key frames replace the
// bone's rest translation and rotation.
constexpr int32_t kKeysReplaceRest = 2 + 32;

// World transforms of every node at rest: the scene's nodes as the tree
// found them, others (joints outside the scene) along their parents.
std::vector<TTransform> RestWorlds(const TJsonValue& root, const TNodeTree& nodes) {
  std::vector<TTransform> worlds(nodes.Nodes.size());
  std::vector<char> done(nodes.Nodes.size(), 0);
  for (size_t n = 0; n < nodes.Nodes.size(); ++n)
    if (nodes.Nodes[n].InScene) {
      worlds[n] = nodes.Nodes[n].World;
      done[n] = 1;
    }
  for (size_t n = 0; n < nodes.Nodes.size(); ++n) {
    if (done[n]) continue;
    std::vector<size_t> chain;
    size_t at = n;
    while (!done[at]) {
      chain.push_back(at);
      if (chain.size() > nodes.Nodes.size()) root.Member("nodes").At(n).Fail("its parents lead back to itself");
      if (nodes.Nodes[at].Parent < 0) break;
      at = static_cast<size_t>(nodes.Nodes[at].Parent);
    }
    TTransform above = done[at] ? worlds[at] : nodes.Top;
    for (size_t k = chain.size(); k-- > 0;) {
      const size_t c = chain[k];
      if (done[c]) continue;
      worlds[c] = above * nodes.Nodes[c].Local;
      done[c] = 1;
      above = worlds[c];
    }
  }
  return worlds;
}

bool NearlyOne(double s) { return std::fabs(s - 1.0) < 1e-4; }

// Without skins, a skeleton of the node trees that animations move: from
// each animated node up to the highest node below a scene root (the node
// itself when it is a root), and every node without a mesh in that tree.
// False when no animation targets a node.
bool MarkAnimatedTrees(const TJsonValue& root, const TNodeTree& nodes, std::vector<char>& isJoint) {
  const TJsonValue animations = root.Member("animations");
  std::vector<size_t> tops;
  for (size_t a = 0; a < animations.Size(); ++a) {
    const TJsonValue channels = animations.At(a).Member("channels");
    for (size_t c = 0; c < channels.Size(); ++c) {
      const TJsonValue node = channels.At(c).Member("target").Member("node");
      if (!node.Exists()) continue;
      auto n = static_cast<size_t>(node.Integer(0, static_cast<int64_t>(nodes.Nodes.size()) - 1));
      for (size_t steps = 0; steps <= nodes.Nodes.size(); ++steps) {
        const int64_t parent = nodes.Nodes[n].Parent;
        if (parent < 0 || nodes.Nodes[static_cast<size_t>(parent)].Parent < 0) break;
        n = static_cast<size_t>(parent);
      }
      tops.push_back(n);
    }
  }
  std::vector<size_t> stack = tops;
  std::vector<char> seen(nodes.Nodes.size(), 0);
  bool any = false;
  while (!stack.empty()) {
    const size_t n = stack.back();
    stack.pop_back();
    if (seen[n]) continue;
    seen[n] = 1;
    if (nodes.Nodes[n].Mesh >= 0) continue;
    isJoint[n] = 1;
    any = true;
    for (size_t c : nodes.Nodes[n].Children) stack.push_back(c);
  }
  return any;
}

}  // namespace

TSkeletonImport ImportSkins(const TJsonValue& root, const TNodeTree& nodes, const TAccessors& accessors,
                            TAll3dsMesh& model, TLoadBudget& budget, TConversionNotes& notes) {
  TSkeletonImport out;
  const TJsonValue skins = root.Member("skins");
  if (skins.Exists()) skins.RequireArray();
  out.NodeBones.assign(nodes.Nodes.size(), -1);
  std::vector<char> isJoint(nodes.Nodes.size(), 0);

  // Every joint of every skin, once.
  std::vector<std::vector<size_t>> joints(skins.Size());
  for (size_t s = 0; s < skins.Size(); ++s) {
    const TJsonValue skin = skins.At(s);
    skin.RequireObject();
    const TJsonValue list = skin.Member("joints");
    list.RequireArray();
    if (list.Size() == 0) list.Fail("is empty");
    budget.ChargeList(static_cast<int64_t>(list.Size()), sizeof(size_t) + sizeof(TTransform) + 4, "the glTF joints");
    for (size_t j = 0; j < list.Size(); ++j) {
      const auto n = static_cast<size_t>(list.At(j).Integer(0, static_cast<int64_t>(nodes.Nodes.size()) - 1));
      joints[s].push_back(n);
      isJoint[n] = 1;
    }
  }
  if (skins.Size() == 0 && !MarkAnimatedTrees(root, nodes, isJoint)) return out;
  out.Worlds = RestWorlds(root, nodes);

  // The bones in the node tree's order (depth first, children in order):
  // parents before children, as the library builds bone matrices.
  std::vector<size_t> stack;
  for (size_t n = nodes.Nodes.size(); n-- > 0;)
    if (nodes.Nodes[n].Parent < 0) stack.push_back(n);
  while (!stack.empty()) {
    const size_t n = stack.back();
    stack.pop_back();
    if (isJoint[n]) out.BoneNodes.push_back(n);
    const std::vector<size_t>& children = nodes.Nodes[n].Children;
    for (size_t i = children.size(); i-- > 0;) stack.push_back(children[i]);
  }
  if (out.BoneNodes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    skins.Fail("hold more joints than a skeleton can");
  for (size_t b = 0; b < out.BoneNodes.size(); ++b) out.NodeBones[out.BoneNodes[b]] = static_cast<int32_t>(b);

  TSkeleton* skeleton = model.CreateSkeleton();
  model.Skeletons.push_back(skeleton);
  model.NumSkeletons = static_cast<int32_t>(model.Skeletons.size());
  model.ActiveSkeleton = 0;
  out.Skeleton = skeleton;
  budget.ChargeList(static_cast<int64_t>(out.BoneNodes.size()), kBoneBytes, "the glTF joints as bones");
  bool scaled = false;
  for (size_t b = 0; b < out.BoneNodes.size(); ++b) {
    const size_t n = out.BoneNodes[b];
    T3dsBone* bone = skeleton->CreateBone();
    skeleton->Bones.push_back(bone);
    bone->BoneName = nodes.Nodes[n].Name;
    bone->ChannelLayout = kKeysReplaceRest;
    int64_t parentNode = nodes.Nodes[n].Parent;
    while (parentNode >= 0 && out.NodeBones[static_cast<size_t>(parentNode)] < 0)
      parentNode = nodes.Nodes[static_cast<size_t>(parentNode)].Parent;
    TTransform local = out.Worlds[n];
    if (parentNode >= 0) {
      const int32_t parentBone = out.NodeBones[static_cast<size_t>(parentNode)];
      bone->ParentIndex = parentBone;
      bone->ParentName = nodes.Nodes[static_cast<size_t>(parentNode)].Name;
      // Against the parent bone as the library builds it (without scale).
      const TTrs parent = Decompose(out.Worlds[static_cast<size_t>(parentNode)]);
      local = FromTrs(parent.T, parent.R, {1, 1, 1}).Inverse() * out.Worlds[n];
    }
    const TTrs trs = Decompose(local);
    if (!NearlyOne(trs.S[0]) || !NearlyOne(trs.S[1]) || !NearlyOne(trs.S[2])) scaled = true;
    const std::array<double, 3> angles = AnglesFromQuaternion(trs.R);
    bone->Translation = {static_cast<float>(trs.T[0]), static_cast<float>(trs.T[1]), static_cast<float>(trs.T[2])};
    bone->Rotation = {static_cast<float>(angles[0]), static_cast<float>(angles[1]), static_cast<float>(angles[2])};
  }
  if (scaled) notes.Add("joints with a scale become bones without it (bones hold translation and rotation only)");
  skeleton->NumBones = static_cast<int32_t>(skeleton->Bones.size());
  skeleton->BuildMatrices(&budget);

  // Joint matrices of each skin at rest.
  out.Skins.resize(skins.Size());
  for (size_t s = 0; s < skins.Size(); ++s) {
    const TJsonValue skin = skins.At(s);
    TSkinJoints& result = out.Skins[s];
    const int64_t inverse = skin.Index("inverseBindMatrices", accessors.Size(), "accessors");
    std::vector<float> matrices;
    if (inverse >= 0) {
      accessors.Require(static_cast<size_t>(inverse), {"MAT4"}, {5126}, "inverseBindMatrices");
      if (accessors.Info(static_cast<size_t>(inverse)).Count < joints[s].size())
        skin.Member("inverseBindMatrices").Fail("holds fewer matrices than the skin has joints");
      matrices = accessors.Floats(static_cast<size_t>(inverse));
    }
    for (size_t j = 0; j < joints[s].size(); ++j) {
      TTransform bind;
      if (!matrices.empty())
        for (size_t k = 0; k < 16; ++k) bind.M[k] = matrices[16 * j + k];
      result.Bones.push_back(out.NodeBones[joints[s][j]]);
      result.Matrices.push_back(out.Worlds[joints[s][j]] * bind);
    }
  }
  return out;
}

}  // namespace gltf

}  // namespace ketrel2
