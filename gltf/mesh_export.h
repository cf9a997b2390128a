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
#include <functional>
#include <vector>

#include "ketrel2/model/conversion_notes.h"
#include "ketrel2/gltf/gltf_asset.h"

namespace ketrel2 {

class TAll3dsMesh;
class TSkeleton;

namespace gltf {

// Receives the buffer's layout once every mesh is laid out (nothing is
// added to the buffer after that), and then each mesh's bytes as soon as
// they are filled, from several threads at once, so that they can be
// written out while other meshes are still being filled.
class TBufferSink {
 public:
  virtual ~TBufferSink() = default;
  virtual void LaidOut(const TAsset& asset) = 0;
  // Bytes [offset, offset + length) of asset.Binary hold their final
  // values.
  virtual void Filled(const TAsset& asset, size_t offset, size_t length) = 0;
};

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
// The meshes are the last data of the buffer. Once they are laid out (their
// nodes, views and accessors made, the data not yet filled) `laidOut` is
// called with their nodes, to finish the document around them; then the
// data is filled, and `sink`, when given, hears of the final layout (after
// `laidOut`) and of each mesh's bytes.
TMeshNodes ExportMeshes(const TAll3dsMesh& model, const std::vector<int>& materials, const TMeshSkinning& skinning,
                        TAsset& asset, TConversionNotes& notes,
                        const std::function<void(const TMeshNodes&)>& laidOut, TBufferSink* sink = nullptr);

// True when some triangle of a drawn mesh uses a vertex bound to a bone of
// `skeleton` (which may be null).
bool HasBoundVertices(const TAll3dsMesh& model, const TSkeleton* skeleton);

// The skeleton drawing moves bone-bound vertices with, or null.
const TSkeleton* DrawingSkeleton(const TAll3dsMesh& model);

}  // namespace gltf

}  // namespace ketrel2
