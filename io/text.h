// Text reading shared by the three text loaders: a stream as a list of
// lines, a line as a list of fields, and the number rules.
//
// Lines end at CR LF, CR or LF; a NUL ends the text; a final line break adds
// no empty line. Fields are separated by runs of blanks (space and control
// characters) and by single commas with optional blanks around them; a field
// that begins with a double quote runs to the matching quote (two quotes
// inside stand for one). Numbers use "." whatever the locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ketrel2/io/load_budget.h"

namespace ketrel2 {

class TStream;

// The whole of a text, split into lines. The lines are views into the text
// that this object keeps; they stay valid while the object lives, also after
// it has been moved.
class TTextLines {
 public:
  TTextLines() = default;
  // With a budget, the list of lines is charged to it as it grows.
  explicit TTextLines(std::string text, TLoadBudget* budget = nullptr);

  // Reads the stream from its current position to its end.
  static TTextLines FromStream(TStream& stream);
  // The same, the text and its lines charged to the load's budget.
  static TTextLines FromStream(TStream& stream, TLoadBudget& budget);

  int Count() const { return static_cast<int>(lines_.size()); }
  // Line `index`; raises "List index out of bounds (%d)" when there is none.
  std::string_view Line(int index) const;
  std::string_view operator[](int index) const { return Line(index); }
  // How many of `count` entries of one line or more each the lines after
  // line `index` can hold. A reader that is told a larger count fails at
  // the first missing line, so it needs to allocate no more than this.
  size_t RoomAfter(int index, int64_t count) const;
  // Whether the last line ends with a line break (true for a text without
  // lines). A file cut short inside a line has none.
  bool LastLineEnded() const { return lastLineEnded_; }

 private:
  struct TSpan {
    size_t Start;
    size_t Length;
  };
  std::string text_;
  std::vector<TSpan> lines_;  // offsets, so that moving text_ breaks nothing
  bool lastLineEnded_ = true;
};

// One line split into fields. Reusing one object for many lines allocates
// nothing once its buffers have grown to the longest line.
class TFields {
 public:
  TFields() = default;
  // The fields point into the line and into this object's buffers, so a
  // copy would point into the original.
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  // The fields refer to `line` (and to this object): the line must outlive
  // them.
  void Split(std::string_view line);
  // Charges the growth of this object's buffers to a load's budget (none:
  // nothing is charged).
  void ChargeTo(TLoadBudget* budget) { budget_ = budget; }
  int Count() const { return static_cast<int>(fields_.size()); }
  // Field `index`; raises "List index out of bounds (%d)" when there is none.
  std::string_view Field(int index) const {
    if (index < 0 || index >= Count()) RaiseMissingField(index);
    return fields_[static_cast<size_t>(index)];
  }
  int32_t Int(int index) const;
  float Float(int index) const;

 private:
  [[noreturn]] static void RaiseMissingField(int index);
  void AddField(const char* start, size_t length) {
    if (budget_) budget_->RoomForOneMore(fields_, "a line's list of fields");
    fields_.emplace_back(start, length);
  }

  std::string_view line_;
  std::vector<std::string_view> fields_;
  std::string unquoted_;  // fields that held doubled quotes, unescaped
  std::string own_;       // a line that lay inside unquoted_, copied before it is rewritten
  TLoadBudget* budget_ = nullptr;
};

// A file whose last line has no line break may have been cut inside it. When
// a loader read that line as data (`lastRead` is its index), this adds
// "line N: the file ends inside this line ..." to `warnings`.
void WarnOfACutLastLine(std::vector<std::string>& warnings, const TTextLines& lines, int lastRead);

// "'%s' is not a valid integer value": leading spaces allowed, an optional
// sign, decimal digits, nothing after them; must fit in 32 bits.
int32_t ParseInt(std::string_view text);
// "'%s' is not a valid floating point value": optional blanks around an
// optional sign, digits with an optional "." part and an optional exponent
// ("1.5", ".5", "5.", "-2e-3"); "." whatever the locale. The nearest float;
// a value too small for a float gives 0, one too large is not valid.
float ParseFloat(std::string_view text);
// Same rules as ParseFloat, in double precision.
double ParseDouble(std::string_view text);
// Nearest integer, halves to even; "Range check error" outside 32 bits.
int32_t RoundHalfEven(double value);
// A count read from a file: negative raises "Range check error".
int32_t CheckCount(int32_t count);
// The text with every double quote removed.
std::string RemoveQuotes(std::string_view text);
// The text with every occurrence of `keyword` removed.
std::string RemoveAll(std::string_view text, std::string_view keyword);

}  // namespace ketrel2
