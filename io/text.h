// Text reading shared by the three text loaders: a stream as a list of
// lines, a line as a list of fields, and the number rules.
//
// Lines end at CR LF, CR or LF; a NUL ends the text; a final line break adds
// no empty line. Fields are separated by runs of blanks (space and control
// characters) and by single commas with optional blanks around them; a field
// that begins with a double quote runs to the matching quote (two quotes
// inside stand for one). Numbers use "." whatever the locale.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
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
  // Whether the last line ends with a line break (true for a text without
  // lines). A file cut short inside a line has none.
  bool LastLineEnded() const { return lastLineEnded_; }

 private:
  struct TSpan {
    size_t Start;
    size_t Length;
  };
  // Fills the list of lines over the text held.
  void SplitLines(TLoadBudget* budget);
  const char* Data() const { return bytes_ ? bytes_.get() : text_.data(); }

  std::string text_;
  // A text read from a stream lies here instead: it is read straight into
  // memory that nothing writes first.
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  std::vector<TSpan> lines_;  // offsets, so that moving text_ breaks nothing
  bool lastLineEnded_ = true;
};

// A stream read line by line through a window of its bytes, by the same
// rules as TTextLines (CR LF, CR or LF end a line, a NUL ends the text, a
// final line break adds no empty line), for loaders that take the lines in
// order and need no copy of the whole text. The window is charged to the
// load's budget and every byte read counts as read, except on a second
// reading of bytes that an earlier reader of the same load has counted.
class TLineReader {
 public:
  static constexpr size_t kWindow = 256 * 1024;
  enum class TCount { Read, AlreadyCounted };
  // `window`: the bytes read at a time (more for a longer line).
  TLineReader(TStream& stream, TLoadBudget& budget, size_t window = kWindow, TCount count = TCount::Read);
  TLineReader(TStream& stream, TLoadBudget& budget, TCount count) : TLineReader(stream, budget, kWindow, count) {}
  TLineReader(const TLineReader&) = delete;
  TLineReader& operator=(const TLineReader&) = delete;

  // The next line, valid until the next call; false after the last one.
  bool Next(std::string_view& line);
  // Whether the line that Next gave last is the text's last line, and
  // whether a line break ends it (a file cut short inside a line has none).
  bool AtLast() const { return atLast_; }
  bool LastLineEnded() const { return lastEnded_; }
  // The bytes from where reading began to the end of the stream.
  int64_t Size() const { return size_; }
  // How many of `count` entries the lines after the last one given can
  // hold, when an entry takes at least `entryBytes` bytes with its line
  // breaks (the text's last line may lack its break). A reader that is told
  // a larger count runs out of lines, or meets a line too short to be an
  // entry, before it has filled this many.
  size_t RoomAfter(int64_t count, int64_t entryBytes) const {
    const int64_t given = taken_ - static_cast<int64_t>(fill_ - begin_);
    const int64_t left = std::max<int64_t>(0, size_ - given);
    return static_cast<size_t>(std::clamp<int64_t>(count, 0, (left + 1) / std::max<int64_t>(1, entryBytes)));
  }
  // The bytes of the stream not read yet that will count as read once they
  // are: what a charge made now for a list that the rest of the text fills
  // may count as coming (TLoadBudget::Charge).
  int64_t Coming() const { return count_ == TCount::Read ? std::max<int64_t>(0, size_ - taken_) : 0; }

 private:
  // Moves the unread bytes to the front (growing the window when they fill
  // it) and reads more after them; false when the stream has no more.
  bool Refill();

  TStream& stream_;
  TLoadBudget& budget_;
  int64_t size_;
  TCount count_;
  int64_t taken_ = 0;  // the bytes read from the stream
  std::vector<char> window_;
  size_t begin_ = 0;  // the first byte not yet given out
  size_t fill_ = 0;   // the end of the bytes read
  bool end_ = false;  // the stream has no more, or a NUL ended the text
  bool atLast_ = false;
  bool lastEnded_ = true;
};

// The lines of a TLineReader numbered from 0, the current one kept: the
// walk of the text model and text skeleton readers, which look at a line,
// then either pass over it or read on from it.
class TNumberedLines {
 public:
  explicit TNumberedLines(TLineReader& reader) : reader_(reader) {}
  TNumberedLines(const TNumberedLines&) = delete;
  TNumberedLines& operator=(const TNumberedLines&) = delete;

