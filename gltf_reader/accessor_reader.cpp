// Accessors: the checks when the document is read, and reading their
// elements (little-endian components at any alignment; the component type
// is chosen once per accessor, and tight runs of the type wanted are one
// copy).
#include "ketrel2/gltf_reader/accessor_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

#include "ketrel2/io/load_budget.h"

namespace ketrel2 {

namespace gltf {

namespace {

// Checks the accessors of a glTF document once, in the constructor, and later reads them by index
// into float or uint32_t arrays. The constructor resolves buffer views and checks that dense and
// sparse data fit, and the entries it stores carry the offsets and strides the reads use. Read
// picks a route by where the bytes lie, in memory, packed in the file or spread out in it, and
// then lays sparse values over the result. Floats and Integers allocate the arrays themselves and
// charge the shared budget first.
constexpr int kByte = 5120, kUnsignedByte = 5121, kShort = 5122, kUnsignedShort = 5123, kUnsignedInt = 5125,
              kFloat = 5126;
// Limits both element counts and byte offsets. Even 16 components of 4 bytes for each of this many
// elements stay far below the range of a 64-bit size_t.
constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();

size_t ComponentSize(int type) {
  switch (type) {
    case kByte:
    case kUnsignedByte: return 1;
    case kShort:
    case kUnsignedShort: return 2;
    case kUnsignedInt:
    case kFloat: return 4;
    // Zero marks an unknown type; the constructor turns it into an error.
    default: return 0;
  }
}

size_t ComponentsOf(const std::string& type) {
  static const std::pair<const char*, size_t> kTypes[] = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4},
                                                          {"MAT2", 4},   {"MAT3", 9}, {"MAT4", 16}};
  for (const auto& [name, n] : kTypes)
    if (type == name) return n;
  // As with ComponentSize, zero means the name is unknown.
  return 0;
}

uint32_t LoadUnsigned(const char* at, size_t size) {
  uint32_t value = 0;
  // Puts the lowest byte first whatever the machine's byte order: bytes 0x34 0x12 give 0x1234.
  // Without the cast to unsigned char, a byte such as 0xFF could be sign-extended and fill the
  // higher bits.
  for (size_t k = 0; k < size; ++k) value |= static_cast<uint32_t>(static_cast<unsigned char>(at[k])) << (8 * k);
  return value;
}

float LoadFloat(const char* at, int type, bool normalized) {
  // The raw value is zero-extended, so the signed cases below cast it back to their own width: a
  // byte 0xFF becomes int8_t -1.
  const uint32_t raw = LoadUnsigned(at, ComponentSize(type));
  switch (type) {
    case kFloat: {
      float f;
      std::memcpy(&f, &raw, sizeof f);
      return f;
    }
    case kByte: {
      const auto v = static_cast<int8_t>(raw);
      // The clamp matters only for -128, which would otherwise give about -1.008.
      return normalized ? std::max(static_cast<float>(v) / 127.0f, -1.0f) : static_cast<float>(v);
    }
    case kUnsignedByte: return normalized ? static_cast<float>(raw) / 255.0f : static_cast<float>(raw);
    case kShort: {
      const auto v = static_cast<int16_t>(raw);
      return normalized ? std::max(static_cast<float>(v) / 32767.0f, -1.0f) : static_cast<float>(v);
    }
    case kUnsignedShort: return normalized ? static_cast<float>(raw) / 65535.0f : static_cast<float>(raw);
    // Unsigned int arrives here. The constructor refuses the normalized flag for it, so no scaling
    // is needed.
    default: return static_cast<float>(raw);
  }
}

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  // Three names come out as "A, B or C", two as "A or B", and one stands alone.
  for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return out;
}

