// Little-endian numbers in a byte buffer, as the binary file formats (3DS,
// .bin, TGA, BMP) store them. The bytes need no alignment.
#pragma once

#include <bit>      // std::bit_cast, std::endian
#include <cstdint>
#include <cstring>  // std::memcpy

namespace ketrel2 {

inline uint16_t LittleEndian16(const unsigned char* p) {
  uint16_t value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap16(value);
  return value;
}

inline uint32_t LittleEndian32(const unsigned char* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
  return value;
}

inline float LittleEndianFloat(const unsigned char* p) { return std::bit_cast<float>(LittleEndian32(p)); }

}  // namespace ketrel2
