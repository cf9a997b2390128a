// Builds 3DS chunk files byte by byte, for tests, benchmarks and fuzz seeds.
// Begin opens a chunk and End patches its length; Header writes a chunk
// header with any length, for files that are meant to be broken.
// Header-only, so that the benchmarks can use it without the test library.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ketrel2 {

class TChunkWriter3ds {
 public:
  TChunkWriter3ds& Begin(uint16_t id) {
    open_.push_back(bytes_.size());
    U16(id);
    U32(0);
    return *this;
  }
  TChunkWriter3ds& End() {
    size_t start = open_.back();
    open_.pop_back();
    uint32_t length = static_cast<uint32_t>(bytes_.size() - start);
    for (int i = 0; i < 4; ++i) bytes_[start + 2 + static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return *this;
  }
  TChunkWriter3ds& Header(uint16_t id, uint32_t length) { return U16(id).U32(length); }

  TChunkWriter3ds& U8(uint8_t value) {
    bytes_.push_back(static_cast<char>(value));
    return *this;
  }
  TChunkWriter3ds& U16(uint16_t value) { return U8(static_cast<uint8_t>(value & 0xFF)).U8(static_cast<uint8_t>(value >> 8)); }
  TChunkWriter3ds& I16(int16_t value) { return U16(static_cast<uint16_t>(value)); }
  TChunkWriter3ds& U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
    return *this;
  }
  TChunkWriter3ds& F32(float value) { return U32(std::bit_cast<uint32_t>(value)); }
  TChunkWriter3ds& Floats(std::initializer_list<float> values) {
    for (float v : values) F32(v);
    return *this;
  }
  // A zero-terminated string.
  TChunkWriter3ds& Str(std::string_view text) {
    Raw(text);
    return U8(0);
  }
  TChunkWriter3ds& Raw(std::string_view bytes) {
    bytes_.append(bytes);
    return *this;
  }

  // Frequently used chunks.
  TChunkWriter3ds& Leaf(uint16_t id) { return Begin(id).End(); }
  TChunkWriter3ds& StringChunk(uint16_t id, std::string_view text) { return Begin(id).Str(text).End(); }
  // A chunk with a percentage sub-chunk (0x0030, signed 16 bits) first.
  TChunkWriter3ds& BeginWithPercentage(uint16_t id, int16_t percent) {
    return Begin(id).Begin(0x0030).I16(percent).End();
  }
  TChunkWriter3ds& ColourBytes(uint8_t red, uint8_t green, uint8_t blue) {
    return Begin(0x0011).U8(red).U8(green).U8(blue).End();
  }
  TChunkWriter3ds& ColourFloats(float red, float green, float blue) {
    return Begin(0x0010).Floats({red, green, blue}).End();
  }
  TChunkWriter3ds& VertexList(const std::vector<std::array<float, 3>>& vertices) {
    Begin(0x4110).U16(static_cast<uint16_t>(vertices.size()));
    for (const auto& v : vertices) Floats({v[0], v[1], v[2]});
    return End();
  }
  TChunkWriter3ds& TexCoordList(const std::vector<std::array<float, 2>>& coords) {
    Begin(0x4140).U16(static_cast<uint16_t>(coords.size()));
    for (const auto& t : coords) Floats({t[0], t[1]});
    return End();
  }
  // Opens a face list (close it with End after its groups).
  TChunkWriter3ds& BeginFaceList(const std::vector<std::array<uint16_t, 3>>& faces) {
    Begin(0x4120).U16(static_cast<uint16_t>(faces.size()));
    for (const auto& f : faces) U16(f[0]).U16(f[1]).U16(f[2]).U16(0);
    return *this;
  }
  TChunkWriter3ds& FaceGroup(std::string_view material, const std::vector<uint16_t>& faces) {
    Begin(0x4130).Str(material).U16(static_cast<uint16_t>(faces.size()));
    for (uint16_t f : faces) U16(f);
    return End();
  }

  size_t Size() const { return bytes_.size(); }
  const std::string& Bytes() const { return bytes_; }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
  std::vector<size_t> open_;
};

}  // namespace ketrel2
