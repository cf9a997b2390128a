// Materials into glTF: the base colour from the diffuse colour and alpha,
// the colour texture with the opacity map merged in as alpha, the bump map
// as a normal map, the alpha mode, two-sidedness and the name. Pictures are
// found the way the tools find them (io/texture_search.h) and read
// with the image library. A baseline or progressive Huffman JPEG used as it
// is goes into the file unchanged; every other picture (other JPEGs, TGA,
// BMP, PNG, merged and computed pictures) is written as PNG. A picture used
// by several materials is written once.
#pragma once

#include <string>
#include <vector>

#include "ketrel2/model/conversion_notes.h"
#include "ketrel2/gltf/gltf_asset.h"

namespace ketrel2 {

class TAll3dsMesh;

namespace gltf {

// Returns one glTF material per entry of the model's material list (-1 for
// an empty slot). `textureFolders` are searched in order for every map.
std::vector<int> ExportMaterials(const TAll3dsMesh& model, const std::vector<std::string>& textureFolders,
                                 TAsset& asset, TConversionNotes& notes);

}  // namespace gltf

}  // namespace ketrel2
