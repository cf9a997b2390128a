// The binary glTF container: a 12-byte header ("glTF", version 2, total
// length) and chunks of (length, type, data), the first one JSON, an
// optional second one the binary buffer. Every length is checked against
// the bytes there are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ketrel2 {

namespace gltf {

struct TGlbChunks {
  std::string_view Json;
  std::string_view Binary;  // empty when the file has no BIN chunk
  bool HasBinary = false;
};

// True when `bytes` begin with the GLB magic "glTF".
bool HasGlbMagic(std::string_view bytes);

// Splits a .glb file. Raises "GLB at offset N: ..." for a file that is cut
// short, whose header is not a glTF 2.0 one, or whose chunks do not fit.
// `warnings` hears of bytes past the length the header gives and of
// chunks of unknown type (both skipped).
TGlbChunks SplitGlb(std::string_view bytes, std::vector<std::string>& warnings);

}  // namespace gltf

}  // namespace ketrel2
