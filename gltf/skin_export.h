// Skeletons into glTF: one node per bone with its rest translation and
// rotation, hung below its parent as the library found it; a skin whose
// joints are the bones plus one joint that never moves (for the vertices of
// skinned meshes that no bone holds), with inverse bind matrices from the
// bones' rest matrices.
//
// The library builds bone matrices in list order, so a bone listed before
// its parent (a parent chain that loops always has one) is placed without
// that parent: such a bone becomes a root of its own here too, with a note.
#pragma once

#include <vector>

#include "ketrel2/model/conversion_notes.h"
#include "ketrel2/gltf/gltf_asset.h"

namespace ketrel2 {

class TSkeleton;

namespace gltf {

struct TSkeletonNodes {
  std::vector<int> BoneNodes;  // node of each bone, in Bones order
  std::vector<int> Roots;      // nodes to hang below the up-axis root
  int Skin = -1;               // -1 when no skin was asked for or possible
  size_t StaticJoint = 0;      // joint index of the never-moving joint
};

// `withSkin`: some mesh has vertices bound to the skeleton's bones. The skin
// names `skeletonRoot` (the up-axis node that holds every joint) as its
// skeleton.
TSkeletonNodes ExportSkeleton(const TSkeleton& skeleton, bool withSkin, int skeletonRoot, TAsset& asset,
                              TConversionNotes& notes);

// The unit quaternion (x, y, z, w) of a rotation matrix given column-major
// in the upper 3x3 of `m`.
std::array<float, 4> QuaternionFromMatrix(const float m[16]);

}  // namespace gltf

}  // namespace ketrel2
