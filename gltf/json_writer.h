// A small JSON writer for the glTF document: objects, arrays, strings,
// numbers and booleans appended to one string in order, with the commas and
// colons put in for the caller. Written here rather than taken from a JSON
// library because the document is output only and two things matter that
// general libraries do not give: 32-bit floats printed in the shortest form
// that reads back to the same float, and floats printed as the exact double
// they equal (the validator compares accessor bounds with the buffer's
// values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ketrel2 {

namespace gltf {

class TJsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The key of the next value inside an object.
  void Key(std::string_view key);

  // Text that the caller holds as UTF-8 (keys, mime types, URIs).
  void String(std::string_view text);
  // An 8-bit name from a model file: kept when it is valid UTF-8, otherwise
  // read as Latin-1 (each byte the character of that value).
  void Name(std::string_view bytes);
  void Int(int64_t value);
  // Shortest form that reads back to the same float; non-finite values
  // print as 0 (JSON has no form for them; callers replace them first).
  void Float(float value);
  // The float's exact value, printed as the shortest double that equals it.
  void ExactFloat(float value);
  void Bool(bool value);

  // Shorthands for "key": value.
  void Member(std::string_view key, std::string_view text) { Key(key), String(text); }
  void MemberInt(std::string_view key, int64_t value) { Key(key), Int(value); }
  void MemberFloat(std::string_view key, float value) { Key(key), Float(value); }
  void MemberBool(std::string_view key, bool value) { Key(key), Bool(value); }
  void MemberFloats(std::string_view key, const float* values, size_t count);

  const std::string& Text() const { return text_; }
  std::string& Text() { return text_; }

 private:
  void BeforeValue();
  void Quoted(std::string_view utf8);

  std::string text_;
  // One entry per open object or array: whether it already holds a value.
  std::vector<bool> hasValue_;
  bool afterKey_ = false;
};

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

}  // namespace gltf

}  // namespace ketrel2
