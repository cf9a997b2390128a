// A small streaming JSON writer for the info tool. Objects put each member
// on a line of its own; arrays do so when asked, otherwise they stay on one
// line. Floats print in the shortest form that reads back to the same
// 32-bit value; NaN and the infinities print as null. Strings are 8-bit:
// quotes, backslashes and control characters are escaped, and every byte of
// 0x7F and above is written as \u00XX, the Latin-1 character of that value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TJsonOut {
 public:
  // `indent` levels of two blanks are put in front of every line after the
  // first, so the output can be placed inside an enclosing array.
  explicit TJsonOut(std::string& out, int indent = 0) : out_(out), base_(indent) {}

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

  std::string& out_;
  int base_;
  std::vector<TLevel> levels_;
  bool afterKey_ = false;
};

// The JSON string literal for an 8-bit text, quotes included.
std::string JsonQuote(std::string_view text);
