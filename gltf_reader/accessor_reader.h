// glTF accessors: typed views of buffer views (element type, component
// type, count, offset, stride, sparse substitutions), each checked to lie
// inside its view when the document is read, and read out as floats
// (normalised integers scaled as glTF says) or as unsigned integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ketrel2/gltf_reader/buffer_data.h"
#include "ketrel2/gltf_reader/json_value.h"

namespace ketrel2 {

class TLoadBudget;

namespace gltf {

struct TAccessorInfo {
  std::string Place;  // "accessors[3]"
  int ComponentType = 0;
  size_t Components = 0;  // 1 (SCALAR) to 16 (MAT4)
  std::string Type;
  size_t Count = 0;
  bool Normalized = false;
};

class TAccessors {
 public:
  TAccessors(const TJsonValue& root, const TBufferData& data, TLoadBudget& budget);

  size_t Size() const { return accessors_.size(); }
  const TAccessorInfo& Info(size_t index) const { return accessors_[index].Info; }

  // Raises "glTF accessors[N]: USE needs TYPES, not TYPE" unless the type is
  // one of `types` (e.g. {"VEC3"}), and likewise for component types when
  // `componentTypes` is not empty.
  void Require(size_t index, const std::vector<std::string>& types, const std::vector<int>& componentTypes,
               const std::string& use) const;
  // Every element's components as floats, element after element.
  std::vector<float> Floats(size_t index) const;
  // Every element's components as unsigned integers (integer component
  // types only; checked by Require).
  std::vector<uint32_t> Integers(size_t index) const;
  // The same into room for Count x Components values that the caller has
  // charged to the budget; safe to call from several threads at once.
  void ReadFloats(size_t index, float* out) const;
  void ReadIntegers(size_t index, uint32_t* out) const;

 private:
  struct TEntry {
    TAccessorInfo Info;
    const TViewBytes* View = nullptr;  // null: all zeros
    size_t Offset = 0;
    size_t Stride = 0;
    // Sparse substitutions.
    size_t SparseCount = 0;
    const TViewBytes* SparseIndices = nullptr;
    size_t SparseIndexOffset = 0;
    int SparseIndexType = 0;
    const TViewBytes* SparseValues = nullptr;
    size_t SparseValueOffset = 0;
  };
  template <typename T, typename Convert>
  void Read(size_t index, T* out, Convert convert) const;

  std::vector<TEntry> accessors_;
  TLoadBudget& budget_;
};

}  // namespace gltf

}  // namespace ketrel2
