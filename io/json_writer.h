// The one JSON writer of the system, for the glTF document and for the info
// tool: objects, arrays, strings, numbers, booleans and null written in
// order, with the commas and colons put in for the caller. The text goes
// into a string (Text()) or, streaming, into a file through a 64 KB buffer,
// so that a document of any size needs no copy of its whole text.
//
// Written here rather than taken from a JSON library because the output is
// all that is needed and two things matter that general libraries do not
// give: 32-bit floats printed in the shortest form that reads back to the
// same float, and floats printed as the exact double they equal (the glTF
// validator compares accessor bounds with the buffer's values).
//
// Each caller chooses its layout (compact, or indented with each member of
// an object on a line of its own) and how 8-bit names from model files are
// written (TJsonNames).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace ketrel2 {

enum class TJsonNames {
  // A name that is valid UTF-8 is kept; any other is read as Latin-1 and
  // written as the UTF-8 of those characters (glTF).
  Utf8OrLatin1,
  // Every byte of 0x7F and above is written as \u00XX, the Latin-1
  // character of that value: the output is ASCII (the info tool).
  AsciiEscaped,
};

struct TJsonStyle {
  // Objects put each member on a line of its own (and arrays do so when
  // asked), ": " after keys; otherwise nothing between the tokens.
  bool Indented = false;
  // Levels of two blanks put in front of every line after the first, so
  // that the text can sit inside an enclosing array.
  int BaseIndent = 0;
  TJsonNames Names = TJsonNames::Utf8OrLatin1;
};

class TJsonWriter {
 public:
  // Into Text().
  explicit TJsonWriter(TJsonStyle style = {}) : style_(style) {}
  // Into `out` as the text grows; whether the writes succeeded is the
  // file's error state (ferror).
  TJsonWriter(std::FILE* out, TJsonStyle style) : file_(out), style_(style) {}
  ~TJsonWriter() { Flush(); }
  TJsonWriter(const TJsonWriter&) = delete;
  TJsonWriter& operator=(const TJsonWriter&) = delete;

  void BeginObject();
  void EndObject();
  // `multiline`: one value per line (indented layout only).
  void BeginArray(bool multiline = false);
  void EndArray();
  // The key of the next value inside an object.
  void Key(std::string_view key);
  // Text that the caller holds as UTF-8 (keys, mime types, URIs).
  void String(std::string_view text);
  // An 8-bit name from a model file, written as the style's TJsonNames says.
  void Name(std::string_view bytes);
  void Int(int64_t value);
  // Shortest form that reads back to the same float; non-finite values
  // print as 0 and -0 as 0 (glTF has no form for them; callers replace
  // them first).
  void Float(float value);
  // Shortest form that reads back to the same float, -0 included; NaN and
  // the infinities print as null.
  void FloatOrNull(float value);
  // The float's exact value, printed as the shortest double that equals it.
  void ExactFloat(float value);
  void Bool(bool value);
  void Null();

  // Shorthands for "key": value.
  void Member(std::string_view key, std::string_view text) { Key(key), String(text); }
  void MemberInt(std::string_view key, int64_t value) { Key(key), Int(value); }
  void MemberFloat(std::string_view key, float value) { Key(key), Float(value); }
  void MemberBool(std::string_view key, bool value) { Key(key), Bool(value); }
  void MemberFloats(std::string_view key, const float* values, size_t count);

  // What has been written (all of it when writing into a string; what is
  // not yet handed to the file otherwise).
  const std::string& Text() const { return text_; }
  std::string& Text() { return text_; }
  // Hands what is buffered to the file (nothing without one).
  void Flush();

 private:
  struct TLevel {
    bool multiline;
    bool hasValue;
  };
  void BeforeValue();
  void End(char closer);
  void NewLine(size_t depth);
  void Quoted(std::string_view text, bool escapeHighBytes);
  void Written();

  static constexpr size_t kBuffer = 64 * 1024;
  std::FILE* file_ = nullptr;
  TJsonStyle style_;
  std::string text_;
  // One entry per open object or array.
  std::vector<TLevel> levels_;
  bool afterKey_ = false;
};

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

}  // namespace ketrel2