// Whether `count` elements of `elementSize` bytes, `stride` apart, from
// `offset` fit into `length` bytes.
bool Fits(size_t offset, size_t stride, size_t count, size_t elementSize, size_t length) {
  // Compares by subtracting from length, so that a large offset cannot overflow a sum.
  if (offset > length || elementSize > length - offset) return false;
  // The last element needs only its own size, not a full stride. For 3 elements of 12 bytes,
  // stride 16, offset 4 and length 48, 32 bytes remain after the first; 32 / 16 = 2 covers the
  // other two. The count test comes first, so stride is not used for a single element.
  return count <= 1 || (length - offset - elementSize) / stride >= count - 1;
}

// The `count` bytes of `bytes` from `offset` on (which lie inside) in
// memory: where they lie, or read into `room`.
const char* BytesAt(const TStoredBytes& bytes, size_t offset, size_t count, std::string& room,
                    const std::string& place) {
  // The result points into the stored bytes or into room, so both must outlive its use, and room
  // must not be resized meanwhile.
  if (bytes.InMemory()) return bytes.Bytes.data() + offset;
  room.resize(count);
  bytes.CopyOut(offset, count, room.data(), place);
  return room.data();
}

}  // namespace

TAccessors::TAccessors(const TJsonValue& root, const TBufferData& data, TLoadBudget& budget) : budget_(budget) {
  TJsonValue list = root.Member("accessors");
  if (list.Exists()) list.RequireArray();
  // Charged before the reserve below, so the budget hears of a long list before memory is taken
  // for it.
  budget_.ChargeList(static_cast<int64_t>(list.Size()), sizeof(TEntry) + 32, "the glTF accessors");
  accessors_.reserve(list.Size());
  for (size_t a = 0; a < list.Size(); ++a) {
    TJsonValue accessor = list.At(a);
    accessor.RequireObject();
    TEntry entry;
    TAccessorInfo& info = entry.Info;
    info.Place = accessor.Place();
    // The range only keeps the value fit for an int; ComponentSize decides which types are
    // accepted.
    info.ComponentType = static_cast<int>(accessor.Member("componentType").Integer(0, 100000));
    const size_t componentSize = ComponentSize(info.ComponentType);
    // The code below relies on Fail not returning: a size of zero would carry on into elementSize
    // and the strides.
    if (componentSize == 0)
      accessor.Member("componentType").Fail(std::to_string(info.ComponentType) + " is not a component type of glTF");
    info.Type = accessor.Member("type").String();
    info.Components = ComponentsOf(info.Type);
    if (info.Components == 0) accessor.Member("type").Fail("\"" + info.Type + "\" is not an accessor type of glTF");
    // A count of at least 1 lets Read compute count - 1 without going below zero.
    info.Count = static_cast<size_t>(accessor.Member("count").Integer(1, kMaxCount));
    info.Normalized = accessor.Bool("normalized", false);
    if (info.Normalized && (info.ComponentType == kFloat || info.ComponentType == kUnsignedInt))
      accessor.Member("normalized").Fail("is true for a component type that cannot be normalised");
    const size_t elementSize = componentSize * info.Components;

    const int64_t view = accessor.Index("bufferView", data.NumViews(), "bufferViews");
    entry.Offset = static_cast<size_t>(accessor.Integer("byteOffset", 0, kMaxCount, 0));
    // Without a view the accessor stays legal and reads as zeros, with sparse values on top if
    // there are any. A byteOffset other than 0 would then have nothing to refer to and is refused.
    if (view >= 0) {
      // Only a pointer is kept, so the view must outlive this object.
      entry.View = &data.View(static_cast<size_t>(view));
      // A view stride of 0 means packed elements. A VEC3 of floats then has a stride of 12.
      entry.Stride = entry.View->Stride ? entry.View->Stride : elementSize;
      if (entry.View->Stride && entry.View->Stride < elementSize)
        accessor.Fail("elements of " + std::to_string(elementSize) + " bytes do not fit the byteStride " +
                      std::to_string(entry.View->Stride) + " of bufferViews[" + std::to_string(view) + "]");
      if (!Fits(entry.Offset, entry.Stride, info.Count, elementSize, entry.View->Length))
        accessor.Fail(std::to_string(info.Count) + " elements of " + std::to_string(elementSize) + " bytes from offset " +
                      std::to_string(entry.Offset) + " do not fit into bufferViews[" + std::to_string(view) + "] (" +
                      std::to_string(entry.View->Length) + " bytes)");
    } else if (accessor.Member("byteOffset").Exists() && entry.Offset != 0) {
      accessor.Member("byteOffset").Fail("is given without a bufferView");
    }

    TJsonValue sparse = accessor.Member("sparse");
    if (sparse.Exists()) {
      sparse.RequireObject();
      // Indices must rise strictly, so there cannot be more of them than elements.
      entry.SparseCount = static_cast<size_t>(sparse.Member("count").Integer(1, static_cast<int64_t>(info.Count)));
      TJsonValue indices = sparse.Member("indices").RequireObject();
      TJsonValue values = sparse.Member("values").RequireObject();
      const int64_t indexView = indices.Index("bufferView", data.NumViews(), "bufferViews");
      const int64_t valueView = values.Index("bufferView", data.NumViews(), "bufferViews");
      if (indexView < 0) indices.Fail("has no bufferView");
      if (valueView < 0) values.Fail("has no bufferView");
      entry.SparseIndexType = static_cast<int>(indices.Member("componentType").Integer(0, 100000));
      if (entry.SparseIndexType != kUnsignedByte && entry.SparseIndexType != kUnsignedShort &&
          entry.SparseIndexType != kUnsignedInt)
        indices.Member("componentType").Fail("is not an unsigned integer type");
      entry.SparseIndices = &data.View(static_cast<size_t>(indexView));
      entry.SparseValues = &data.View(static_cast<size_t>(valueView));
      entry.SparseIndexOffset = static_cast<size_t>(indices.Integer("byteOffset", 0, kMaxCount, 0));
      entry.SparseValueOffset = static_cast<size_t>(values.Integer("byteOffset", 0, kMaxCount, 0));
      const size_t indexSize = ComponentSize(entry.SparseIndexType);
      // Sparse indices and values are packed, so the element size serves as the stride as well.
      if (!Fits(entry.SparseIndexOffset, indexSize, entry.SparseCount, indexSize, entry.SparseIndices->Length))
        indices.Fail(std::to_string(entry.SparseCount) + " indices do not fit into bufferViews[" +
                     std::to_string(indexView) + "]");
      if (!Fits(entry.SparseValueOffset, elementSize, entry.SparseCount, elementSize, entry.SparseValues->Length))
        values.Fail(std::to_string(entry.SparseCount) + " values do not fit into bufferViews[" +
                    std::to_string(valueView) + "]");
      // Holds the indices only for the check below; Read fetches them again when values are
      // wanted.
      std::string room;
      const char* sparseIndices = BytesAt(*entry.SparseIndices, entry.SparseIndexOffset, entry.SparseCount * indexSize,
                                          room, indices.Place());
      uint32_t previous = 0;
      for (size_t k = 0; k < entry.SparseCount; ++k) {
        uint32_t i = LoadUnsigned(sparseIndices + k * indexSize, indexSize);
        // Indices that rise strictly and stay below Count name each element at most once. The k >
        // 0 test lets the first index be 0. The list 2, 5, 5 fails at entry 2.
        if (i >= info.Count || (k > 0 && i <= previous))
          indices.Fail("index " + std::to_string(i) + " (entry " + std::to_string(k) + ") is " +
                       (i >= info.Count ? "out of range" : "not above the one before it"));
        previous = i;
      }
    }
    // One entry is added per accessor, in document order, so the index a caller passes is the
    // index in the document.
    accessors_.push_back(std::move(entry));
  }
}

