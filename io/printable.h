// Text from files made safe for a terminal: names read from a model can hold
// control characters (an ESC sequence rewrites the terminal, a newline forges
// an extra message line), so the programs pass what they print on standard
// error through PrintableText. The library's own texts stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace ketrel2 {

// The text with every control character written as an escape: "\n", "\r",
// "\t", or "\xHH" for each other byte below 0x20, for DEL (0x7F), for both
// bytes of a UTF-8 C1 control (U+0080 to U+009F, which some terminals obey
// like ESC sequences) and for every byte of 0x80 and above that is not part
// of a well-formed UTF-8 character (a lone 0x9B is an 8-bit ESC sequence
// start on some terminals). Printable ASCII, the backslash included (file
// names of the system use it between folders), and UTF-8 characters are
// kept.
std::string PrintableText(std::string_view text);

}  // namespace ketrel2
