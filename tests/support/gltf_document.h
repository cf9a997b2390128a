// glTF documents written by hand for the reader's tests: binary data laid
// out as buffer views and accessors, the rest of the JSON given as text,
// and the whole as a .glb or as a .gltf whose buffer is a data: URI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ketrel2 {

class TGltfDocument {
 public:
  // A buffer view over `bytes` (4-byte aligned in the buffer); its index.
  int View(const std::string& bytes, int stride = 0);
  // An accessor over a view; `extra` adds members (",\"normalized\":true").
  int Accessor(int view, int componentType, size_t count, const char* type, const std::string& extra = "");
  // Floats, unsigned shorts or unsigned ints as one view with one accessor.
  int Floats(const std::vector<float>& values, const char* type);
  int Shorts(const std::vector<uint16_t>& values, const char* type = "SCALAR");
  int Ints(const std::vector<uint32_t>& values, const char* type = "SCALAR");

  // The JSON: "asset", "buffers", "bufferViews", "accessors" and `members`
  // (further top-level members, without the outer braces). `bufferUri`
  // empty: the buffer is the GLB binary chunk.
  std::string Json(const std::string& members, const std::string& bufferUri = "") const;
  std::string Glb(const std::string& members) const;
  // A .gltf with the buffer in a base64 data URI.
  std::string Embedded(const std::string& members) const;

  std::string Binary;
  std::vector<std::string> Views;
  std::vector<std::string> Accessors;
};

// A .glb file of a JSON text and a binary chunk, as the container lays them.
std::string GlbFile(const std::string& json, const std::string& binary, bool withBinary = true);
std::string Base64(const std::string& bytes);
std::string FloatBytes(const std::vector<float>& values);

}  // namespace ketrel2
