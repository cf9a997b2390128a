// Accessors of every layout read as the plain route reads them: each
// component type, normalised or not, tight and strided, at an offset, with
// and without sparse substitutions, as floats and as integers, from bytes
// in memory and from a stream read in place, compared bit for bit with a
// reading done here one component at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/gltf_document.h"
#include "ketrel2/gltf_reader/accessor_reader.h"
#include "ketrel2/gltf_reader/buffer_data.h"
#include "ketrel2/gltf_reader/json_value.h"
#include "ketrel2/io/load_budget.h"
#include "ketrel2/io/stream.h"

namespace ketrel2 {
namespace {

// The componentType numbers of glTF, which are also GL's. Signed 32-bit integers are not among
// them.
constexpr int kByte = 5120, kUnsignedByte = 5121, kShort = 5122, kUnsignedShort = 5123, kUnsignedInt = 5125,
              kFloat = 5126;

size_t SizeOf(int type) {
  return type == kByte || type == kUnsignedByte ? 1 : type == kShort || type == kUnsignedShort ? 2 : 4;
}

// Any name not listed counts as 16 components, which is right for MAT4 only.
size_t ComponentsOf(const std::string& type) {
  return type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : type == "VEC4" || type == "MAT2" ? 4
         : type == "MAT3" ? 9 : 16;
}

// Reads size bytes (at most 4) as little-endian, the byte order of glTF buffers, without sign
// extension: 34 12 gives 0x1234, and a signed byte of -1 gives 255.
uint32_t Unsigned(const std::string& bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t k = 0; k < size; ++k) value |= uint32_t{static_cast<unsigned char>(bytes[at + k])} << (8 * k);
  return value;
}

// One component the way glTF defines it.
float ComponentAsFloat(const std::string& bytes, size_t at, int type, bool normalized) {
  const uint32_t raw = Unsigned(bytes, at, SizeOf(type));
  switch (type) {
    case kFloat: {
      float f;
      // Copies the bits instead of converting the number, as the test compares bit patterns.
      std::memcpy(&f, &raw, 4);
      return f;
    }
    case kByte: {
      // The narrowing cast brings the sign back: raw 0xFF becomes -1.
      const float v = static_cast<int8_t>(raw);
      // The signed range has one more negative value than positive ones: -128 / 127 is about
      // -1.008, so it is clamped to -1. The 16-bit case does the same for -32768.
      return normalized ? std::max(v / 127.0f, -1.0f) : v;
    }
    case kShort: {
      const float v = static_cast<int16_t>(raw);
      return normalized ? std::max(v / 32767.0f, -1.0f) : v;
    }
    case kUnsignedByte: return normalized ? static_cast<float>(raw) / 255.0f : static_cast<float>(raw);
    case kUnsignedShort: return normalized ? static_cast<float>(raw) / 65535.0f : static_cast<float>(raw);
    default: return static_cast<float>(raw);
  }
}

struct TLayout {
  int ComponentType;
  const char* Type;
  bool Normalized;
  size_t Padding;    // bytes after each element; with any, the view has a byteStride
  size_t Offset;     // the accessor's byteOffset
  size_t Sparse;     // substitutions (0: none)
  int SparseIndexType;
};

std::string Describe(const TLayout& l) {
  return std::to_string(l.ComponentType) + " " + l.Type + (l.Normalized ? " normalized" : "") + " padding " +
         std::to_string(l.Padding) + " offset " + std::to_string(l.Offset) + " sparse " + std::to_string(l.Sparse) +
         "/" + std::to_string(l.SparseIndexType);
}

// The accessor's document and the values expected of it.
struct TCase {
  TGltfDocument Doc;
  int Accessor = 0;
  std::vector<float> Floats;
  // The raw bits of the same components, zero-extended, whatever the component type or
  // normalisation. Both lists run element by element, components together.
  std::vector<uint32_t> Integers;
};

// Fills c with a document of random bytes and works out the expected values from those same bytes.
// Count must be at least 1, since count - 1 is unsigned.
void Build(const TLayout& l, size_t count, std::mt19937& random, TCase& c) {
  const size_t size = SizeOf(l.ComponentType), components = ComponentsOf(l.Type);
  const size_t element = size * components;
  size_t stride = element;
  // glTF wants a byteStride that is a multiple of 4, so the padding is rounded up: a float VEC3
  // with padding 1 gets (12 + 1 + 3) / 4 * 4 = 16.
  if (l.Padding) stride = (element + l.Padding + 3) / 4 * 4;
  // The last element has no padding after it. A reader that demands count * stride bytes would
  // wrongly refuse this view.
  std::string bytes(l.Offset + (count - 1) * stride + element, '\0');
  // Random bits make some floats NaN or infinite, which must come through unchanged as well.
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  const int view = c.Doc.View(bytes, l.Padding ? static_cast<int>(stride) : 0);
  std::string extra;
  if (l.Normalized) extra += ",\"normalized\":true";
  if (l.Offset) extra += ",\"byteOffset\":" + std::to_string(l.Offset);

  c.Floats.clear();
  c.Integers.clear();
  for (size_t i = 0; i < count; ++i)
    for (size_t k = 0; k < components; ++k) {
      const size_t at = l.Offset + i * stride + k * size;
      c.Floats.push_back(ComponentAsFloat(bytes, at, l.ComponentType, l.Normalized));
      c.Integers.push_back(Unsigned(bytes, at, size));
    }

  if (l.Sparse) {
    // Ascending element numbers spread over the accessor, the last element
    // among them; their values packed in a view of their own.
    std::vector<uint32_t> which;
    // Strictly ascending as glTF requires, as long as Sparse is not above count. With 37 elements
    // and 5 substitutions: 7, 14, 21, 28, 36.
    for (size_t k = 0; k < l.Sparse; ++k) which.push_back(static_cast<uint32_t>((k + 1) * (count - 1) / l.Sparse));
    const size_t indexSize = SizeOf(l.SparseIndexType);
    std::string indexBytes, valueBytes(l.Sparse * element, '\0');
    for (uint32_t w : which)
      for (size_t k = 0; k < indexSize; ++k) indexBytes.push_back(static_cast<char>(w >> (8 * k) & 0xFF));
    for (char& b : valueBytes) b = static_cast<char>(random() & 0xFF);
    const int indexView = c.Doc.View(indexBytes), valueView = c.Doc.View(valueBytes);
    extra += ",\"sparse\":{\"count\":" + std::to_string(l.Sparse) + ",\"indices\":{\"bufferView\":" +
             std::to_string(indexView) + ",\"componentType\":" + std::to_string(l.SparseIndexType) +
             "},\"values\":{\"bufferView\":" + std::to_string(valueView) + "}}";
    // Substitutions replace what the base view gave. Their values are packed by element size even
    // when the base is strided, so no stride enters the position here.
    for (size_t s = 0; s < which.size(); ++s)
      for (size_t k = 0; k < components; ++k) {
        const size_t at = s * element + k * size;
        c.Floats[which[s] * components + k] = ComponentAsFloat(valueBytes, at, l.ComponentType, l.Normalized);
        c.Integers[which[s] * components + k] = Unsigned(valueBytes, at, size);
      }
  }
  c.Accessor = c.Doc.Accessor(view, l.ComponentType, count, l.Type, extra);
}

// Ten pairs of type and normalisation, five shapes and four layouts each make 200, and the three
// added at the end bring it to 203.
std::vector<TLayout> Layouts() {
  std::vector<TLayout> layouts;
  const int types[] = {kByte, kUnsignedByte, kShort, kUnsignedShort, kUnsignedInt, kFloat};
  const char* shapes[] = {"SCALAR", "VEC2", "VEC3", "VEC4", "MAT4"};
  for (int type : types)
    for (const char* shape : shapes)
      for (bool normalized : {false, true}) {
        // glTF allows normalized only on 8-bit and 16-bit integers.
        if (normalized && (type == kFloat || type == kUnsignedInt)) continue;
        // Only padding 1 comes with an offset, of three components, so it stays a multiple of the
        // component size: 6 for shorts, 12 for floats.
        for (size_t padding : {size_t{0}, size_t{1}, size_t{8}})
          layouts.push_back({type, shape, normalized, padding, padding == 1 ? SizeOf(type) * 3 : 0, 0, 0});
        layouts.push_back({type, shape, normalized, 4, 0, 5, kUnsignedShort});
      }
  // The layouts above are sparse only over a strided view with 16-bit indices. These add tight
  // views, the other two index widths and sparse accessors at an offset.
  layouts.push_back({kFloat, "VEC3", false, 0, 0, 3, kUnsignedByte});
  layouts.push_back({kFloat, "VEC2", false, 0, 8, 7, kUnsignedInt});
  layouts.push_back({kUnsignedShort, "SCALAR", false, 0, 2, 4, kUnsignedInt});
  return layouts;
}

TEST(GltfAccessorLayout, EveryLayoutReadsAsComponentByComponent) {
  // A fixed seed gives the same bytes in every run, so a failure can be repeated. Adding or
  // reordering layouts changes the bytes of those after them.
  std::mt19937 random(2027);
  const std::vector<TLayout> layouts = Layouts();
  // Guards against a shortened list letting the loops pass with little checked.
  ASSERT_GT(layouts.size(), 150u);
  for (const TLayout& layout : layouts) {
    // 5000 elements: more than one block of a strided accessor read in place.
    for (size_t count : {size_t{1}, size_t{37}, size_t{5000}}) {
      // Count 1 therefore runs only the layouts without substitutions.
      if (layout.Sparse > count || (count == 5000 && layout.Padding == 0 && layout.Sparse == 0)) continue;
      // 256 elements are numbered up to 255, the most a byte holds.
      if (layout.SparseIndexType == kUnsignedByte && count > 256) continue;  // its indices would not fit
      for (bool inPlace : {false, true}) {
        SCOPED_TRACE(Describe(layout) + " count " + std::to_string(count) + (inPlace ? " in place" : " in memory"));
        // Built anew for each route. The generator has moved on, so the two routes read different
        // bytes, each checked against its own expected values.
        TCase c;
        Build(layout, count, random, c);
        const std::string json = c.Doc.Json("");
        TLoadBudget budget;
        const gltf::TJsonDocument document(json, budget);
        const TMemoryStream file(c.Doc.Binary);
        // In place, the bytes are left empty and the stream is given with its start and length. In
        // memory, the stream is null.
        const gltf::TStoredBytes binary = inPlace ? gltf::TStoredBytes{{}, &file, 0, c.Doc.Binary.size()}
                                                  : gltf::TStoredBytes{c.Doc.Binary, nullptr, 0, c.Doc.Binary.size()};
        const gltf::TBufferData data(document.Root(), binary, true, "", budget);
        const gltf::TAccessors accessors(document.Root(), data, budget);
        const auto a = static_cast<size_t>(c.Accessor);

        const std::vector<float> floats = accessors.Floats(a);
        ASSERT_EQ(floats.size(), c.Floats.size());
        // Compared as bytes because == would fail on equal NaNs and let -0 pass for 0.
        EXPECT_EQ(std::memcmp(floats.data(), c.Floats.data(), floats.size() * sizeof(float)), 0);
        // One float more than needed, set to 7, shows whether ReadFloats writes beyond the
        // accessor's count.
        std::vector<float> into(floats.size() + 1, 7.0f);
        accessors.ReadFloats(a, into.data());
        EXPECT_EQ(std::memcmp(into.data(), c.Floats.data(), floats.size() * sizeof(float)), 0);
        EXPECT_EQ(into.back(), 7.0f) << "read past the accessor's values";

        // Signed, normalised and float accessors too must give raw bits here: a float 1.0 reads as
        // 0x3F800000.
        EXPECT_EQ(accessors.Integers(a), c.Integers);
      }
    }
  }
}

}  // namespace
}  // namespace ketrel2
