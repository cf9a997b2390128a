#include "ketrel2/io/errors.h"

#include <cstdio>  // std::snprintf
#include <cstring>

namespace ketrel2 {

std::string FormatMessage(const char* pattern, const std::string& value) {
  // Only "%s" is substituted, so a value holding "%" cannot change the text.
  std::string out;
  const char* hole = std::strstr(pattern, "%s");
  if (!hole) return pattern;
  out.append(pattern, static_cast<size_t>(hole - pattern));
  out += value;
  out += hole + 2;
  return out;
}

std::string FormatMessage(const char* pattern, long long value) {
  std::string out;
  const char* hole = std::strstr(pattern, "%d");
  if (!hole) return pattern;
  out.append(pattern, static_cast<size_t>(hole - pattern));
  out += std::to_string(value);
  out += hole + 2;
  return out;
}

}  // namespace ketrel2
