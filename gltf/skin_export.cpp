// Skeleton export: bone nodes, the never-moving joint and the skin.
#include "ketrel2/gltf/skin_export.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "ketrel2/math/glMatrix.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace gltf {

namespace {

// Appends a skeleton to an asset in passes: a node for each bone slot, then the parent links, then
// on request a static node and the skin. Bone b, its entry in BoneNodes and its joint share the
// index b, so an empty slot still gets a node. The order matters, because links and joints refer
// to node indices made earlier. Values that are not finite and parents that come too late in the
// list are replaced or cut and reported through notes.
size_t Count(int32_t value) { return value > 0 ? static_cast<size_t>(value) : 0; }

// JOINTS_0 holds at most unsigned 16-bit joint indices.
constexpr size_t kMaxJoints = 0x10000;

// The flag is set but not cleared, so one variable can gather many calls and lead to a single
// note.
float Finite(float value, bool& replaced) {
  if (std::isfinite(value)) return value;
  replaced = true;
  return 0.0f;
}

// The inverse of a rigid bone matrix [R | t]: [R^T | -R^T t].
void RigidInverse(const float m[16], float out[16]) {
  // Element (r, c) lies at c * 4 + r, so reading m[r * 4 + c] transposes the rotation.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) out[c * 4 + r] = m[r * 4 + c];
  for (int r = 0; r < 3; ++r) {
    double sum = 0.0;
    // Column r of R is row r of its transpose. Without rotation, a translation of (5, 0, 0) gives
    // out[12] = -5.
    for (int k = 0; k < 3; ++k) sum += static_cast<double>(m[r * 4 + k]) * m[12 + k];
    out[12 + r] = static_cast<float>(-sum);
  }
  out[3] = out[7] = out[11] = 0.0f;
  out[15] = 1.0f;
}

}  // namespace

std::array<float, 4> QuaternionFromMatrix(const float m[16]) {
  auto at = [&](int row, int column) { return static_cast<double>(m[column * 4 + row]); };
  double trace = at(0, 0) + at(1, 1) + at(2, 2);
  double x, y, z, w;
  // Each branch works out one component from the diagonal and divides by s, four times that
  // component, choosing one that is not near zero. The identity has trace 3, so s = 4 and w = 1. A
  // half turn about x has the diagonal 1, -1, -1 and trace -1, so the next branch gives x = 1 and
  // w = 0.
  if (trace > 0.0) {
    double s = std::sqrt(trace + 1.0) * 2.0;
    w = 0.25 * s;
    x = (at(2, 1) - at(1, 2)) / s;
    y = (at(0, 2) - at(2, 0)) / s;
    z = (at(1, 0) - at(0, 1)) / s;
  } else if (at(0, 0) > at(1, 1) && at(0, 0) > at(2, 2)) {
    double s = std::sqrt(1.0 + at(0, 0) - at(1, 1) - at(2, 2)) * 2.0;
    w = (at(2, 1) - at(1, 2)) / s;
    x = 0.25 * s;
    y = (at(0, 1) + at(1, 0)) / s;
    z = (at(0, 2) + at(2, 0)) / s;
  } else if (at(1, 1) > at(2, 2)) {
    double s = std::sqrt(1.0 + at(1, 1) - at(0, 0) - at(2, 2)) * 2.0;
    w = (at(0, 2) - at(2, 0)) / s;
    x = (at(0, 1) + at(1, 0)) / s;
    y = 0.25 * s;
    z = (at(1, 2) + at(2, 1)) / s;
  } else {
    double s = std::sqrt(1.0 + at(2, 2) - at(0, 0) - at(1, 1)) * 2.0;
    w = (at(1, 0) - at(0, 1)) / s;
    x = (at(0, 2) + at(2, 0)) / s;
    y = (at(1, 2) + at(2, 1)) / s;
    z = 0.25 * s;
  }
  double length = std::sqrt(x * x + y * y + z * z + w * w);
  // Written as a negated test so that a NaN length also ends in the identity rotation.
  if (!(length > 0.0) || !std::isfinite(length)) return {0.0f, 0.0f, 0.0f, 1.0f};
  // One of the two equal quaternions, with w >= 0.
  if (w < 0.0) length = -length;
  return {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length),
          static_cast<float>(w / length)};
}

