// Escaping control characters for standard error: what is escaped, what is
// kept as it is.
#include <gtest/gtest.h>

#include <string>

#include "ketrel2/io/printable.h"

using namespace ketrel2;

namespace {

// Each row pairs input bytes with the exact text PrintableText must return, and runs as its own
// test.
struct TEscapeCase {
  // Becomes the test's name, so it must be unique and hold only letters, digits or underscores.
  const char* Label;
  // Holds its own length, so the NUL in "a\0b\x7f" is kept as one of 4 bytes.
  std::string Text;
  std::string Printed;
};

class PrintableTextTest : public ::testing::TestWithParam<TEscapeCase> {};

TEST_P(PrintableTextTest, EscapesControlsAndKeepsTheRest) {
  EXPECT_EQ(PrintableText(GetParam().Text), GetParam().Printed);
}

// Valid UTF-8 is not enough to be kept: C2 9B encodes the control U+009B and is escaped byte by
// byte, while C2 A0, just past that range, stays. Literals split before "2J" and "b" because a hex
// escape would swallow those digits.
INSTANTIATE_TEST_SUITE_P(
    Printable, PrintableTextTest,
    ::testing::Values(
        TEscapeCase{"PlainAsciiAndBackslash", "meshes\\test.txt: 'x' \"q\" ~", "meshes\\test.txt: 'x' \"q\" ~"},
        TEscapeCase{"LineEndsAndTab", "a\nb\rc\td", "a\\nb\\rc\\td"},
        TEscapeCase{"EscSequence", "red\x1b[31mtext\x1b]0;title\x07", "red\\x1B[31mtext\\x1B]0;title\\x07"},
        TEscapeCase{"NulAndDel", std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
        TEscapeCase{"Utf8CharactersKept", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x99\x82", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x99\x82"},
        TEscapeCase{"Utf8C1ControlEscaped", "x\xc2\x9b" "2Jy\xc2\x85", "x\\xC2\\x9B2Jy\\xC2\\x85"},
        TEscapeCase{"NoBreakSpaceKept", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
        TEscapeCase{"LoneHighBytes", "\x9b" "2J \xe9t\xe9 \xff", "\\x9B2J \\xE9t\\xE9 \\xFF"},
        TEscapeCase{"CutAndOverlongSequences", "\xe2\x82 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80",
                    "\\xE2\\x82 \\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80"},
        TEscapeCase{"SequenceCutByTheEnd", "end\xf0\x9f\x99", "end\\xF0\\x9F\\x99"}),
    [](const ::testing::TestParamInfo<TEscapeCase>& param) { return std::string(param.param.Label); });

}  // namespace
