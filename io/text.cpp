#include "ketrel2/io/text.h"

#include <algorithm>  // std::clamp, std::max
#include <bit>       // std::countr_zero, std::endian
#include <charconv>  // std::from_chars: locale-independent and allocation-free
#include <cmath>     // std::nearbyint
#include <cstring>   // std::memchr, std::memcpy

#include "ketrel2/io/errors.h"
#include "ketrel2/io/fresh_pages.h"
#include "ketrel2/io/load_budget.h"
#include "ketrel2/io/stream.h"

namespace ketrel2 {

namespace {

// Word-at-a-time scanning: eight bytes are tested together, and the lowest
// flagged byte of a word is the first match (borrows only run upwards, so
// the flag of the first match is exact even where later ones may not be).
constexpr bool kWordScan = std::endian::native == std::endian::little;
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

inline uint64_t Load8(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
// The high bit of each byte below n (n at most 128).
inline uint64_t BytesBelow(uint64_t word, unsigned n) { return (word - kOnes * n) & ~word & kHighs; }
inline uint64_t BytesEqual(uint64_t word, unsigned char c) { return BytesBelow(word ^ (kOnes * c), 1); }
inline size_t FirstFlagged(uint64_t flags) { return static_cast<size_t>(std::countr_zero(flags)) / 8; }

// The first byte from p on that is below 14 (NUL, CR, LF among them), or end.
inline const char* NextLowControl(const char* p, const char* end) {
  if constexpr (kWordScan) {
    for (; end - p >= 8; p += 8)
      if (uint64_t flags = BytesBelow(Load8(p), 14)) return p + FirstFlagged(flags);
  }
  while (p < end && static_cast<unsigned char>(*p) >= 14) ++p;
  return p;
}

}  // namespace

TTextLines::TTextLines(std::string text, TLoadBudget* budget) : text_(std::move(text)), size_(text_.size()) {
  SplitLines(budget);
}

void TTextLines::SplitLines(TLoadBudget* budget) {
  const char* data = Data();
  const char* end = data + size_;
  // About one line per 32 bytes is typical of model files; reserving saves
  // most regrowth of the list. With a budget, the list's room is charged
  // before it is taken, and it grows by doubling beyond that.
  const size_t expected = size_ / 32 + 1;
  if (budget) budget->ChargeList(static_cast<int64_t>(expected), sizeof(TSpan), "the list of the text's lines");
  lines_.reserve(expected);
  const char* start = data;
  const char* p = data;
  while ((p = NextLowControl(p, end)) < end) {
    const char c = *p;
    if (c == '\0') {
      end = p;  // a NUL ends the text
      break;
    }
    if (c == '\r' || c == '\n') {
      if (budget) budget->RoomForOneMore(lines_, "the list of the text's lines");
      lines_.push_back({static_cast<size_t>(start - data), static_cast<size_t>(p - start)});
      if (c == '\r' && p + 1 < end && p[1] == '\n') ++p;
      start = p + 1;
    }
    ++p;
  }
  // A final line break adds no empty line.
  lastLineEnded_ = start >= end;
  if (start < end) {
    if (budget) budget->RoomForOneMore(lines_, "the list of the text's lines");
    lines_.push_back({static_cast<size_t>(start - data), static_cast<size_t>(end - start)});
  }
}

TTextLines TTextLines::FromStream(TStream& stream) { return TTextLines(stream.ReadRest()); }

TTextLines TTextLines::FromStream(TStream& stream, TLoadBudget& budget) {
  // The text is charged with the bytes that fill it (which are read next).
  const int64_t remaining = stream.Size() - stream.Position();
  TTextLines lines;
  if (remaining > 0) {
    budget.Charge(remaining, "the text", remaining);
    // Read into memory that is not cleared first: the read fills it.
    lines.bytes_.reset(new char[static_cast<size_t>(remaining)]);
    PrepareForFilling(lines.bytes_.get(), static_cast<size_t>(remaining));
    lines.size_ = stream.Read(lines.bytes_.get(), static_cast<size_t>(remaining));
  }
  budget.Read(static_cast<int64_t>(lines.size_));
  lines.SplitLines(&budget);
  return lines;
}

TLineReader::TLineReader(TStream& stream, TLoadBudget& budget, size_t window, TCount count)
    : stream_(stream), budget_(budget), size_(std::max<int64_t>(0, stream.Size() - stream.Position())), count_(count) {
  const size_t bytes = std::max<size_t>(1, static_cast<size_t>(std::min<int64_t>(size_, static_cast<int64_t>(window))));
  budget_.Charge(static_cast<int64_t>(bytes), "the window of text being read");
  window_.resize(bytes);
}

bool TLineReader::Refill() {
  if (end_) return false;
  if (begin_ > 0) {
    std::memmove(window_.data(), window_.data() + begin_, fill_ - begin_);
    fill_ -= begin_;
    begin_ = 0;
  }
  if (fill_ == window_.size()) {
    // One line longer than the window: the window grows to hold it.
    budget_.Charge(static_cast<int64_t>(window_.size()), "the window of text being read");
    window_.resize(2 * window_.size());
  }
  const size_t got = stream_.Read(window_.data() + fill_, window_.size() - fill_);
  taken_ += static_cast<int64_t>(got);
  if (count_ == TCount::Read) budget_.Read(static_cast<int64_t>(got));
  if (got == 0) {
    end_ = true;
    return false;
  }
  // A NUL ends the text: what follows it is never read.
  if (const void* nul = std::memchr(window_.data() + fill_, '\0', got)) {
    fill_ = static_cast<size_t>(static_cast<const char*>(nul) - window_.data());
    end_ = true;
    return true;
  }
  fill_ += got;
  return true;
}

bool TLineReader::Next(std::string_view& line) {
  if (begin_ == fill_) {
    Refill();
    if (begin_ == fill_) return false;
  }
  size_t scan = begin_;  // bytes before it hold no line break
  while (true) {
    const char* data = window_.data();
    const char* p = NextLowControl(data + scan, data + fill_);
    const size_t at = static_cast<size_t>(p - data);
    if (at == fill_) {
      if (end_) {
        // The last line, without a line break.
        line = std::string_view(data + begin_, fill_ - begin_);
        begin_ = fill_;
        atLast_ = true;
        lastEnded_ = false;
        return true;
      }
      const size_t shift = begin_;
      Refill();
      scan = at - shift;
      continue;
    }
    if (*p != '\r' && *p != '\n') {
      scan = at + 1;
      continue;
    }
    size_t next = at + 1;
    if (*p == '\r' && next < fill_ && data[next] == '\n') ++next;
    // A CR at the end of the bytes read may be the first half of CR LF,
    // and whether more lines follow shows only in the byte after the
    // break: both need that byte read.
    if (next == fill_ && !end_) {
      const size_t shift = begin_;
      Refill();
      scan = at - shift;
      continue;
    }
    line = std::string_view(data + begin_, at - begin_);
    begin_ = next;
    atLast_ = next == fill_ && end_;
    lastEnded_ = true;
    return true;
  }
}

void TNumberedLines::RaiseMissingLine(int index) {
  throw TException(FormatMessage("List index out of bounds (%d)", index));
}

void TNumberedLines::WarnOfACutLastLine(std::vector<std::string>& warnings) const {
  if (!tookLast_ || reader_.LastLineEnded()) return;
  warnings.push_back("line " + std::to_string(lastTaken_ + 1) +
                     ": the file ends inside this line (no line break after it), so it may be cut short");
}

std::string_view TTextLines::Line(int index) const {
  if (index < 0 || index >= Count()) throw TException(FormatMessage("List index out of bounds (%d)", index));
  const TSpan& span = lines_[static_cast<size_t>(index)];
  return std::string_view(Data() + span.Start, span.Length);
}

namespace {

// Blanks for the field splitter: the space and every control character.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The end of an unquoted field: the first blank or comma from p on, or end.
inline const char* FieldEnd(const char* p, const char* end) {
  if constexpr (kWordScan) {
    for (; end - p >= 8; p += 8) {
      const uint64_t word = Load8(p);
      if (uint64_t flags = BytesBelow(word, 33) | BytesEqual(word, ',')) return p + FirstFlagged(flags);
    }
  }
  while (p < end && !IsBlank(*p) && *p != ',') ++p;
  return p;
}

}  // namespace

void TFields::Split(std::string_view line) {
  // A line that lies in this object's own buffer (a field of the previous
  // split) is copied first, since that buffer is about to be rewritten.
  if (!line.empty() && !unquoted_.empty() && line.data() >= unquoted_.data() &&
      line.data() < unquoted_.data() + unquoted_.size()) {
    if (budget_ && own_.capacity() < line.size())
      budget_->Charge(static_cast<int64_t>(line.size()) + 16, "a line's copy");
    own_.assign(line);
    line = own_;
  }
  line_ = line;
  fields_.clear();
  unquoted_.clear();
  // Unquoted copies never outgrow the line, so views into them stay valid.
  if (unquoted_.capacity() < line.size()) {
    if (budget_) budget_->Charge(static_cast<int64_t>(line.size()) + 16, "a line's unquoted fields");
    unquoted_.reserve(line.size());
  }
  const char* p = line.data();
  const char* end = p + line.size();
  while (p < end && IsBlank(*p)) ++p;
  while (p < end) {
    if (*p == '"') {
      // Runs to the matching quote ("" inside stands for one quote), or to
      // the end of the line when there is none.
      ++p;
      const char* start = p;
      bool doubled = false;
      while (p < end) {
        if (*p == '"') {
          if (p + 1 < end && p[1] == '"') {
            doubled = true;
            p += 2;
            continue;
          }
          break;
        }
        ++p;
      }
      if (!doubled) {
        AddField(start, static_cast<size_t>(p - start));
      } else {
        size_t from = unquoted_.size();
        for (const char* q = start; q < p; ++q) {
          unquoted_ += *q;
          if (*q == '"') ++q;
        }
        AddField(unquoted_.data() + from, unquoted_.size() - from);
      }
      if (p < end) ++p;  // the closing quote
    } else {
      const char* start = p;
      p = FieldEnd(p, end);
      AddField(start, static_cast<size_t>(p - start));
    }
    while (p < end && IsBlank(*p)) ++p;
    if (p < end && *p == ',') {
      // A comma that ends the line still opens one empty field.
      if (p + 1 == end) AddField(end, 0);
      ++p;
      while (p < end && IsBlank(*p)) ++p;
    }
  }
}

void TFields::RaiseMissingField(int index) {
  throw TException(FormatMessage("List index out of bounds (%d)", index));
}

int32_t TFields::Int(int index) const { return ParseInt(Field(index)); }
float TFields::Float(int index) const { return ParseFloat(Field(index)); }

int32_t ParseInt(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && *p == ' ') ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  int64_t value = 0;
  const char* digits = p;
  while (p < end && *p >= '0' && *p <= '9') {
    value = value * 10 + (*p - '0');
    if (value > 2147483648LL) break;
    ++p;
  }
  if (p == digits || p != end || (negative ? value > 2147483648LL : value > 2147483647LL))
    throw TException(FormatMessage("'%s' is not a valid integer value", std::string(text)));
  return static_cast<int32_t>(negative ? -value : value);
}

namespace {

// For a decimal number that the converter found out of range: true when it
// is below 1 in magnitude (so it underflowed), false when it overflowed. The
// text is digits, an optional "." part and an optional exponent.
bool BelowOne(const char* p, const char* end) {
  // Decimal position of the first significant digit: 0 for 1 to 9.99...,
  // -1 for 0.1 to 0.99..., and so on; digit counts saturate far beyond any
  // position a float or double can reach.
  constexpr int64_t kLimit = 1000000000;
  int64_t integerDigits = 0;
  int64_t leadingFractionZeros = 0;
  bool seen = false;
  bool inFraction = false;
  for (; p < end && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      inFraction = true;
    } else if (seen || *p != '0') {
      seen = true;
      if (!inFraction && integerDigits < kLimit) ++integerDigits;
    } else if (inFraction && leadingFractionZeros < kLimit) {
      ++leadingFractionZeros;
    }
  }
  int64_t position = integerDigits > 0 ? integerDigits - 1 : -(leadingFractionZeros + 1);
  int64_t exponent = 0;
  if (p < end) {
    ++p;  // the "e"
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p < end; ++p)
      if (exponent < kLimit) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
  }
  return position + exponent < 0;
}

