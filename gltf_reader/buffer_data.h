// The bytes behind a glTF document: its buffers (the GLB binary chunk,
// data: URIs, files beside the .gltf) and the buffer views cut from them,
// each checked to lie inside its buffer. Accessors and embedded pictures
// read through the views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ketrel2/gltf_reader/json_value.h"

namespace ketrel2 {

class TLoadBudget;
class TStream;

namespace gltf {

// Bytes of a buffer: in memory, or a stretch of a file read only where and
// when they are wanted (a large .glb is then never held whole: its data go
// from the file straight to where the model keeps them).
struct TStoredBytes {
  std::string_view Bytes;         // in memory (File null)
  const TStream* File = nullptr;  // or read from here, from FileOffset on
  int64_t FileOffset = 0;
  size_t Length = 0;
  bool InMemory() const { return File == nullptr; }
  TStoredBytes Part(size_t offset, size_t length) const;
  // Copies the `count` bytes from `offset` on (which lie inside) to `out`;
  // raises "glTF PLACE: ..." when the file now ends before them.
  void CopyOut(size_t offset, size_t count, void* out, const std::string& place) const;
};

struct TViewBytes : TStoredBytes {
  size_t Stride = 0;  // 0: elements lie packed
};

class TBufferData {
 public:
  // `binary`: the GLB binary chunk (HasBinary false for a .gltf). `folder`:
  // where relative URIs point (with its trailing '/', or empty). Reads every
  // buffer named by a URI and checks every view.
  TBufferData(const TJsonValue& root, std::string_view binary, bool hasBinary, const std::string& folder,
              TLoadBudget& budget);
  TBufferData(const TJsonValue& root, const TStoredBytes& binary, bool hasBinary, const std::string& folder,
              TLoadBudget& budget);

  size_t NumViews() const { return views_.size(); }
  const TViewBytes& View(size_t index) const { return views_[index]; }

  // The bytes a URI names (data: or a file beside the document), charged
  // to the budget; `place` names the URI in errors.
  std::string ReadUri(const std::string& uri, const std::string& place) const;

 private:
  std::string folder_;
  TLoadBudget& budget_;
  std::vector<std::unique_ptr<std::string>> owned_;  // buffers read from URIs
  std::vector<TStoredBytes> buffers_;
  std::vector<TViewBytes> views_;
};

}  // namespace gltf

}  // namespace ketrel2
