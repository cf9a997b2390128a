// A small streaming JSON writer for the info tool: the text goes to a file
// (standard output) as it is written, through a buffer of 64 KB, so a model
// of any size needs no copy of its whole text in memory. Objects put each member
// on a line of its own; arrays do so when asked, otherwise they stay on one
// line. Floats print in the shortest form that reads back to the same
// 32-bit value; NaN and the infinities print as null. Strings are 8-bit:
// quotes, backslashes and control characters are escaped, and every byte of
// 0x7F and above is written as \u00XX, the Latin-1 character of that value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace ketrel2 {

class TJsonOut {
 public:
  // `indent` levels of two blanks are put in front of every line after the
  // first, so the output can be placed inside an enclosing array. Whether
  // the writes succeeded is the file's error state (ferror).
  explicit TJsonOut(std::FILE* out, int indent = 0) : file_(out), base_(indent) {}
  ~TJsonOut() { Flush(); }
  TJsonOut(const TJsonOut&) = delete;
  TJsonOut& operator=(const TJsonOut&) = delete;

  // Hands what is buffered to the file.
  void Flush();

  void BeginObject();
  void EndObject();
  void BeginArray(bool multiline = false);
  void EndArray();
  // The next value is the member of this name.
  void Key(std::string_view name);

  void String(std::string_view text);
  void Number(float value);
  void Number(int64_t value);
  void Bool(bool value);
  void Null();

 private:
  struct TLevel {
    char closer;
    bool multiline;
    int count;
  };
  void End();
  void BeforeValue();
  void NewLine(size_t depth);
  // Buffers `text`, handing the buffer to the file once it is full.
  void Put(std::string_view text);
  void Put(char c);

  static constexpr size_t kBuffer = 64 * 1024;
  std::FILE* file_;
  std::string out_;
  int base_;
  std::vector<TLevel> levels_;
  bool afterKey_ = false;
};

// The JSON string literal for an 8-bit text, quotes included.
std::string JsonQuote(std::string_view text);

}  // namespace ketrel2