// A decimal read by PlainDecimal: the digits as an integer and the decimal
// exponent that scales them.
struct TDecimal {
  uint64_t Digits = 0;
  int Exponent = 0;
};

constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr double kInversePowers[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                     1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                     1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// A mask of the lowest m bytes of a word, m from 0 to 8.
inline uint64_t LowBytes(size_t m) { return m >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * m)) - 1; }

// Eight digit values (0 to 9, the most significant in the lowest byte) as
// one number: neighbours are joined into pairs, pairs into fours, fours into
// the eight, each step within lanes that cannot overflow.
inline uint64_t EightDigits(uint64_t v) {
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
  return (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
}

// The high bit of every byte that is no decimal digit.
inline uint64_t NonDigitFlags(uint64_t values) {  // values: the bytes xor '0'
  return (((values & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull) | values) & kHighs;
}

// Digits with at most one point, 1 to 16 bytes with at most 15 digits, and
// nothing else (no sign, blank or exponent), read sixteen bytes at a time
// without a branch on any character: the digit values are taken into two
// words, the point (if any) is taken out by moving the bytes after it down
// one place, and the words are converted eight digits at a time. The
// digits then stand left-aligned in sixteen places; as there are at most
// 15, the last place is a 0 and the value divides by 10 exactly.
inline bool PlainDecimal(const char* p, size_t n, TDecimal& out) {
  if constexpr (!kWordScan) return false;
  if (n - 1 >= 16) return false;  // n from 1 to 16
  uint64_t low, high = 0;
  if (n >= 8) {
    low = Load8(p);
    // An overlapping load of the last eight bytes, moved down to the bytes
    // past the first eight (none when n is 8).
    const uint64_t last = Load8(p + n - 8);
    const size_t shift = 8 * (16 - n);
    high = shift >= 64 ? 0 : last >> (shift & 63);
  } else if (n >= 4) {
    uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    low = first | (uint64_t(last) << (8 * (n - 4)));  // the overlap holds the same bytes
  } else {
    low = uint64_t(static_cast<unsigned char>(p[0])) | uint64_t(static_cast<unsigned char>(p[n / 2])) << (8 * (n / 2)) |
          uint64_t(static_cast<unsigned char>(p[n - 1])) << (8 * (n - 1));
  }
  // Digit values; the places past the text become 0 digits.
  uint64_t lowValues = (low ^ (kOnes * '0')) & LowBytes(n);
  uint64_t highValues = (high ^ (kOnes * '0')) & (n > 8 ? LowBytes(n - 8) : 0);
  const uint64_t lowOther = NonDigitFlags(lowValues);
  const uint64_t highOther = NonDigitFlags(highValues);
  size_t count = n;
  size_t fraction = 0;
  if (lowOther | highOther) {
    // Only one byte may be no digit, and it must be the point.
    const uint64_t other = lowOther ? lowOther : highOther;
    if ((lowOther && highOther) || (other & (other - 1))) return false;
    const size_t place = static_cast<size_t>(std::countr_zero(other)) / 8;  // within its word
    const uint64_t& word = lowOther ? lowValues : highValues;
    if (((word >> (8 * place)) & 0xFF) != ('.' ^ '0') || n == 1) return false;
    const uint64_t keep = LowBytes(place);
    if (lowOther) {
      lowValues = (lowValues & keep) | ((lowValues >> 8) & ~keep) | (highValues << 56);
      highValues >>= 8;
    } else {
      highValues = (highValues & keep) | ((highValues >> 8) & ~keep);
    }
    --count;
    fraction = count - (lowOther ? place : 8 + place);
  } else if (n == 16) {
    return false;  // sixteen digits leave no 0 place
  }
  const uint64_t places = EightDigits(lowValues) * 100000000u + EightDigits(highValues);
  out.Digits = places / 10;
  out.Exponent = -static_cast<int>(fraction + 15 - count);
  return true;
}

// The general conversion, for what the plain route leaves: blanks around
// the number, exponents, long numbers, and every text that is no number.
template <typename T>
[[gnu::noinline]] T ParseRealGenerally(std::string_view text, const char* p, const char* end, bool negative) {
  // from_chars would also take "inf", "nan" and hexadecimal forms; the
  // format has only decimal digits.
  T value = 0;
  const bool startsWell = p < end && ((*p >= '0' && *p <= '9') || *p == '.');
  std::from_chars_result result{p, std::errc::invalid_argument};
  if (startsWell) result = std::from_chars(p, end, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range && result.ptr == end && BelowOne(p, end)) {
    value = 0;  // too small for the type: the nearest value is zero
    result.ec = std::errc();
  }
  if (result.ec != std::errc() || result.ptr != end)
    throw TException(FormatMessage("'%s' is not a valid floating point value", std::string(text)));
  return negative ? -value : value;
}

// The value of what PlainDecimal read: fewer than 10^15 digits scaled by
// 10^-k with k from 0 to 15, so neither overflow nor a subnormal can occur.
// A double divides once by the exact power (the digits and 10^k are exact
// doubles, so the one division rounds correctly). A float goes through a
// double product within two units in its last place of the decimal's value
// (a rounded power of ten times exact digits, rounded once more): every
// midpoint between two floats is a double, so unless the product lies
// within those two units of a midpoint, it rounds to the float nearest to
// the decimal. The rare product near a midpoint goes the general way.
inline bool PlainValue(const TDecimal& d, double& value) {
  value = static_cast<double>(d.Digits) / kPowers[-d.Exponent];
  return true;
}
inline bool PlainValue(const TDecimal& d, float& value) {
  const double product = static_cast<double>(d.Digits) * kInversePowers[-d.Exponent];
  uint64_t bits;
  std::memcpy(&bits, &product, sizeof bits);
  if ((bits & 0x1FFFFFFFu) - (0x10000000u - 4) <= 8) return false;
  value = static_cast<float>(product);
  return true;
}

template <typename T>
T ParseReal(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  // The common field first: an optional sign, then digits with at most one
  // point and nothing around them. The sign is taken without a jump, since
  // half the numbers of a model file carry one.
  bool negative = false;
  if (p < end) {
    negative = *p == '-';
    p += negative | (*p == '+');
  }
  T value = 0;
  TDecimal decimal;
  if (PlainDecimal(p, static_cast<size_t>(end - p), decimal) && PlainValue(decimal, value))
    return value * static_cast<T>(1 - 2 * int(negative));  // exact, and -0 for "-0"
  // Everything else: blanks around the number, exponents, long numbers,
  // and what is no number at all.
  p = text.data();
  while (p < end && IsBlank(*p)) ++p;
  while (end > p && IsBlank(end[-1])) --end;
  negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  return ParseRealGenerally<T>(text, p, end, negative);
}

}  // namespace

double ParseDouble(std::string_view text) { return ParseReal<double>(text); }

float ParseFloat(std::string_view text) { return ParseReal<float>(text); }

bool TFieldCursor::GeneralFloat(const char* start, const char* p, float& value) {
  p = FieldEnd(p, end_);
  if (p < end_ && *p == ',') return false;
  try {
    value = ParseFloat(std::string_view(start, static_cast<size_t>(p - start)));
  } catch (const TException&) {
    return false;
  }
  p_ = p;
  return true;
}

bool TFieldCursor::Skip() {
  if (!Next()) return false;
  p_ = FieldEnd(p_, end_);
  return p_ == end_ || *p_ != ',';
}

int32_t RoundHalfEven(double value) {
  const double rounded = std::nearbyint(value);  // the default mode rounds halves to even
  // Outside the 32-bit range (and for NaN) there is no integer to give.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) throw TException("Range check error");
  return static_cast<int32_t>(rounded);
}

int32_t CheckCount(int32_t count) {
  if (count < 0) throw TException("Range check error");
  return count;
}

std::string RemoveQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '"') out += c;
  return out;
}

std::string RemoveAll(std::string_view text, std::string_view keyword) {
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = keyword.empty() ? std::string_view::npos : text.find(keyword, pos);
    if (hit == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    out.append(text.substr(pos, hit - pos));
    pos = hit + keyword.size();
  }
}

}  // namespace ketrel2