// Tests what one use of an accessor needs, on top of the constructor's general checks. An empty
// componentTypes accepts every component type. The index itself is not checked and must be below
// the number of accessors.
void TAccessors::Require(size_t index, const std::vector<std::string>& types, const std::vector<int>& componentTypes,
                         const std::string& use) const {
  const TAccessorInfo& info = accessors_[index].Info;
  if (std::find(types.begin(), types.end(), info.Type) == types.end())
    FailAt(info.Place, use + " needs " + Join(types) + ", not " + info.Type);
  if (!componentTypes.empty() &&
      std::find(componentTypes.begin(), componentTypes.end(), info.ComponentType) == componentTypes.end())
    FailAt(info.Place, use + " cannot be of component type " + std::to_string(info.ComponentType));
}

namespace {

// One component of type `Raw` at `at`, in any alignment (little-endian
// machines only: the file's byte order is theirs).
template <typename Raw>
Raw LoadRaw(const char* at) {
  // Copying through memcpy allows any alignment, which a cast to Raw* would not.
  Raw raw;
  std::memcpy(&raw, at, sizeof raw);
  return raw;
}

// `count` elements of `Components` components `stride` bytes apart, each
// component through `convert`. Tight elements (stride = element size) of
// the type wanted are one copy.
template <typename Raw, size_t Components, typename T, typename Convert>
void ReadElements(const char* base, size_t count, size_t components, size_t stride, T* out, Convert convert) {
  // A count fixed at compile time gives the inner loop a constant length; 0 stands for a count
  // known only at run time.
  const size_t n = Components ? Components : components;
  if constexpr (std::is_same_v<Raw, T>) {
    // The copy skips convert, which is sound only because the converters passed for equal types,
    // float to float and uint32_t to uint32_t, return their argument unchanged.
    if (stride == n * sizeof(Raw)) {
      // (The bytes may already be where they belong: read in place.)
      if (static_cast<const void*>(out) != base) std::memmove(out, base, count * n * sizeof(Raw));
      return;
    }
  }
  for (size_t i = 0; i < count; ++i) {
    const char* element = base + i * stride;
    // Each component is loaded before its output is stored. Read depends on this when source and
    // target overlap.
    for (size_t c = 0; c < n; ++c) out[c] = convert(LoadRaw<Raw>(element + c * sizeof(Raw)));
    out += n;
  }
}

template <typename Raw, typename T, typename Convert>
void ReadElements(const char* base, size_t count, size_t components, size_t stride, T* out, Convert convert) {
  // Scalars and vectors get their own loops, as does MAT2 with its 4 components; MAT3 and MAT4
  // take the general one.
  switch (components) {
    case 1: return ReadElements<Raw, 1>(base, count, components, stride, out, convert);
    case 2: return ReadElements<Raw, 2>(base, count, components, stride, out, convert);
    case 3: return ReadElements<Raw, 3>(base, count, components, stride, out, convert);
    case 4: return ReadElements<Raw, 4>(base, count, components, stride, out, convert);
    default: return ReadElements<Raw, 0>(base, count, components, stride, out, convert);
  }
}

// Components as floats: normalised integers scaled as glTF says (signed
// ones never below -1).
void ReadFloatElements(int type, bool normalized, const char* base, size_t count, size_t components, size_t stride,
                       float* out) {
  // Must give the same values as LoadFloat, which serves sparse values and big-endian machines. A
  // change to the scaling in one belongs in the other too.
  switch (type) {
    case kFloat: return ReadElements<float>(base, count, components, stride, out, [](float f) { return f; });
    case kByte:
      if (normalized)
        return ReadElements<int8_t>(base, count, components, stride, out,
                                    [](int8_t v) { return std::max(static_cast<float>(v) / 127.0f, -1.0f); });
      return ReadElements<int8_t>(base, count, components, stride, out, [](int8_t v) { return static_cast<float>(v); });
    case kUnsignedByte:
      if (normalized)
        return ReadElements<uint8_t>(base, count, components, stride, out,
                                     [](uint8_t v) { return static_cast<float>(v) / 255.0f; });
      return ReadElements<uint8_t>(base, count, components, stride, out,
                                   [](uint8_t v) { return static_cast<float>(v); });
    case kShort:
      if (normalized)
        return ReadElements<int16_t>(base, count, components, stride, out,
                                     [](int16_t v) { return std::max(static_cast<float>(v) / 32767.0f, -1.0f); });
      return ReadElements<int16_t>(base, count, components, stride, out,
                                   [](int16_t v) { return static_cast<float>(v); });
    case kUnsignedShort:
      if (normalized)
        return ReadElements<uint16_t>(base, count, components, stride, out,
                                      [](uint16_t v) { return static_cast<float>(v) / 65535.0f; });
      return ReadElements<uint16_t>(base, count, components, stride, out,
                                    [](uint16_t v) { return static_cast<float>(v); });
    // Only unsigned int is left, as the constructor lets no other type through. A float holds
    // whole numbers exactly up to 16777216, so 16777217 is rounded to that.
    default:
      return ReadElements<uint32_t>(base, count, components, stride, out,
                                    [](uint32_t v) { return static_cast<float>(v); });
  }
}

// Components as unsigned integers of their own width.
void ReadIntegerElements(int type, const char* base, size_t count, size_t components, size_t stride, uint32_t* out) {
  // Chosen by width alone, so signs are not kept: a signed byte of -1 reads as 255, and a float
  // gives its bit pattern. Require can rule such types out beforehand.
  switch (ComponentSize(type)) {
    case 1: return ReadElements<uint8_t>(base, count, components, stride, out, [](uint8_t v) { return uint32_t{v}; });
    case 2:
      return ReadElements<uint16_t>(base, count, components, stride, out, [](uint16_t v) { return uint32_t{v}; });
    default: return ReadElements<uint32_t>(base, count, components, stride, out, [](uint32_t v) { return v; });
  }
}

}  // namespace

