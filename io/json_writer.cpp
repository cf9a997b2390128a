// The JSON writer: separators, layout, escaping and the float forms.
#include "ketrel2/io/json_writer.h"

#include <charconv>
#include <cmath>

namespace ketrel2 {

// Builds JSON text token by token in one string, which goes to a file in blocks when there is one.
// Each value or key first passes through BeforeValue, which consults the innermost open level to
// place the comma and line break, then appends its own text. A key leaves a flag behind so that
// its value gets no separator. Calls must nest properly: a key before each value in an object, and
// one End for each Begin.
void TJsonWriter::Written() {
  if (file_ != nullptr && text_.size() >= kBuffer) Flush();
}

void TJsonWriter::Flush() {
  if (file_ == nullptr || text_.empty()) return;
  std::fwrite(text_.data(), 1, text_.size(), file_);
  text_.clear();
}

void TJsonWriter::NewLine(size_t depth) {
  text_ += '\n';
  text_.append(2 * (static_cast<size_t>(style_.BaseIndent) + depth), ' ');
}

void TJsonWriter::BeforeValue() {
  // The comma and line break already went in front of the key, so the value follows its colon
  // directly.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // A value outside any object or array needs no separator.
  if (levels_.empty()) return;
  TLevel& level = levels_.back();
  if (level.hasValue) text_ += ',';
  // The depth counts the open level itself: with BaseIndent 0, members of the outermost object get
  // two blanks, those of an object inside it four.
  if (level.multiline)
    NewLine(levels_.size());
  else if (level.hasValue && style_.Indented)
    text_ += ' ';
  level.hasValue = true;
}

void TJsonWriter::BeginObject() {
  BeforeValue();
  text_ += '{';
  levels_.push_back({style_.Indented, false});
}

void TJsonWriter::EndObject() { End('}'); }

void TJsonWriter::BeginArray(bool multiline) {
  BeforeValue();
  text_ += '[';
  levels_.push_back({multiline && style_.Indented, false});
}

void TJsonWriter::EndArray() { End(']'); }

void TJsonWriter::End(char closer) {
  // Needs an open level, since back() on an empty vector is undefined.
  const TLevel level = levels_.back();
  levels_.pop_back();
  // The level is already popped, so the closer lines up with the line that opened it. An empty
  // object or array skips the break and prints as {} or [].
  if (level.multiline && level.hasValue) NewLine(levels_.size());
  text_ += closer;
  Written();
}

void TJsonWriter::Key(std::string_view key) {
  BeforeValue();
  Quoted(key, false);
  text_ += style_.Indented ? ": " : ":";
  afterKey_ = true;
}

void TJsonWriter::Quoted(std::string_view text, bool escapeHighBytes) {
  static const char kHex[] = "0123456789abcdef";
  text_ += '"';
  for (char c : text) {
    // Unsigned, because a plain char may be negative and would then index kHex out of range and
    // pass the below-0x20 test.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': text_ += "\\\""; break;
      case '\\': text_ += "\\\\"; break;
      case '\b': text_ += "\\b"; break;
      case '\f': text_ += "\\f"; break;
      case '\n': text_ += "\\n"; break;
      case '\r': text_ += "\\r"; break;
      case '\t': text_ += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F || (escapeHighBytes && byte > 0x7F)) {
          text_ += "\\u00";
          text_ += kHex[byte >> 4];
          text_ += kHex[byte & 15];
        } else {
          text_ += c;
        }
    }
  }
  text_ += '"';
  Written();
}

void TJsonWriter::String(std::string_view text) {
  BeforeValue();
  Quoted(text, false);
}

void TJsonWriter::Name(std::string_view bytes) {
  BeforeValue();
  if (style_.Names == TJsonNames::AsciiEscaped) {
    Quoted(bytes, true);
    return;
  }
  if (IsValidUtf8(bytes)) {
    Quoted(bytes, false);
    return;
  }
  std::string utf8;
  // Each byte grows to two at most, so this reservation is always enough.
  utf8.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      // Latin-1 values equal their code points, so two UTF-8 bytes suffice: 0xE9 gives 0xC3 (0xC0
      // | 3) and 0xA9 (0x80 | 0x29).
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  Quoted(utf8, false);
}

void TJsonWriter::Int(int64_t value) {
  BeforeValue();
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text_.append(buffer, result.ptr);
  Written();
}

void TJsonWriter::Float(float value) {
  if (!std::isfinite(value)) value = 0.0f;
  // -0 compares equal to 0, so the assignment drops the sign.
  if (value == 0.0f) value = 0.0f;  // no "-0"
  FloatOrNull(value);
}

void TJsonWriter::FloatOrNull(float value) {
  BeforeValue();
  if (!std::isfinite(value)) {
    text_ += "null";
    Written();
    return;
  }
  char buffer[32];
  // The shortest text that reads back to the same float; its exponent form
  // ("1e+20", "1e-05") is valid JSON as it stands.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text_.append(buffer, result.ptr);
  Written();
}

void TJsonWriter::ExactFloat(float value) {
  BeforeValue();
  if (!std::isfinite(value)) value = 0.0f;
  if (value == 0.0f) value = 0.0f;
  char buffer[40];
  // Widening to double loses nothing, but the shortest text then has to identify the double: 0.1f
  // prints as 0.10000000149011612, where Float gives 0.1.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value));
  text_.append(buffer, result.ptr);
  Written();
}

void TJsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  Written();
}

void TJsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  Written();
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
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    uint32_t code;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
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
    // Checked before the continuation bytes are read, so a sequence cut off at the end is refused
    // without reading past it.
    if (i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0 (overlong), ED A0 80 to
    // the surrogate 0xD800, F4 90 80 80 to 0x110000, beyond the last code point.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

}  // namespace ketrel2
