// The frame header check: markers are walked by their lengths from the
// start-of-image marker to the first start-of-frame marker.
#include "ketrel2/gltf/jpeg_embedding.h"

#include <cstddef>
#include <cstdint>

namespace ketrel2 {

namespace gltf {

bool IsEmbeddableJpeg(const std::string& bytes) {
  const size_t size = bytes.size();
  auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  if (size < 4 || at(0) != 0xFF || at(1) != 0xD8) return false;
  size_t i = 2;
  while (i + 1 < size) {
    if (at(i) != 0xFF) return false;
    // Any number of fill bytes may come before a marker.
    while (i < size && at(i) == 0xFF) ++i;
    if (i >= size) return false;
    const uint8_t marker = at(i++);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return false;  // no frame before the scan
    if (i + 2 > size) return false;
    const size_t length = static_cast<size_t>(at(i)) << 8 | at(i + 1);
    if (length < 2 || i + length > size) return false;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Frame header: length, precision, height, width, component count.
      if (length < 8) return false;
      const uint8_t precision = at(i + 2);
      const uint8_t components = at(i + 7);
      const bool huffman = marker == 0xC0 || marker == 0xC2;  // baseline, progressive
      return huffman && precision == 8 && (components == 1 || components == 3);
    }
    i += length;
  }
  return false;
}

}  // namespace gltf

}  // namespace ketrel2
