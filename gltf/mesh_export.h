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
#include <string_view>
#include <vector>

#include "ketrel2/model/conversion_notes.h"
#include "ketrel2/gltf/gltf_asset.h"

namespace ketrel2 {

class TAll3dsMesh;
class TSkeleton;

namespace gltf {

// Takes the meshes' data in pieces instead of the asset's buffer holding
// it: the meshes' views are then laid out unheld (TAsset::AddUnheldBufferView),
// and their bytes are made in one small reused block, a piece at a time on
// several threads, and handed over as soon as each piece is made.
class TBufferSink {
 public:
  virtual ~TBufferSink() = default;
  // The size of the reused block, shared by the threads that make the
  // pieces (a piece holds at least one whole element, so a piece can be a
  // little larger than its share of a tiny block).
  virtual size_t BlockBytes() const = 0;
  // The buffer's final layout, once every mesh is laid out (nothing is
  // added to the buffer after that).
  virtual void LaidOut(const TAsset& asset) = 0;
  // The buffer's bytes [offset, offset + bytes.size()), zero padding
  // between views included; `bytes` lives only during the call. Pieces
  // arrive from several threads at once, in no fixed order, and together
  // cover every byte from the end of asset.Binary to the buffer's end.
  virtual void Filled(size_t offset, std::string_view bytes) = 0;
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
// data is filled: into the asset's buffer, or, when `sink` is given, piece
// by piece into the sink (which hears of the final layout after `laidOut`).
// Either way the bytes are the same.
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
