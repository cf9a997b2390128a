// GLB header and chunks, read little-endian whatever the machine.
#include "ketrel2/gltf_reader/glb_container.h"

#include "ketrel2/io/errors.h"

namespace ketrel2 {

namespace gltf {

namespace {

// Finds the chunks of a GLB file by walking its headers, without touching chunk data. The layout
// step asks a callback for the 12-byte file header, then for 8 bytes at each chunk, and checks
// each length against what remains before moving on. Splitting a file in memory runs the same walk
// over a string view and cuts the chunks out of it, so both ways give the same errors and
// warnings.
uint32_t Word(std::string_view bytes, size_t at) {
  // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
  // higher bytes of the word.
  auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + k])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

[[noreturn]] void Fail(size_t offset, const std::string& message) {
  throw TException("GLB at offset " + std::to_string(offset) + ": " + message);
}

}  // namespace

bool HasGlbMagic(std::string_view bytes) { return bytes.size() >= 4 && Word(bytes, 0) == kGlbMagic; }

TGlbLayout LayOutGlb(size_t size, const TGlbBytesAt& bytesAt, std::vector<std::string>& warnings) {
  if (size < 12) Fail(0, "the file has " + std::to_string(size) + " bytes, fewer than the 12 of a GLB header");
  // The callback may reuse one buffer for its views, so the header's words are all taken before
  // the next call to it.
  const std::string_view header = bytesAt(0, 12);
  if (Word(header, 0) != kGlbMagic) Fail(0, "the file does not begin with the GLB magic \"glTF\"");
  const uint32_t version = Word(header, 4);
  if (version != 2) Fail(4, "GLB version " + std::to_string(version) + " is not read (only version 2)");
  const uint32_t length = Word(header, 8);
  if (length > size)
    Fail(8, "the header gives a length of " + std::to_string(length) + " bytes, but the file has " +
                std::to_string(size) + " (cut short)");
  if (length < 12) Fail(8, "the header gives a length of " + std::to_string(length) + " bytes, below its own 12");
  if (length < size)
    warnings.push_back("GLB: the " + std::to_string(size - length) +
                       " bytes past the length the header gives are ignored");
  // From here on the end is the one the header gives, so trailing bytes are never taken for a
  // chunk.
  size = length;

  TGlbLayout layout;
  size_t at = 12;
  bool first = true;
  bool unknown = false;
  while (at < size) {
    // This test must come before the length test below, whose size - at - 8 would otherwise wrap
    // around.
    if (size - at < 8)
      Fail(at, "a chunk header needs 8 bytes, but " + std::to_string(size - at) + " remain (cut short)");
    const std::string_view chunkHeader = bytesAt(at, 8);
    const uint32_t chunkLength = Word(chunkHeader, 0);
    const uint32_t type = Word(chunkHeader, 4);
    if (chunkLength > size - at - 8)
      Fail(at, "the chunk's length is " + std::to_string(chunkLength) + " bytes, but " +
                   std::to_string(size - at - 8) + " remain (cut short)");
    if (first) {
      if (type != kJsonChunk) Fail(at, "the first chunk is not the JSON chunk");
      layout.JsonOffset = at + 8;
      layout.JsonLength = chunkLength;
      first = false;
    } else if (type == kBinaryChunk && !layout.HasBinary) {
      layout.BinaryOffset = at + 8;
      layout.BinaryLength = chunkLength;
      layout.HasBinary = true;
    } else if (type == kJsonChunk) {
      Fail(at, "a second JSON chunk");
    } else {
      // A second BIN chunk also lands here, so the first one stands.
      unknown = true;
    }
    // The length test keeps `at` from passing `size`: with size 40, a chunk at 12 may hold up to
    // 20 bytes, which ends the walk at 40. An empty chunk still advances by 8.
    at += 8 + static_cast<size_t>(chunkLength);
  }
  if (first) Fail(12, "the file has no JSON chunk");
  if (unknown) warnings.push_back("GLB: chunks of unknown type are skipped");
  return layout;
}

TGlbChunks SplitGlb(std::string_view bytes, std::vector<std::string>& warnings) {
  const TGlbLayout layout =
      LayOutGlb(bytes.size(), [bytes](size_t at, size_t n) { return bytes.substr(at, n); }, warnings);
  TGlbChunks chunks;
  // The views point into the caller's bytes, which must outlive the result.
  chunks.Json = bytes.substr(layout.JsonOffset, layout.JsonLength);
  if (layout.HasBinary) chunks.Binary = bytes.substr(layout.BinaryOffset, layout.BinaryLength);
  chunks.HasBinary = layout.HasBinary;
  return chunks;
}

}  // namespace gltf

}  // namespace ketrel2
