// Whether a JPEG file can go into a glTF file as it is. glTF readers decode
// baseline and progressive Huffman-coded JPEGs with 8-bit samples in one
// (grey) or three (colour) components; arithmetic-coded, lossless,
// hierarchical, 12-bit and four-component (CMYK, YCCK) files are written as
// PNG instead.
#pragma once

#include <string>

namespace ketrel2 {

namespace gltf {

// Reads the markers up to the first frame header (SOF) and judges that.
// False for anything that is not a well-formed JPEG up to that point.
bool IsEmbeddableJpeg(const std::string& bytes);

}  // namespace gltf

}  // namespace ketrel2
