// The info tool's JSON writer.
#include "apps/info/json_out.h"

#include <charconv>
#include <cmath>

namespace ketrel2 {

// The size check follows the append, so a text is never split and the buffer can pass kBuffer by
// its length.
void TJsonOut::Put(std::string_view text) {
  out_.append(text);
  if (out_.size() >= kBuffer) Flush();
}

void TJsonOut::Put(char c) {
  out_ += c;
  if (out_.size() >= kBuffer) Flush();
}

void TJsonOut::Flush() {
  if (!out_.empty()) std::fwrite(out_.data(), 1, out_.size(), file_);
  out_.clear();
}

// `depth` counts the open levels: with base_ 1 and depth 2 the line starts with 2 * (1 + 2) = 6
// blanks.
void TJsonOut::NewLine(size_t depth) {
  out_ += '\n';
  out_.append(2 * (static_cast<size_t>(base_) + depth), ' ');
  if (out_.size() >= kBuffer) Flush();
}

void TJsonOut::BeforeValue() {
  // Key has already written the comma and line break and counted the member, so its value adds
  // nothing.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  TLevel& level = levels_.back();
  if (level.count > 0) Put(',');
  if (level.multiline)
    NewLine(levels_.size());
  else if (level.count > 0)
    Put(' ');
  // Counted after the comma test, so the first entry gets no comma; End reads it too, to print an
  // empty level as {} or [].
  ++level.count;
}

void TJsonOut::BeginObject() {
  BeforeValue();
  Put('{');
  // Pushed after BeforeValue, which must work on the enclosing level, not this one.
  levels_.push_back({'}', true, 0});
}

void TJsonOut::BeginArray(bool multiline) {
  BeforeValue();
  Put('[');
  levels_.push_back({']', multiline, 0});
}

void TJsonOut::EndObject() { End(); }
void TJsonOut::EndArray() { End(); }

// Needs an open level, as back() on an empty vector is undefined. The level is popped before
// NewLine, so the closer is indented one step less than the entries.
void TJsonOut::End() {
  TLevel level = levels_.back();
  levels_.pop_back();
  if (level.multiline && level.count > 0) NewLine(levels_.size());
  Put(level.closer);
}

void TJsonOut::Key(std::string_view name) {
  BeforeValue();
  Put(JsonQuote(name));
  Put(": ");
  afterKey_ = true;
}

void TJsonOut::String(std::string_view text) {
  BeforeValue();
  Put(JsonQuote(text));
}

void TJsonOut::Number(float value) {
  BeforeValue();
  if (!std::isfinite(value)) {
    Put("null");
    return;
  }
  char buffer[32];
  // The shortest text that reads back to the same float; its exponent form
  // ("1e+20", "1e-05") is valid JSON as it stands.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  Put(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

void TJsonOut::Number(int64_t value) {
  BeforeValue();
  // The longest int64_t, -9223372036854775808, takes 20 characters.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  Put(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

void TJsonOut::Bool(bool value) {
  BeforeValue();
  Put(value ? "true" : "false");
}

void TJsonOut::Null() {
  BeforeValue();
  Put("null");
}

std::string JsonQuote(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          // Names are 8-bit text: a byte of 0x80 or above stands for the
          // Latin-1 character of the same value.
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace ketrel2
