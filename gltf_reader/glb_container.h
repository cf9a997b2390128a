// The binary glTF container: a 12-byte header ("glTF", version 2, total
// length) and chunks of (length, type, data), the first one JSON, an
// optional second one the binary buffer. Every length is checked against
// the bytes there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ketrel2 {

namespace gltf {

// The container's words: the header's magic and the two chunk types.
constexpr uint32_t kGlbMagic = 0x46546C67;     // "glTF"
constexpr uint32_t kJsonChunk = 0x4E4F534A;    // "JSON"
constexpr uint32_t kBinaryChunk = 0x004E4942;  // "BIN\0"

struct TGlbChunks {
  std::string_view Json;
  std::string_view Binary;  // empty when the file has no BIN chunk
  bool HasBinary = false;
};

// True when `bytes` begin with the GLB magic "glTF".
bool HasGlbMagic(std::string_view bytes);

// Where the chunks of a .glb file of `size` bytes lie, found from its
// header and chunk headers alone; `bytesAt(at, n)` gives the n bytes at
// offset `at`, which lie inside the file. The checks, errors and warnings
// are SplitGlb's.
struct TGlbLayout {
  size_t JsonOffset = 0, JsonLength = 0;
  size_t BinaryOffset = 0, BinaryLength = 0;
  bool HasBinary = false;
};
using TGlbBytesAt = std::function<std::string_view(size_t at, size_t n)>;
TGlbLayout LayOutGlb(size_t size, const TGlbBytesAt& bytesAt, std::vector<std::string>& warnings);

// Splits a .glb file. Raises "GLB at offset N: ..." for a file that is cut
// short, whose header is not a glTF 2.0 one, or whose chunks do not fit.
// `warnings` hears of bytes past the length the header gives and of
// chunks of unknown type (both skipped).
TGlbChunks SplitGlb(std::string_view bytes, std::vector<std::string>& warnings);

}  // namespace gltf

}  // namespace ketrel2