  // Moves to line 0; false when the text has no lines.
  bool First() {
    index_ = 0;
    return has_ = reader_.Next(current_);
  }
  // Moves to the next line without reading it; false past the last line.
  bool Advance() {
    ++index_;
    return has_ = has_ && reader_.Next(current_);
  }
  // Moves to the next line and reads it; raises "List index out of bounds
  // (%d)" with the line's index when the text has no more lines.
  std::string_view Take() {
    ++index_;
    has_ = has_ && reader_.Next(current_);
    if (!has_) RaiseMissingLine(index_);
    tookLast_ = reader_.AtLast();
    lastTaken_ = index_;
    return current_;
  }
  // The current line's 0-based index (past the end after the last line),
  // and the line itself, valid until the next move.
  int Index() const { return index_; }
  std::string_view Current() const { return current_; }
  // Whether there is a current line and it is not the last one.
  bool BeforeLast() const { return has_ && !reader_.AtLast(); }
  size_t RoomAfter(int64_t count, int64_t entryBytes) const { return reader_.RoomAfter(count, entryBytes); }
  int64_t Coming() const { return reader_.Coming(); }
  // When the last line that Take read is the text's last line and has no
  // line break, adds "line N: the file ends inside this line ..." to
  // `warnings`: a file may have been cut inside it.
  void WarnOfACutLastLine(std::vector<std::string>& warnings) const;

 private:
  [[noreturn]] static void RaiseMissingLine(int index);

  TLineReader& reader_;
  std::string_view current_;
  int index_ = 0;
  bool has_ = false;
  bool tookLast_ = false;
  int lastTaken_ = -1;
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

// The fields of a line of numbers read one after another where they stand,
// without a list of fields: each call reads the next field as TFields and
// ParseFloat or ParseInt would, to the same value. A call returns false
// where the quick reading does not apply: no field is left, the field is
// quoted, a comma separates fields, or the field is no number. The caller
// then reads the line with TFields, which gives the same values and raises
// the error the line deserves.
class TFieldCursor {
 public:
  explicit TFieldCursor(std::string_view line) : p_(line.data()), end_(line.data() + line.size()) {}
  bool Skip();
  inline bool Float(float& value);
  inline bool Int(int32_t& value);

 private:
  static bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
  // Moves to the next field; false when there is none or it is quoted.
  bool Next() {
    while (p_ < end_ && IsBlank(*p_)) ++p_;
    return p_ < end_ && *p_ != '"' && *p_ != ',';
  }
  // The field from `start` by ParseFloat, `p` where the quick reading stopped.
  bool GeneralFloat(const char* start, const char* p, float& value);

  const char* p_;
  const char* end_;
};

bool TFieldCursor::Float(float& value) {
  // 10^-k for k digits after the point.
  static constexpr double kInverse[] = {1e-0, 1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                        1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};
  if (!Next()) return false;
  const char* start = p_;
  const char* p = p_;
  const bool negative = *p == '-';
  p += negative | (*p == '+');
  // Digits with at most one point, read where they stand: up to 15 digits
  // make an exact double.
  uint64_t digits = 0;
  int count = 0;
  int fraction = -1;  // digits after the point; -1 before any point
  for (; p < end_; ++p) {
    const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    if (digit < 10) {
      digits = digits * 10 + digit;
      ++count;
      fraction += fraction >= 0;
    } else if (*p == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  if ((p == end_ || IsBlank(*p)) && count > 0 && count <= 15) {
    // The digits times a rounded power of ten, rounded once more, lie
    // within two units of the double's last place of the decimal: unless
    // that is this close to a midpoint between two floats, the product
    // rounds to the float nearest to the decimal, which is what ParseFloat
    // gives.
    const double product = static_cast<double>(digits) * kInverse[fraction < 0 ? 0 : fraction];
    uint64_t bits;
    std::memcpy(&bits, &product, sizeof bits);
    if ((bits & 0x1FFFFFFFu) - (0x10000000u - 4) > 8) {
      value = static_cast<float>(product) * static_cast<float>(1 - 2 * int(negative));  // -0 for "-0"
      p_ = p;
      return true;
    }
  }
  // Every other form (exponents, long numbers) by the general rules.
  return GeneralFloat(start, p, value);
}

bool TFieldCursor::Int(int32_t& value) {
  if (!Next()) return false;
  const char* p = p_;
  const bool negative = *p == '-';
  p += negative | (*p == '+');
  const char* digits = p;
  int64_t number = 0;
  for (; p < end_ && p - digits < 10; ++p) {
    const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    if (digit >= 10) break;
    number = number * 10 + digit;
  }
  // Long forms (leading zeros) and what is no plain number go the general way.
  if (p == digits || (p < end_ && !IsBlank(*p))) return false;
  if (negative) number = -number;
  if (number < INT32_MIN || number > INT32_MAX) return false;
  value = static_cast<int32_t>(number);
  p_ = p;
  return true;
}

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
