// GLB header and chunks, read little-endian whatever the machine.
#include "ketrel2/gltf_reader/glb_container.h"

#include "ketrel2/io/errors.h"

namespace ketrel2 {

namespace gltf {

namespace {

constexpr uint32_t kMagic = 0x46546C67;      // "glTF"
constexpr uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr uint32_t kBinChunk = 0x004E4942;   // "BIN\0"

uint32_t Word(std::string_view bytes, size_t at) {
  auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + k])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

[[noreturn]] void Fail(size_t offset, const std::string& message) {
  throw TException("GLB at offset " + std::to_string(offset) + ": " + message);
}

}  // namespace

bool HasGlbMagic(std::string_view bytes) { return bytes.size() >= 4 && Word(bytes, 0) == kMagic; }

TGlbChunks SplitGlb(std::string_view bytes, std::vector<std::string>& warnings) {
  if (bytes.size() < 12)
    Fail(0, "the file has " + std::to_string(bytes.size()) + " bytes, fewer than the 12 of a GLB header");
  if (Word(bytes, 0) != kMagic) Fail(0, "the file does not begin with the GLB magic \"glTF\"");
  const uint32_t version = Word(bytes, 4);
  if (version != 2) Fail(4, "GLB version " + std::to_string(version) + " is not read (only version 2)");
  const uint32_t length = Word(bytes, 8);
  if (length > bytes.size())
    Fail(8, "the header gives a length of " + std::to_string(length) + " bytes, but the file has " +
                std::to_string(bytes.size()) + " (cut short)");
  if (length < 12) Fail(8, "the header gives a length of " + std::to_string(length) + " bytes, below its own 12");
  if (length < bytes.size())
    warnings.push_back("GLB: the " + std::to_string(bytes.size() - length) +
                       " bytes past the length the header gives are ignored");
  bytes = bytes.substr(0, length);

  TGlbChunks chunks;
  size_t at = 12;
  bool first = true;
  bool unknown = false;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8)
      Fail(at, "a chunk header needs 8 bytes, but " + std::to_string(bytes.size() - at) + " remain (cut short)");
    const uint32_t chunkLength = Word(bytes, at);
    const uint32_t type = Word(bytes, at + 4);
    if (chunkLength > bytes.size() - at - 8)
      Fail(at, "the chunk's length is " + std::to_string(chunkLength) + " bytes, but " +
                   std::to_string(bytes.size() - at - 8) + " remain (cut short)");
    std::string_view data = bytes.substr(at + 8, chunkLength);
    if (first) {
      if (type != kJsonChunk) Fail(at, "the first chunk is not the JSON chunk");
      chunks.Json = data;
      first = false;
    } else if (type == kBinChunk && !chunks.HasBinary) {
      chunks.Binary = data;
      chunks.HasBinary = true;
    } else if (type == kJsonChunk) {
      Fail(at, "a second JSON chunk");
    } else {
      unknown = true;
    }
    at += 8 + static_cast<size_t>(chunkLength);
  }
  if (first) Fail(12, "the file has no JSON chunk");
  if (unknown) warnings.push_back("GLB: chunks of unknown type are skipped");
  return chunks;
}

}  // namespace gltf

}  // namespace ketrel2
