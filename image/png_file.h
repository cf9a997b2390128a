// PNG pictures through libpng: decoding into the plain picture type (grey
// becomes RGB, palettes are expanded, 16-bit samples become 8-bit, an alpha
// channel or a transparency chunk becomes RGBA) and encoding a picture as a
// PNG file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ketrel2/image/decoded_picture.h"

namespace ketrel2 {

// True when the bytes begin with PNG's eight-byte signature.
bool IsPng(const std::string& bytes);

// Pictures larger than this are refused right after their header is read,
// before any pixel memory is taken: a few bytes of compressed data can
// declare any size.
constexpr uint32_t kMaxPngSide = 16384;
constexpr uint64_t kMaxPngPixels = uint64_t{8192} * 8192;

// Decodes a whole PNG file held in memory. Raises "PNG error: ..." with
// libpng's message (truncated or corrupt data), or with the size and the
// limit for a picture over kMaxPngSide or kMaxPngPixels.
TPicture DecodePng(const std::string& bytes);

// The bytes of a PNG file holding the picture (8-bit RGB or RGBA, rows top
// first as held). Raises "PNG error: ..." when libpng refuses it (an empty
// picture, or pixels that do not match the size).
std::string EncodePng(const TPicture& picture);

}  // namespace ketrel2
