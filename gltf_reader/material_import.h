// glTF materials into the library's: the base colour's red, green and blue
// into the diffuse colour, its alpha into Alpha for alpha mode BLEND (such
// a material always counts as transparent), doubleSided into TwoSided, the
// base-colour texture's picture into the colour texture (a file name beside
// the document, or the picture's bytes when the file holds it). What the
// library's materials have no place for is reported in the warnings.
#pragma once

#include <string>
#include <vector>

#include "ketrel2/gltf_reader/buffer_data.h"
#include "ketrel2/gltf_reader/json_value.h"
#include "ketrel2/model/conversion_notes.h"

namespace ketrel2 {

class TAll3dsMesh;
class TLoadBudget;

namespace gltf {

// Adds one material per glTF material to `model`, in order (material i of
// the document is material i of the model).
void ImportMaterials(const TJsonValue& root, const TBufferData& data, TAll3dsMesh& model, TLoadBudget& budget,
                     TConversionNotes& notes);

}  // namespace gltf

}  // namespace ketrel2
