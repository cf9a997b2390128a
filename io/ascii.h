// ASCII-only case folding, as the system compares names (materials, bones,
// keywords, file names): the letters a to z and A to Z, every other byte
// unchanged, whatever the locale.
#pragma once

#include <string>
#include <string_view>

namespace ketrel2 {

char AsciiUpper(char c);
char AsciiLower(char c);
std::string AsciiUpperCase(std::string_view text);
std::string AsciiLowerCase(std::string_view text);
bool AsciiSameText(std::string_view a, std::string_view b);

}  // namespace ketrel2
