// Writing a model as glTF 2.0: binary glTF (".glb", one file) or JSON glTF
// (".gltf" with its buffer and pictures in files beside it). The document
// holds the drawn meshes, the materials with their pictures, the active
// skeleton with its skin and key frames, and a root node that turns the
// model's up axis into glTF's +Y without touching the vertex data.
//
// What glTF cannot hold, or holds differently, is described in the
// warnings, one line per kind of change.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ketrel2/gltf/gltf_asset.h"
#include "ketrel2/gltf/mesh_export.h"
#include "ketrel2/math/up_axis.h"

namespace ketrel2 {

class TAll3dsMesh;

namespace gltf {

struct TGltfOptions {
  // The input's up axis: the demo's models stand on z, BVH captures on y.
  TUpAxis Up = TUpAxis::Z;
  // Where the maps are looked for, in order (TextureFoldersFor gives the
  // model's folder, its textures folder and extra ones).
  std::vector<std::string> TextureFolders;
  // The root node's name (the input's file name, say).
  std::string Name;
  // SaveGltfToFile makes the meshes' data in a reused block of this size,
  // shared by its threads, and writes it piece by piece; the file's bytes
  // do not depend on it.
  size_t BlockBytes = size_t{4} << 20;
};

// The document, with pictures embedded in the buffer or kept apart. The
// asset's buffer holds all of the data, or, when `sink` is given, the data
// before the meshes' only: the meshes' bytes go to the sink (TBufferSink).
TAsset BuildAsset(const TAll3dsMesh& model, const TGltfOptions& options, bool embedImages,
                  std::vector<std::string>* warnings = nullptr, TBufferSink* sink = nullptr);

// A whole .glb file, from an asset that holds its buffer. Raises when the
// file would exceed the container's 4 GiB.
std::string GlbBytes(const TAsset& asset);

// Writes `fileName`, chosen by its extension: ".glb", or ".gltf" together
// with "STEM.glbuf" (the buffer) and "STEM-N.png" / "STEM-N.jpg" (picture N),
// STEM being the name without ".gltf". Every file goes to a temporary name
// first; the buffer and pictures are renamed into place before the .gltf.
// Pictures of the form STEM-N.png or STEM-N.jpg that the replaced .gltf
// named and the new one does not are removed; no other file is touched.
// Raises "Cannot create file %s: REASON" on any failure, leaving no new file.
void SaveGltfToFile(const TAll3dsMesh& model, const std::string& fileName, const TGltfOptions& options,
                    std::vector<std::string>* warnings = nullptr);

// True for names ending in ".glb" or ".gltf" (any letter case).
bool IsGltfFileName(const std::string& fileName);

}  // namespace gltf

}  // namespace ketrel2
