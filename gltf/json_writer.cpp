// The JSON writer: separators, escaping and the two float forms.
#include "ketrel2/gltf/json_writer.h"

#include <charconv>
#include <cmath>

namespace ketrel2 {

namespace gltf {

// Runs before each key and value and decides on the comma. A value right after its key needs none,
// as the key has already settled it. For {"a":1,"b":2}, the first key marks the object as filled,
// 1 clears afterKey_, and the second key adds the comma. At top level the stack is empty and
// nothing is added.
void TJsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasValue_.empty()) {
    if (hasValue_.back()) text_ += ',';
    hasValue_.back() = true;
  }
}

void TJsonWriter::BeginObject() {
  BeforeValue();
  text_ += '{';
  hasValue_.push_back(false);
}

// Must match an open BeginObject, as the stack may not be popped when empty. The enclosing level
// was already marked as filled when the object began.
void TJsonWriter::EndObject() {
  text_ += '}';
  hasValue_.pop_back();
}

void TJsonWriter::BeginArray() {
  BeforeValue();
  text_ += '[';
  hasValue_.push_back(false);
}

void TJsonWriter::EndArray() {
  text_ += ']';
  hasValue_.pop_back();
}

void TJsonWriter::Key(std::string_view key) {
  BeforeValue();
  Quoted(key);
  text_ += ':';
  afterKey_ = true;
}

// Adds no comma and does not check the encoding: bytes from 0x80 up pass through unchanged, so the
// caller must hand in valid UTF-8.
void TJsonWriter::Quoted(std::string_view utf8) {
  static const char kHex[] = "0123456789abcdef";
  text_ += '"';
  for (char c : utf8) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': text_ += "\\\""; break;
      case '\\': text_ += "\\\\"; break;
      case '\n': text_ += "\\n"; break;
      case '\r': text_ += "\\r"; break;
      case '\t': text_ += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          text_ += "\\u00";
          text_ += kHex[u >> 4];
          text_ += kHex[u & 15];
        } else {
          text_ += c;
        }
    }
  }
  text_ += '"';
}

void TJsonWriter::String(std::string_view text) {
  BeforeValue();
  Quoted(text);
}

void TJsonWriter::Name(std::string_view bytes) {
  BeforeValue();
  if (IsValidUtf8(bytes)) {
    Quoted(bytes);
    return;
  }
  // One bad sequence makes the whole name Latin-1, not just that byte. Each byte from 0x80 up
  // becomes two, so 0xE9 turns into C3 A9, and the doubled reserve covers the worst case.
  std::string utf8;
  utf8.reserve(bytes.size() * 2);
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (u >> 6));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  Quoted(utf8);
}

void TJsonWriter::Int(int64_t value) {
  BeforeValue();
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text_.append(buffer, result.ptr);
}

void TJsonWriter::Float(float value) {
  BeforeValue();
  if (!std::isfinite(value)) value = 0.0f;
  if (value == 0.0f) value = 0.0f;  // no "-0"
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text_.append(buffer, result.ptr);
}

void TJsonWriter::ExactFloat(float value) {
  BeforeValue();
  if (!std::isfinite(value)) value = 0.0f;
  if (value == 0.0f) value = 0.0f;
  char buffer[40];
  // Widening to double picks the longer form: 0.1f prints as 0.10000000149011612 here, but as 0.1
  // in Float.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value));
  text_.append(buffer, result.ptr);
}

void TJsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
}

void TJsonWriter::MemberFloats(std::string_view key, const float* values, size_t count) {
  Key(key);
  BeginArray();
  for (size_t i = 0; i < count; ++i) Float(values[i]);
  EndArray();
}

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    uint32_t code;
    // C0 and C1 could only start overlong forms, so leads begin at C2 and two-byte codes need no
    // check later.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Three examples: E0 80 80 is overlong, ED A0 80 gives the surrogate D800, and F4 90 80 80
    // gives 0x110000, past the last code point.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

}  // namespace gltf

}  // namespace ketrel2