// Writes Count * Components values, for which out must have room. The convert function handles
// single components from raw bytes; whole runs on little-endian machines use the typed loops
// instead.
template <typename T, typename Convert>
void TAccessors::Read(size_t index, T* out, Convert convert) const {
  const TEntry& entry = accessors_[index];
  const TAccessorInfo& info = entry.Info;
  const size_t n = info.Count * info.Components;
  const size_t componentSize = ComponentSize(info.ComponentType);
  const size_t elementSize = componentSize * info.Components;
  // The typed loops copy raw values as they lie, which matches the file's byte order only on
  // little-endian machines. Others build each component through convert.
  constexpr bool kLittle = std::endian::native == std::endian::little;
  // `count` elements `stride` apart from `base` on into `to`.
  auto run = [&](const char* base, size_t count, size_t stride, T* to) {
    if constexpr (kLittle) {
      // Whole runs of elements, the component type chosen once.
      if constexpr (std::is_same_v<T, float>)
        ReadFloatElements(info.ComponentType, info.Normalized, base, count, info.Components, stride, to);
      else
        ReadIntegerElements(info.ComponentType, base, count, info.Components, stride, to);
    } else {
      for (size_t i = 0; i < count; ++i) {
        const char* element = base + i * stride;
        for (size_t c = 0; c < info.Components; ++c) *to++ = convert(element + c * componentSize);
      }
    }
  };
  // Zeros are the base on which the sparse values below are laid.
  if (!entry.View) {
    std::fill(out, out + n, T{});
  } else if (entry.View->InMemory()) {
    run(entry.View->Bytes.data() + entry.Offset, info.Count, entry.Stride, out);
  } else if (kLittle && entry.Stride == elementSize) {
    // Packed in the file: its bytes go to the end of `out` and are widened
    // there front to back. No value is wider than the T it becomes, so each
    // is read before anything is written over it.
    const size_t bytes = info.Count * elementSize;
    // Four unsigned shorts going into floats fill 8 of 16 bytes, so tail starts at byte 8. Element
    // 2 is read from bytes 12-13 and then written to 8-11, where the source has already been used.
    // When both types have the same size, tail equals out, and an accessor already of type T needs
    // no further copy.
    char* tail = reinterpret_cast<char*>(out) + n * sizeof(T) - bytes;
    entry.View->CopyOut(entry.Offset, bytes, tail, info.Place);
    run(tail, info.Count, elementSize, out);
  } else {
    // Spread out in the file: a block of elements at a time.
    constexpr size_t kBlockBytes = 64 * 1024;
    // At least one element per block, even when the stride exceeds 64 KiB. A stride of 24 gives
    // 2730 elements per block.
    const size_t perBlock = std::max<size_t>(1, kBlockBytes / entry.Stride);
    std::string block(std::min(info.Count, perBlock) * entry.Stride, '\0');
    for (size_t first = 0; first < info.Count; first += perBlock) {
      const size_t count = std::min(perBlock, info.Count - first);
      // The last element is read without the gap after it, because the view may end there: Fits
      // does not count that gap.
      entry.View->CopyOut(entry.Offset + first * entry.Stride, (count - 1) * entry.Stride + elementSize, block.data(),
                          info.Place);
      run(block.data(), count, entry.Stride, out + first * info.Components);
    }
  }
  // Sparse values come last, since they replace elements that any of the routes above has just
  // written.
  if (entry.SparseCount == 0) return;
  const size_t indexSize = ComponentSize(entry.SparseIndexType);
  std::string indexRoom, valueRoom;
  const char* indices = BytesAt(*entry.SparseIndices, entry.SparseIndexOffset, entry.SparseCount * indexSize,
                                indexRoom, info.Place);
  const char* values =
      BytesAt(*entry.SparseValues, entry.SparseValueOffset, entry.SparseCount * elementSize, valueRoom, info.Place);
  for (size_t k = 0; k < entry.SparseCount; ++k) {
    const uint32_t i = LoadUnsigned(indices + k * indexSize, indexSize);
    const char* element = values + k * elementSize;
    // For a VEC3, index 5 replaces out[15] to out[17]. The values use the accessor's own component
    // type, so they go through the same convert.
    for (size_t c = 0; c < info.Components; ++c)
      out[static_cast<size_t>(i) * info.Components + c] = convert(element + c * componentSize);
  }
}

