#include "platform/text.h"

#include <charconv>  // std::from_chars: locale-independent and allocation-free
#include <cmath>     // std::nearbyint
#include <cstring>   // std::memchr

#include "platform/errors.h"
#include "platform/stream.h"

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool AsciiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

TTextLines::TTextLines(std::string text) : text_(std::move(text)) {
  const char* data = text_.data();
  const char* nul = static_cast<const char*>(std::memchr(data, '\0', text_.size()));
  const size_t end = nul ? static_cast<size_t>(nul - data) : text_.size();
  // About one line per 32 bytes is typical of model files; reserving saves
  // most regrowth of the list.
  lines_.reserve(end / 32 + 1);
  size_t start = 0;
  for (size_t i = 0; i < end; ++i) {
    const char c = data[i];
    if (c != '\r' && c != '\n') continue;
    lines_.push_back({start, i - start});
    if (c == '\r' && i + 1 < end && data[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A final line break adds no empty line.
  if (start < end) lines_.push_back({start, end - start});
}

TTextLines TTextLines::FromStream(TStream& stream) { return TTextLines(stream.ReadRest()); }

std::string_view TTextLines::Line(int index) const {
  if (index < 0 || index >= Count()) throw TException(FormatMessage("List index out of bounds (%d)", index));
  const TSpan& span = lines_[static_cast<size_t>(index)];
  return std::string_view(text_.data() + span.Start, span.Length);
}

namespace {

// Blanks for the field splitter: the space and every control character.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

void TFields::Split(std::string_view line) {
  // A line that lies in this object's own buffer (a field of the previous
  // split) is copied first, since that buffer is about to be rewritten.
  if (!line.empty() && !unquoted_.empty() && line.data() >= unquoted_.data() &&
      line.data() < unquoted_.data() + unquoted_.size()) {
    own_.assign(line);
    line = own_;
  }
  line_ = line;
  fields_.clear();
  unquoted_.clear();
  // Unquoted copies never outgrow the line, so views into them stay valid.
  if (unquoted_.capacity() < line.size()) unquoted_.reserve(line.size());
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
        fields_.emplace_back(start, static_cast<size_t>(p - start));
      } else {
        size_t from = unquoted_.size();
        for (const char* q = start; q < p; ++q) {
          unquoted_ += *q;
          if (*q == '"') ++q;
        }
        fields_.emplace_back(unquoted_.data() + from, unquoted_.size() - from);
      }
      if (p < end) ++p;  // the closing quote
    } else {
      const char* start = p;
      while (p < end && !IsBlank(*p) && *p != ',') ++p;
      fields_.emplace_back(start, static_cast<size_t>(p - start));
    }
    while (p < end && IsBlank(*p)) ++p;
    if (p < end && *p == ',') {
      // A comma that ends the line still opens one empty field.
      if (p + 1 == end) fields_.emplace_back(end, 0);
      ++p;
      while (p < end && IsBlank(*p)) ++p;
    }
  }
}

std::string_view TFields::Field(int index) const {
  if (index < 0 || index >= Count()) throw TException(FormatMessage("List index out of bounds (%d)", index));
  return fields_[static_cast<size_t>(index)];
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

template <typename T>
T ParseReal(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && IsBlank(*p)) ++p;
  while (end > p && IsBlank(end[-1])) --end;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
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

}  // namespace

double ParseDouble(std::string_view text) { return ParseReal<double>(text); }

float ParseFloat(std::string_view text) { return ParseReal<float>(text); }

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
