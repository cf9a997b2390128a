// Hand-written glTF documents.
#include "gltf_document.h"

#include <cstring>

namespace ketrel2 {

namespace {

// Appends the low byte first whatever the machine's byte order: 2 becomes 02 00 00 00.
void Word(std::string& out, uint32_t value) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(value >> (8 * k) & 0xFF));
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out;
}

}  // namespace

// Copies the floats as they lie in memory, which matches glTF's little-endian layout on a
// little-endian machine.
std::string FloatBytes(const std::vector<float>& values) {
  std::string bytes(values.size() * 4, '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// Padding goes in before the new bytes and belongs to no view: after a 6-byte view at 0, the next
// starts at 8. Binary itself may therefore end unaligned.
int TGltfDocument::View(const std::string& bytes, int stride) {
  while (Binary.size() % 4) Binary.push_back('\0');
  std::string view = "{\"buffer\":0,\"byteOffset\":" + std::to_string(Binary.size()) +
                     ",\"byteLength\":" + std::to_string(bytes.size());
  // Without a byteStride the elements are tightly packed.
  if (stride) view += ",\"byteStride\":" + std::to_string(stride);
  Views.push_back(view + "}");
  Binary += bytes;
  return static_cast<int>(Views.size() - 1);
}

// `count` is in elements, not bytes or single values. `extra` is pasted right after the type, so
// it must bring its own leading comma. Nothing checks that the view exists or is large enough.
int TGltfDocument::Accessor(int view, int componentType, size_t count, const char* type, const std::string& extra) {
  Accessors.push_back("{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" + std::to_string(componentType) +
                      ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"" + extra + "}");
  return static_cast<int>(Accessors.size() - 1);
}

static size_t Components(const char* type) {
  std::string t = type;
  return t == "SCALAR" ? 1 : t == "VEC2" ? 2 : t == "VEC3" ? 3 : t == "VEC4" ? 4 : t == "MAT4" ? 16 : 1;
}

// Six floats as VEC3 make a 24-byte view and a count of 2. The division drops an incomplete last
// element from the count, though its bytes stay in the view.
int TGltfDocument::Floats(const std::vector<float>& values, const char* type) {
  return Accessor(View(FloatBytes(values)), 5126, values.size() / Components(type), type);
}

int TGltfDocument::Shorts(const std::vector<uint16_t>& values, const char* type) {
  std::string bytes(values.size() * 2, '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return Accessor(View(bytes), 5123, values.size() / Components(type), type);
}

int TGltfDocument::Ints(const std::vector<uint32_t>& values, const char* type) {
  std::string bytes(values.size() * 4, '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return Accessor(View(bytes), 5125, values.size() / Components(type), type);
}

std::string TGltfDocument::Json(const std::string& members, const std::string& bufferUri) const {
  std::string json = "{\"asset\":{\"version\":\"2.0\"}";
  if (!Binary.empty()) {
    // This is the unpadded size. A GLB binary chunk may be up to 3 bytes longer than the buffer it
    // holds.
    json += ",\"buffers\":[{\"byteLength\":" + std::to_string(Binary.size());
    if (!bufferUri.empty()) json += ",\"uri\":\"" + bufferUri + "\"";
    json += "}]";
  }
  // Empty sections are left out, since glTF does not allow empty arrays here.
  if (!Views.empty()) json += ",\"bufferViews\":[" + Join(Views) + "]";
  if (!Accessors.empty()) json += ",\"accessors\":[" + Join(Accessors) + "]";
  if (!members.empty()) json += "," + members;
  return json + "}";
}

std::string GlbFile(const std::string& json, const std::string& binary, bool withBinary) {
  std::string text = json;
  while (text.size() % 4) text.push_back(' ');
  std::string bin = binary;
  while (bin.size() % 4) bin.push_back('\0');
  std::string out;
  Word(out, 0x46546C67);
  Word(out, 2);
  // The total covers the 12-byte header, 8 bytes before each chunk, and the padded contents. JSON
  // of 30 bytes and binary of 6 give 12 + 8 + 32 + 8 + 8 = 68. JSON is padded with spaces so that
  // it still parses.
  Word(out, static_cast<uint32_t>(12 + 8 + text.size() + (withBinary ? 8 + bin.size() : 0)));
  Word(out, static_cast<uint32_t>(text.size()));
  Word(out, 0x4E4F534A);
  out += text;
  if (withBinary) {
    Word(out, static_cast<uint32_t>(bin.size()));
    Word(out, 0x004E4942);
    out += bin;
  }
  return out;
}

std::string TGltfDocument::Glb(const std::string& members) const { return GlbFile(Json(members), Binary, !Binary.empty()); }

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts stop bytes above 127 from being sign-extended over their neighbours.
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                 static_cast<uint8_t>(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out.push_back(kDigits[v >> (6 * k) & 63]);
  }
  // One byte left over gives two digits and "==", two give three digits and "=". The single byte
  // 0x4D becomes "TQ==".
  if (i + 1 == bytes.size()) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    out += {kDigits[v >> 18 & 63], kDigits[v >> 12 & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += {kDigits[v >> 18 & 63], kDigits[v >> 12 & 63], kDigits[v >> 6 & 63], '='};
  }
  return out;
}

std::string TGltfDocument::Embedded(const std::string& members) const {
  return Json(members, "data:application/octet-stream;base64," + Base64(Binary));
}

}  // namespace ketrel2
