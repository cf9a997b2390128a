// ASCII-only case folding.
#include "ketrel2/io/ascii.h"

namespace ketrel2 {

// Folds the case of ASCII letters one byte at a time; the string functions apply the
// single-character ones, and other bytes pass through unchanged.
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
  // Folding never changes a length, so unequal sizes settle it before any byte is compared.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

}  // namespace ketrel2
