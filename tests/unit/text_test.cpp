// The reading layer of the text loaders: lines, fields, numbers and their
// error texts, and ASCII case folding.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <charconv>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "ketrel2/io/ascii.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/text.h"

using namespace ketrel2;

namespace {

std::vector<std::string> LinesOf(const std::string& text) {
  TTextLines lines(text);
  std::vector<std::string> out;
  for (int i = 0; i < lines.Count(); ++i) out.emplace_back(lines.Line(i));
  return out;
}

std::vector<std::string> FieldsOf(std::string_view line) {
  TFields fields;
  fields.Split(line);
  std::vector<std::string> out;
  for (int i = 0; i < fields.Count(); ++i) out.emplace_back(fields.Field(i));
  return out;
}

template <typename F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const TException& e) {
    return e.what();
  }
  return "(no error)";
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(TextLines, SplitAtCrLfCrOrLfAndEndAtNul) {
  struct Case {
    std::string text;
    Strings lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},  // a final line break adds no empty line
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR is two breaks
      {"\n", {""}},
      {"x y\t,z\n", {"x y\t,z"}},
      {std::string("a\nb\0c\nd", 7), {"a", "b"}},  // NUL ends the text
      {std::string("\0abc", 4), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(LinesOf(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(TextLines, MissingLineRaisesListIndexError) {
  TTextLines lines(std::string("one\ntwo\n"));
  EXPECT_EQ(lines[1], "two");
  EXPECT_EQ(ErrorOf([&] { (void)lines.Line(2); }), "List index out of bounds (2)");
  EXPECT_EQ(ErrorOf([&] { (void)lines[-1]; }), "List index out of bounds (-1)");
}

TEST(TextLines, StayValidWhenMovedAndReadFromTheStreamPosition) {
  // Short texts live inside the string object itself: a move must not leave
  // the lines pointing into the old object.
  TTextLines original(std::string("ab\ncd"));
  TTextLines moved(std::move(original));
  TTextLines assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.Line(0), "ab");
  EXPECT_EQ(assigned.Line(1), "cd");

  TMemoryStream stream("skip\nline one\r\nline two");
  stream.SetPosition(5);
  TTextLines fromStream = TTextLines::FromStream(stream);
  ASSERT_EQ(fromStream.Count(), 2);
  EXPECT_EQ(fromStream.Line(1), "line two");
}

TEST(Fields, SplitAtBlanksCommasAndQuotes) {
  struct Case {
    std::string line;
    Strings fields;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"0 1.25 -3.5e-2 7", {"0", "1.25", "-3.5e-2", "7"}},
      {"  a \t b\x01" "c  ", {"a", "b", "c"}},  // runs of blanks and control characters
      {"a,b", {"a", "b"}},
      {"a , b ,c", {"a", "b", "c"}},  // blanks around a comma
      {"a,,b", {"a", "", "b"}},       // two commas: an empty field between them
      {"a, ,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"a,", {"a", ""}},    // a comma ending the line opens one empty field
      {"a, ", {"a"}},       // ... but not when blanks follow it
      {"a b,c d", {"a", "b", "c", "d"}},
      {"\"two words\" x", {"two words", "x"}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"\" x", {"", "x"}},
      {"\"ab\"cd", {"ab", "cd"}},             // text right after the closing quote is the next field
      {"x\"y\" z", {"x\"y\"", "z"}},           // a quote inside an unquoted field is kept
      {"\"say \"\"hi\"\"\" 1", {"say \"hi\"", "1"}},  // doubled quotes stand for one
      {"\"open to the end", {"open to the end"}},
      {"\xC3\xA9t\xC3\xA9 x", {"\xC3\xA9t\xC3\xA9", "x"}},  // bytes above 127 are not blanks
  };
  for (const Case& c : cases) EXPECT_EQ(FieldsOf(c.line), c.fields) << testing::PrintToString(c.line);
}

TEST(Fields, MissingFieldRaisesAndNumbersParse) {
  TFields fields;
  fields.Split("3 -1.5 x");
  EXPECT_EQ(fields.Int(0), 3);
  EXPECT_EQ(fields.Float(1), -1.5f);
  EXPECT_EQ(ErrorOf([&] { (void)fields.Field(3); }), "List index out of bounds (3)");
  EXPECT_EQ(ErrorOf([&] { (void)fields.Int(2); }), "'x' is not a valid integer value");
  EXPECT_EQ(ErrorOf([&] { (void)fields.Float(2); }), "'x' is not a valid floating point value");
}

TEST(Fields, ResplitOfAnOwnFieldStaysValid) {
  TFields fields;
  const std::string line = "\"a\"\"b\" \"c d\"";
  fields.Split(line);
  ASSERT_EQ(fields.Count(), 2);
  EXPECT_EQ(fields.Field(0), "a\"b");
  EXPECT_EQ(fields.Field(1), "c d");

  // Splitting a field of the previous split, which lies in the object's own
  // buffer of unescaped text.
  fields.Split(fields.Field(0));
  ASSERT_EQ(fields.Count(), 1);
  EXPECT_EQ(fields.Field(0), "a\"b");
}

TEST(ParseInt, AcceptsWholeDecimalIntegersOnly) {
  struct Good {
    const char* text;
    int32_t value;
  };
  const Good good[] = {
      {"0", 0},           {"7", 7},   {"-1", -1}, {"+12", 12}, {"   42", 42}, {"007", 7},
      {"2147483647", 2147483647}, {"-2147483648", std::numeric_limits<int32_t>::min()},
  };
  for (const Good& g : good) EXPECT_EQ(ParseInt(g.text), g.value) << g.text;

  const char* bad[] = {"",     " ",  "-",    "+",          "1 ",          "1.0",          "1e3",
                       "0x10", "$10", "12a", "\t5",        "2147483648",  "-2147483649",  "99999999999999999999",
                       "--1",  "+-1", "1,5"};
  for (const char* b : bad)
    EXPECT_EQ(ErrorOf([&] { ParseInt(b); }), std::string("'") + b + "' is not a valid integer value") << b;
}

TEST(ParseFloat, DecimalNumbersWithOptionalExponent) {
  struct Good {
    const char* text;
    float value;
  };
  const Good good[] = {
      {"0", 0.0f},         {"1.25", 1.25f},       {"-3.5e-2", -3.5e-2f}, {"+2", 2.0f},
      {".5", 0.5f},        {"5.", 5.0f},          {"1e3", 1000.0f},      {"1E+3", 1000.0f},
      {"2.5e-1", 0.25f},   {"  1.5", 1.5f},       {"1.5  ", 1.5f},       {"\t-0.75\t", -0.75f},
      {"0.1", 0.1f},       {"3.4028235e38", 3.4028235e38f},
      {"1e-40", 1e-40f},   // a subnormal float is kept
      {"1e-50", 0.0f},     // too small for a float: zero
      {"-1e-400", -0.0f},  // too small even for a double
      {"0.000000000000000000000000000000000000000000000000001", 0.0f},
      {"00012.5", 12.5f},
      {"123456789012345", 123456789012345.0f},  // fifteen digits
      {"1234567890123456", 1234567890123456.0f},  // sixteen
      {"12345678.9", 12345678.9f},               // the point past the eighth byte
      {"1234567890.12345", 1234567890.12345f},
      {"-0", -0.0f},
      {"0.0000000", 0.0f},
  };
  for (const Good& g : good) {
    float v = ParseFloat(g.text);
    EXPECT_EQ(v, g.value) << g.text;
    EXPECT_EQ(std::signbit(v), std::signbit(g.value)) << g.text;
  }

  const char* bad[] = {"",    " ",   "-",     ".",     "e5",   "1.5e", "1.5e-", "0x10", "1,5",
                       "1.5x", "1..5", "--1", "+-1",   "inf",  "nan",  "-inf",  "1e39", "3.5e38",
                       "1e400", "1 2", "\"1\"", "1.2.3", "1:5", "1/2", "12345678.1.2", "1234567.8.", "\x80",
                       "9\xB9", "1e5.5", "1-2"};
  for (const char* b : bad)
    EXPECT_EQ(ErrorOf([&] { ParseFloat(b); }), std::string("'") + b + "' is not a valid floating point value")
        << b;
}

TEST(ParseFloat, RoundsToTheNearestFloatOnce) {
  // 1 + 2^-24 + 2^-60 lies just above the halfway point between 1 and the
  // next float. Rounding to double first lands exactly on the halfway point
  // and then, halves to even, on 1: a double-rounding fault.
  EXPECT_EQ(ParseFloat("1.00000005960464477550"), std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(ParseDouble("0.1"), 0.1);
  EXPECT_EQ(ParseDouble("1e300"), 1e300);
  EXPECT_EQ(ParseDouble("1e-400"), 0.0);
  EXPECT_EQ(ErrorOf([] { ParseDouble("1e400"); }), "'1e400' is not a valid floating point value");
}

TEST(ParseFloat, AgreesWithTheCorrectlyRoundedConversion) {
  // Short numbers take a quick route; it must give exactly what a correctly
  // rounding converter gives, midpoints between two floats included.
  struct Case {
    const char* text;
    float value;
  };
  const Case midpoints[] = {
      {"16777217", 16777216.0f},    // 2^24 + 1 lies between two floats: to even
      {"16777219", 16777220.0f},
      {"16777217.000001", 16777218.0f},  // just above the midpoint
      {"16777216.999999", 16777216.0f},  // just below it
      {"1.6777217e7", 16777216.0f},
      {"0.500000029802322387695", 0.5f},  // the midpoint above 0.5, cut short: below it
      // Sixteen digits, closer to that midpoint than a double can tell apart
      // once the digits are scaled: one above, one below it.
      {"0.5000000298023224", 0.50000006f},
      {"0.5000000298023223", 0.5f},
      {"5000000298023224e-16", 0.50000006f},
      // Fifteen digits within a hair of a midpoint, one below and one above.
      {"1.00003582239151", 1.0000357627868652f},
      {"1.00002521276474", 1.0000252723693848f},
  };
  for (const Case& c : midpoints) EXPECT_EQ(ParseFloat(c.text), c.value) << c.text;

  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&seed] {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return seed;
  };
  int mismatches = 0;
  for (int i = 0; i < 200000 && mismatches < 10; ++i) {
    // Up to 20 digits with the point anywhere, sometimes an exponent.
    std::string text;
    const int digits = 1 + static_cast<int>(next() % 20);
    const int point = static_cast<int>(next() % static_cast<uint64_t>(digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + next() % 10);
    }
    if (next() % 3 == 0) {
      // Appended in two steps: "e" + std::to_string(...) draws a false
      // -Wrestrict from GCC 12 at -O3 (its bug 105329).
      text += 'e';
      text += std::to_string(static_cast<int>(next() % 60) - 30);
    }
    const bool negative = next() % 2;
    float expected = 0;
    double expectedWide = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
    auto rw = std::from_chars(text.data(), text.data() + text.size(), expectedWide);
    if (r.ec != std::errc() || rw.ec != std::errc()) continue;  // out of range: covered above
    float got = ParseFloat(negative ? "-" + text : text);
    double gotWide = ParseDouble(negative ? "-" + text : text);
    if (negative) expected = -expected, expectedWide = -expectedWide;
    if (got != expected || gotWide != expectedWide) {
      ++mismatches;
      ADD_FAILURE() << text << ": " << got << " instead of " << expected << ", " << gotWide << " instead of "
                    << expectedWide;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ParseFloat, IgnoresADecimalCommaLocale) {
  // A locale whose decimal separator is a comma; made with localedef when
  // none is installed. Without one the test cannot show anything: it fails.
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"};
  const char* found = nullptr;
  for (const char* name : names)
    if (std::setlocale(LC_ALL, name)) {
      found = name;
      break;
    }
  if (!found) {
    // A locale made by an earlier run is used again.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "ketrel2-locales";
    setenv("LOCPATH", dir.string().c_str(), 1);
    int status = 0;
    // Asked for before it exists, the C library would remember the miss and
    // refuse the locale even once it has been made: look for the files.
    if (!std::filesystem::exists(dir / "de_DE.UTF-8")) {
      std::filesystem::create_directories(dir);
      std::string command = "localedef -i de_DE -f UTF-8 " + (dir / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
      status = std::system(command.c_str());
    }
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) found = "de_DE.UTF-8";
    ASSERT_NE(found, nullptr) << "no decimal-comma locale could be made (localedef returned " << status
                              << "); install the locales package";
  }
  ASSERT_STREQ(std::localeconv()->decimal_point, ",") << found;
  // The C library now reads "1.5" as 1: the locale is in force.
  EXPECT_EQ(std::strtod("1.5", nullptr), 1.0);
  float value = 0;
  std::string error = ErrorOf([&] { value = ParseFloat("1.5"); });
  double wide = ParseDouble("-2.25e1");
  std::string commaError = ErrorOf([] { ParseFloat("1,5"); });
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(error, "(no error)");
  EXPECT_EQ(value, 1.5f);
  EXPECT_EQ(wide, -22.5);
  EXPECT_EQ(commaError, "'1,5' is not a valid floating point value");
}

TEST(RoundHalfEven, NearestIntegerHalvesToEven) {
  struct Case {
    double value;
    int32_t rounded;
  };
  const Case cases[] = {{0.5, 0},   {1.5, 2},   {2.5, 2},   {-0.5, 0},  {-1.5, -2},
                        {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {7.0, 7},
                        {2147483647.4, 2147483647}, {-2147483648.5, std::numeric_limits<int32_t>::min()}};
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
  for (double bad : {2147483647.5, -2147483649.0, 1e20, std::nan("")})
    EXPECT_EQ(ErrorOf([&] { RoundHalfEven(bad); }), "Range check error") << bad;
}

TEST(TextHelpers, CountsQuotesKeywordsAndCaseFolding) {
  EXPECT_EQ(CheckCount(0), 0);
  EXPECT_EQ(CheckCount(5), 5);
  EXPECT_EQ(ErrorOf([] { CheckCount(-1); }), "Range check error");

  EXPECT_EQ(RemoveQuotes("\"Body\""), "Body");
  EXPECT_EQ(RemoveQuotes("\"\""), "");
  EXPECT_EQ(RemoveQuotes(" \"two words\" "), " two words ");
  EXPECT_EQ(RemoveAll("Meshes: 2", "Meshes: "), "2");
  EXPECT_EQ(RemoveAll("Bones: Bones: 3", "Bones: "), "3");
  EXPECT_EQ(RemoveAll("aaa", "aa"), "a");  // left to right, no overlaps
  EXPECT_EQ(RemoveAll("abc", ""), "abc");

  // Only a to z fold; other bytes (UTF-8 letters among them) stay as they are.
  EXPECT_EQ(AsciiUpperCase("mat_1\xC3\xA9z"), "MAT_1\xC3\xA9Z");
  EXPECT_EQ(AsciiLowerCase("MESH.TXT@[`{"), "mesh.txt@[`{");
  EXPECT_TRUE(AsciiSameText("Chrome", "cHROME"));
  EXPECT_FALSE(AsciiSameText("\xC3\xA9", "\xC3\x89"));  // é and É differ
  EXPECT_FALSE(AsciiSameText("ab", "abc"));
}