TSkeletonNodes ExportSkeleton(const TSkeleton& skeleton, bool withSkin, int skeletonRoot, TAsset& asset,
                              TConversionNotes& notes) {
  TSkeletonNodes result;
  // A negative NumBones counts as 0, and one larger than the list is cut to the list's size.
  const size_t count = std::min(Count(skeleton.NumBones), skeleton.Bones.size());
  std::unordered_map<const T3dsBone*, size_t> indexOf;
  indexOf.reserve(count);
  // If the same bone is listed twice, try_emplace keeps its first index.
  for (size_t b = 0; b < count; ++b)
    if (skeleton.Bones[b]) indexOf.try_emplace(skeleton.Bones[b], b);

  bool nonFinite = false;
  for (size_t b = 0; b < count; ++b) {
    const T3dsBone* bone = skeleton.Bones[b];
    TNode node;
    if (bone) {
      node.Name = bone->BoneName;
      clsMatrix local;
      local.SetRotationFromAngles(Finite(bone->Rotation.x, nonFinite), Finite(bone->Rotation.y, nonFinite),
                                  Finite(bone->Rotation.z, nonFinite));
      float elements[16];
      local.ReadElements(elements);
      node.Rotation = QuaternionFromMatrix(elements);
      node.HasRotation = node.Rotation != std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f};
      node.Translation = {Finite(bone->Translation.x, nonFinite), Finite(bone->Translation.y, nonFinite),
                          Finite(bone->Translation.z, nonFinite)};
      node.HasTranslation = node.Translation != std::array<float, 3>{};
    }
    asset.Nodes.push_back(std::move(node));
    result.BoneNodes.push_back(static_cast<int>(asset.Nodes.size() - 1));
  }
  if (nonFinite) notes.Add("bone rotations and translations that are not finite numbers are written as 0");

  for (size_t b = 0; b < count; ++b) {
    const T3dsBone* bone = skeleton.Bones[b];
    const T3dsBone* parent = bone ? bone->Parent : nullptr;
    auto found = parent ? indexOf.find(parent) : indexOf.end();
    // Reached both by bones without a parent and by bones whose parent is not in the list.
    if (found == indexOf.end()) {
      result.Roots.push_back(result.BoneNodes[b]);
      continue;
    }
    size_t p = found->second;
    // Links go only from a lower index to a higher one, so the node tree cannot contain a cycle.
    if (p < b) {
      asset.Nodes[static_cast<size_t>(result.BoneNodes[p])].Children.push_back(result.BoneNodes[b]);
      continue;
    }
    // The library built this bone's matrix before its parent's: it stands
    // where its own translation and rotation put it.
    result.Roots.push_back(result.BoneNodes[b]);
    bool loops = false;
    for (const T3dsBone* walk = parent; walk; walk = walk->Parent) {
      if (walk == bone) {
        loops = true;
        break;
      }
      auto step = indexOf.find(walk);
      if (step == indexOf.end() || step->second < b) break;
    }
    notes.Add(loops ? "parent chains that loop are cut: the bone whose parent comes after it in the list becomes a "
                      "root, placed as the library places it"
                    : "bones listed before their parents are placed by the library without them; they become roots",
              DescribeObject("bone", b, bone->BoneName) + " (parent " + DescribeObject("bone", p, parent->BoneName) + ")");
  }

  if (!withSkin) return result;
  // The static joint takes one place: 65535 bones make 65536 joints and still fit. On this return
  // the bone nodes stay and Skin remains -1.
  if (count + 1 > kMaxJoints) {
    notes.Add("skeletons of more than 65535 bones cannot skin a glTF mesh: bone-bound vertices are written at their "
              "rest place without joints");
    return result;
  }

  // The joint that never moves: vertices of skinned meshes that no bone
  // holds stay where they are drawn.
  TNode still;
  still.Name = "unbound vertices";
  asset.Nodes.push_back(std::move(still));
  const int stillNode = static_cast<int>(asset.Nodes.size() - 1);
  result.Roots.push_back(stillNode);

  std::vector<float> inverse(16 * (count + 1));
  for (size_t b = 0; b < count; ++b) {
    float matrix[16];
    const T3dsBone* bone = skeleton.Bones[b];
    // A missing bone or matrix takes the identity without a note; only a matrix that is not finite
    // is reported.
    bool usable = bone && bone->Matrix;
    if (usable) {
      bone->Matrix->ReadElements(matrix);
      for (float element : matrix) usable = usable && std::isfinite(element);
      if (!usable) notes.Add("bone matrices that are not finite are bound as the identity", DescribeObject("bone", b, bone->BoneName));
    }
    if (!usable) {
      clsMatrix identity;
      identity.ReadElements(matrix);
    }
    RigidInverse(matrix, &inverse[16 * b]);
  }
  clsMatrix identity;
  // The static joint's matrix fills the last slot. The identity is its own inverse, so
  // RigidInverse is not needed.
  identity.ReadElements(&inverse[16 * count]);

  TSkin skin;
  skin.Joints = result.BoneNodes;
  // Joints must keep the order of the inverse matrices: bones first, the static joint last. With 3
  // bones, StaticJoint is 3.
  skin.Joints.push_back(stillNode);
  skin.InverseBindMatrices = asset.AddFloatAccessor(inverse.data(), count + 1, "MAT4", 16);
  skin.Skeleton = skeletonRoot;
  asset.Skins.push_back(std::move(skin));
  result.Skin = static_cast<int>(asset.Skins.size() - 1);
  result.StaticJoint = count;
  return result;
}

}  // namespace gltf

}  // namespace ketrel2
