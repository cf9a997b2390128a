#include "platform/text.h"

#include <charconv>  // std::from_chars: locale-independent and allocation-free
#include <cmath>
#include <cfloat>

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
  size_t end = text_.find('\0');
  if (end == std::string::npos) end = text_.size();
  const char* data = text_.data();
  size_t start = 0;
  size_t i = 0;
  while (i < end) {
    char c = data[i];
    if (c == '\r' || c == '\n') {
      lines_.emplace_back(data + start, i - start);
      if (c == '\r' && i + 1 < end && data[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < end) lines_.emplace_back(data + start, end - start);
}

TTextLines TTextLines::FromStream(TStream& stream) { return TTextLines(stream.ReadRest()); }

std::string_view TTextLines::Line(int index) const {
  if (index < 0 || index >= Count()) throw TException(FormatMessage("List index out of bounds (%d)", index));
  return lines_[static_cast<size_t>(index)];
}

namespace {

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

void TFields::Split(std::string_view line) {
  fields_.clear();
  unquoted_.clear();
  // Unquoted copies never outgrow the line, so views into them stay valid.
  if (unquoted_.capacity() < line.size()) unquoted_.reserve(line.size());
  const char* p = line.data();
  const char* end = p + line.size();
  while (p < end && IsBlank(*p)) ++p;
  while (p < end) {
    if (*p == '"') {
      // Runs to the matching quote; "" inside stands for one quote.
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

double ParseDouble(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && IsBlank(*p)) ++p;
  while (end > p && IsBlank(end[-1])) --end;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  double value = 0;
  // from_chars would also take "inf" and "nan"; the format has only digits.
  bool startsWell = p < end && ((*p >= '0' && *p <= '9') || *p == '.');
  auto result = startsWell ? std::from_chars(p, end, value, std::chars_format::general)
                           : std::from_chars_result{p, std::errc::invalid_argument};
  if (result.ec == std::errc::result_out_of_range) {
    // Too small rounds to zero; too large is no valid value.
    bool tiny = false;
    for (const char* q = p; q < result.ptr; ++q)
      if (*q == 'e' || *q == 'E') tiny = q + 1 < result.ptr && q[1] == '-';
    if (tiny) {
      value = 0;
      result.ec = std::errc();
    }
  }
  if (!startsWell || result.ec != std::errc() || result.ptr != end)
    throw TException(FormatMessage("'%s' is not a valid floating point value", std::string(text)));
  return negative ? -value : value;
}

float ParseFloat(std::string_view text) {
  double value = ParseDouble(text);
  if (std::fabs(value) > static_cast<double>(FLT_MAX))
    throw TException(FormatMessage("'%s' is not a valid floating point value", std::string(text)));
  return static_cast<float>(value);
}

int32_t RoundHalfEven(double value) {
  double rounded = std::nearbyint(value);  // the default rounding mode: halves to even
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