// The caller provides Count * Components floats and accounts for their memory; only Floats charges
// the budget.
void TAccessors::ReadFloats(size_t index, float* out) const {
  const TAccessorInfo& info = accessors_[index].Info;
  const int type = info.ComponentType;
  const bool normalized = info.Normalized;
  Read<float>(index, out, [type, normalized](const char* at) { return LoadFloat(at, type, normalized); });
}

void TAccessors::ReadIntegers(size_t index, uint32_t* out) const {
  const size_t size = ComponentSize(accessors_[index].Info.ComponentType);
  // Takes the stored width from the accessor, so sparse values are widened with zeros just as the
  // base values are.
  Read<uint32_t>(index, out, [size](const char* at) { return LoadUnsigned(at, size); });
}

std::vector<float> TAccessors::Floats(size_t index) const {
  const TAccessorInfo& info = accessors_[index].Info;
  // Charged before the vector is allocated, so the budget is asked first. The product fits in
  // int64_t, as Count is at most 2147483647 and Components at most 16.
  budget_.ChargeList(static_cast<int64_t>(info.Count * info.Components), sizeof(float), "a glTF accessor's values");
  std::vector<float> out(info.Count * info.Components);
  ReadFloats(index, out.data());
  return out;
}

std::vector<uint32_t> TAccessors::Integers(size_t index) const {
  const TAccessorInfo& info = accessors_[index].Info;
  // Charges four bytes per value even when the file stores one or two, because the result is
  // always uint32_t.
  budget_.ChargeList(static_cast<int64_t>(info.Count * info.Components), sizeof(uint32_t), "a glTF accessor's values");
  std::vector<uint32_t> out(info.Count * info.Components);
  ReadIntegers(index, out.data());
  return out;
}

}  // namespace gltf

}  // namespace ketrel2
