// Meshes into glTF: one glTF mesh per drawn mesh that has triangles, one
// primitive per run of consecutive triangles with the same material, and
// one node per mesh. The library indexes positions, texture coordinates and
// bones by vertex but normals by corner, so a vertex whose corners use
// different normals becomes one glTF vertex per normal. Positions are the
// ones drawing sends: bone-bound vertices are placed through their bone's
// rest matrix. Texture coordinates get v flipped (glTF's v runs down the
// picture, the library's up).
#pragma once

#include <cstddef>
#include <vector>

#include "gltf/conversion_notes.h"
#include "gltf/gltf_asset.h"

class TAll3dsMesh;
class TSkeleton;

namespace gltf {

// How bone-bound vertices are written.
struct TMeshSkinning {
  // The skeleton drawing uses, or null: then no vertex counts as bound and
  // positions are written as stored.
  const TSkeleton* Skeleton = nullptr;
  // The skin of the skinned meshes, or -1 (positions are still placed at
  // their rest place, without joints). Joint b of the skin is bone b; joint
  // StaticJoint never moves and holds the unbound vertices of skinned
  // meshes.
  int Skin = -1;
  size_t StaticJoint = 0;
};

struct TMeshNodes {
  std::vector<int> Plain;    // nodes to hang below the up-axis root
  std::vector<int> Skinned;  // nodes of skinned meshes: scene roots, untransformed
};

// `materials` maps the model's material indices to glTF materials (-1: a
// material slot without object, written without material).
TMeshNodes ExportMeshes(const TAll3dsMesh& model, const std::vector<int>& materials, const TMeshSkinning& skinning,
                        TAsset& asset, TConversionNotes& notes);

// True when some triangle of a drawn mesh uses a vertex bound to a bone of
// `skeleton` (which may be null).
bool HasBoundVertices(const TAll3dsMesh& model, const TSkeleton* skeleton);

// The skeleton drawing moves bone-bound vertices with, or null.
const TSkeleton* DrawingSkeleton(const TAll3dsMesh& model);

}  // namespace gltf
