// Numbers read where they stand in a line (TFieldCursor, the BVH motion
// lines, the float degrees-to-radians step) against the general reading:
// TFields with ParseFloat and ParseInt, and the long double conversion.
// Every float must come out bit for bit the same, through the loaders too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/text.h"
#include "ketrel2/math/glmath.h"
#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Odd forms of numbers: signs, leading zeros, points at either end,
// exponents, long digit strings, huge and tiny values, and decimals that
// lie on or next to a midpoint between two floats (halves go to even).
const std::vector<std::string> kNumberForms = {
    "0", "-0", "+0", "-0.0", "1", "-1", "+1.5", "007.250", "000.000001", ".5", "5.", "-.25", "0.1", "2.5",
    "1e5", "-2.5E-3", "1e+2", "3.4028235e38", "3.40282346e38", "1e-46", "-1e-50", "1.17549435e-38", "1.4e-45",
    "0.000000000000001", "123456789012345", "1234567890123456", "99999999999999999999", "16777216", "16777217",
    "16777218", "16777219", "33554431", "33554433", "1.00000005960464477539062500", "1.0000001788139343",
    "1.000000059604644775390625001", "0.30000001192092896", "9999999.5", "4.9999997e-1", "-94.0389",
    "148.8576", "0.017453292519943295769", "7.194214", "-9.675598", "1000000000000000", "0.999999999999999",
    // Exact midpoints between two floats that a short decimal can write:
    // the product of digits and a rounded power of ten may miss them by a
    // hair, and the halves must still go to even.
    "8388608.5", "8388609.5", "-8388610.5", "4194304.25", "4194304.75", "4194305.25", "2097152.125",
    "2097152.375", "1048576.0625", "524288.03125", "262144.015625", "131072.0078125", "65536.00390625",
    "32768.001953125", "16384.0009765625", "8192.00048828125", "4096.000244140625"};

// Field `index` of `line` by the general reading; false when it raises.
bool GeneralFloat(const std::string& line, int index, float& value) {
  TFields fields;
  fields.Split(line);
  try {
    value = fields.Float(index);
  } catch (const TException&) {
    return false;
  }
  return true;
}

TEST(FieldCursor, FloatsAreTheGeneralReadingsBitForBit) {
  for (const std::string& form : kNumberForms) {
    for (const std::string& line : {form, "  " + form + "\t", "x " + form + " 1"}) {
      TFieldCursor cursor(line);
      const bool skip = line[0] == 'x';
      if (skip) {
        ASSERT_TRUE(cursor.Skip());
      }
      float quick = 0.0f;
      float general = 0.0f;
      const bool generalOk = GeneralFloat(line, skip ? 1 : 0, general);
      ASSERT_TRUE(generalOk) << form;
      ASSERT_TRUE(cursor.Float(quick)) << "[" << line << "]";
      EXPECT_EQ(Bits(quick), Bits(general)) << "[" << line << "] " << quick << " vs " << general;
    }
  }
}

TEST(FieldCursor, RandomDecimalsAreTheGeneralReadingsBitForBit) {
  std::mt19937_64 random(28);
  int quickOnes = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string text = (random() % 3 == 0) ? "-" : "";
    const int digits = 1 + static_cast<int>(random() % 18);
    const int point = static_cast<int>(random() % (digits + 2)) - 1;  // -1: no point
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 8 == 0) text += "e" + std::to_string(static_cast<int>(random() % 80) - 40);
    float general = 0.0f;
    const bool generalOk = GeneralFloat(text, 0, general);
    float quick = 0.0f;
    TFieldCursor cursor(text);
    ASSERT_EQ(cursor.Float(quick), generalOk) << text;
    if (!generalOk) continue;
    ++quickOnes;
    ASSERT_EQ(Bits(quick), Bits(general)) << text;
  }
  EXPECT_GT(quickOnes, 150000);
}

TEST(FieldCursor, WhatItCannotReadIsLeftToTheGeneralReading) {
  // Quoted fields, commas, missing fields and texts that are no numbers.
  struct TCase {
    std::string Line;
    int Floats;  // how many Float calls succeed
  };
  const TCase cases[] = {
      {"1 2 3", 3}, {"\"1\" 2", 0}, {"1,2", 0}, {"1 ,2", 1}, {"1 2", 2}, {"", 0}, {"   ", 0},
      {"abc 1", 0}, {"1x 2", 0}, {"1.2.3", 0}, {"nan", 0}, {"inf", 0}, {"0x10", 0}, {"1e", 0}, {"-", 0}, {".", 0},
  };
  for (const TCase& c : cases) {
    TFieldCursor cursor(c.Line);
    int read = 0;
    float value;
    while (read < 4 && cursor.Float(value)) ++read;
    EXPECT_EQ(read, c.Floats) << "[" << c.Line << "]";
  }
}

TEST(FieldCursor, IntsAreTheGeneralReadings) {
  struct TCase {
    std::string Text;
    bool Quick;  // read by the cursor; otherwise left to ParseInt
  };
  const TCase cases[] = {{"0", true},           {"-1", true},           {"+7", true},
                         {"2147483647", true},  {"-2147483648", true},  {"2147483648", false},
                         {"-2147483649", false}, {"0000000000012", false}, {"12a", false},
                         {"1.0", false},        {"-", false},           {"99999999999", false}};
  for (const TCase& c : cases) {
    const std::string line = c.Text + " 5";
    TFieldCursor cursor(line);
    int32_t value = 0;
    ASSERT_EQ(cursor.Int(value), c.Quick) << c.Text;
    if (c.Quick) {
      EXPECT_EQ(value, ParseInt(c.Text)) << c.Text;
      ASSERT_TRUE(cursor.Int(value));
      EXPECT_EQ(value, 5);
    }
  }
}

// A text model of one mesh whose vertex and normal lines hold the number
// forms, written with several separators.
std::string ModelWithNumbers(std::vector<std::string>& vertexLines, std::vector<std::string>& normalLines) {
  const char* separators[] = {" ", "\t", "  ", " , ", ","};
  const size_t n = kNumberForms.size();
  for (size_t i = 0; i < n; ++i) {
    const std::string sep = separators[i % 5];
    std::string line = std::to_string(i);
    for (size_t k = 0; k < 5; ++k) line += sep + kNumberForms[(i + 7 * k) % n];
    line += sep + (i % 4 == 0 ? "-1" : i % 4 == 1 ? "+0" : "-0");
    if (i % 6 == 0) line += " extra \"fields\"";
    vertexLines.push_back(line);
    std::string normal = kNumberForms[i];
    for (size_t k = 1; k < 3; ++k) normal += sep + kNumberForms[(i + 11 * k) % n];
    normalLines.push_back(normal);
  }
  std::string text = "Meshes: 1\n\"Numbers\" 0 -1\n" + std::to_string(n) + "\n";
  for (const std::string& line : vertexLines) text += line + "\n";
  text += std::to_string(n) + "\n";
  for (const std::string& line : normalLines) text += line + "\n";
  text += "2\n0 0 1 2 0 1 2\n1 00001 +2 3,4 5 6\nMaterials: 0\nBones: 0\n";
  return text;
}

TEST(TextModelNumbers, LoadedFloatsAreTheGeneralReadingsBitForBit) {
  std::vector<std::string> vertexLines, normalLines;
  const std::string text = ModelWithNumbers(vertexLines, normalLines);
  TMemoryStream stream(text);
  TAll3dsMesh model;
  model.LoadTextFromStream(stream);
  ASSERT_EQ(model.Meshes.size(), 1u);
  const T3dsMesh& mesh = *model.Meshes[0];
  ASSERT_EQ(mesh.Vertices.size(), vertexLines.size());
  TFields fields;
  for (size_t i = 0; i < vertexLines.size(); ++i) {
    fields.Split(vertexLines[i]);
    EXPECT_EQ(Bits(mesh.Vertices[i].x), Bits(fields.Float(1))) << vertexLines[i];
    EXPECT_EQ(Bits(mesh.Vertices[i].y), Bits(fields.Float(2))) << vertexLines[i];
    EXPECT_EQ(Bits(mesh.Vertices[i].z), Bits(fields.Float(3))) << vertexLines[i];
    EXPECT_EQ(Bits(mesh.TexCoords[i].U), Bits(fields.Float(4))) << vertexLines[i];
    EXPECT_EQ(Bits(mesh.TexCoords[i].V), Bits(1.0f - fields.Float(5))) << vertexLines[i];
    EXPECT_EQ(mesh.VertexBones[i], fields.Int(6)) << vertexLines[i];
  }
  for (size_t i = 0; i < normalLines.size(); ++i) {
    fields.Split(normalLines[i]);
    EXPECT_EQ(Bits(mesh.Normals[i].x), Bits(fields.Float(0))) << normalLines[i];
    EXPECT_EQ(Bits(mesh.Normals[i].y), Bits(fields.Float(1))) << normalLines[i];
    EXPECT_EQ(Bits(mesh.Normals[i].z), Bits(fields.Float(2))) << normalLines[i];
  }
  const std::vector<uint16_t> indices = {0, 1, 2, 1, 2, 3};
  const std::vector<uint16_t> normalIndices = {0, 1, 2, 4, 5, 6};
  EXPECT_EQ(std::vector<uint16_t>(mesh.Indices.begin(), mesh.Indices.end()), indices);
  EXPECT_EQ(std::vector<uint16_t>(mesh.NormalIndices.begin(), mesh.NormalIndices.end()), normalIndices);
}

TEST(TextModelNumbers, ATriangleLineReportsItsFirstFault) {
  // The index is checked before the next field is read, also where the
  // line as a whole cannot be read quickly.
  struct TCase {
    std::string Triangle;
    std::string Error;
  };
  const TCase cases[] = {
      {"0 7 x 0 0 0 0", "Vertex index 7 out of range in line 10"},
      {"0 0 1 2 0 0 9", "Normal index 9 out of range in line 10"},
      {"0 0 y 2 0 0 9", "'y' is not a valid integer value"},
      {"0 0 1 2 0 0", "List index out of bounds (6)"},
  };
  for (const TCase& c : cases) {
    const std::string text = "Meshes: 1\nm 0 -1\n3\n0 0 0 0 0 0 -1\n1 1 0 0 0 0 -1\n2 0 1 0 0 0 -1\n1\n0 0 1\n1\n" +
                             c.Triangle + "\nMaterials: 0\nBones: 0\n";
    TMemoryStream stream(text);
    TAll3dsMesh model;
    try {
      model.LoadTextFromStream(stream);
      ADD_FAILURE() << c.Triangle << " loaded";
    } catch (const TException& error) {
      EXPECT_NE(std::string(error.what()).find(c.Error), std::string::npos) << error.what();
    }
  }
}

TEST(DegreesToRadiansAsFloat, IsTheLongDoubleConversionRounded) {
  // A stride through every float bit pattern, and every float of the
  // angles motion files hold around 0, 90 and 180 degrees.
  auto expectSame = [](float degrees) {
    const float reference = static_cast<float>(DegreesToRadians(degrees));
    const float quick = DegreesToRadiansAsFloat(degrees);
    if (Bits(quick) != Bits(reference) && !(quick != quick && reference != reference)) {
      ADD_FAILURE() << degrees << " gives " << quick << ", the long double " << reference;
      return false;
    }
    return true;
  };
  for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4093) {
    float degrees;
    const uint32_t b = static_cast<uint32_t>(bits);
    std::memcpy(&degrees, &b, sizeof degrees);
    if (!expectSame(degrees)) return;
  }
  for (float centre : {0.0f, 90.0f, -180.0f}) {
    float degrees = centre;
    for (int i = 0; i < 200000; ++i, degrees = std::nextafter(degrees, 1e9f))
      if (!expectSame(degrees)) return;
  }
}

TEST(BvhMotionNumbers, KeysAreTheGeneralReadingsBitForBit) {
  // One bone of six channels and one of three; the motion lines hold the
  // number forms in plain lines and in lines with commas.
  std::string text =
      "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
      "Yrotation\nJOINT Arm\n{\nOFFSET 1 0 0\nCHANNELS 3 Xrotation Yrotation Zrotation\nEnd Site\n{\nOFFSET 0 1 "
      "0\n}\n}\n}\nMOTION\n";
  const size_t n = kNumberForms.size();
  std::vector<std::string> lines;
  for (size_t i = 0; i < n; ++i) {
    const std::string sep = i % 3 == 2 ? " , " : i % 3 == 1 ? "\t" : " ";
    std::string line;
    for (size_t k = 0; k < 9; ++k) line += (k ? sep : "") + kNumberForms[(i + 5 * k) % n];
    lines.push_back(line);
  }
  text += "Frames: " + std::to_string(n) + "\nFrame Time: 0.1\n";
  for (const std::string& line : lines) text += line + "\n";
  TMemoryStream stream(text);
  TSkeleton skeleton(nullptr);
  skeleton.LoadBvhFromStream(stream);
  ASSERT_EQ(skeleton.Bones.size(), 2u);
  const T3dsBone& hips = *skeleton.Bones[0];
  const T3dsBone& arm = *skeleton.Bones[1];
  ASSERT_EQ(hips.RotateKeys.size(), n);
  TFields fields;
  for (size_t i = 0; i < n; ++i) {
    fields.Split(lines[i]);
    const TBoneKey& move = hips.TranslateKeys[i];
    EXPECT_EQ(Bits(move.Source.x), Bits(fields.Float(0))) << lines[i];
    EXPECT_EQ(Bits(move.Source.y), Bits(fields.Float(1))) << lines[i];
    EXPECT_EQ(Bits(move.Source.z), Bits(fields.Float(2))) << lines[i];
    const TBoneKey& turn = hips.RotateKeys[i];  // Z, X, Y in the file
    EXPECT_EQ(Bits(turn.Source.z), Bits(fields.Float(3))) << lines[i];
    EXPECT_EQ(Bits(turn.Source.x), Bits(fields.Float(4))) << lines[i];
    EXPECT_EQ(Bits(turn.Source.y), Bits(fields.Float(5))) << lines[i];
    const TBoneKey& armTurn = arm.RotateKeys[i];
    EXPECT_EQ(Bits(armTurn.Source.x), Bits(fields.Float(6))) << lines[i];
    EXPECT_EQ(Bits(armTurn.Source.y), Bits(fields.Float(7))) << lines[i];
    EXPECT_EQ(Bits(armTurn.Source.z), Bits(fields.Float(8))) << lines[i];
    for (const TBoneKey* key : {&turn, &armTurn}) {
      EXPECT_EQ(Bits(key->Value.x), Bits(static_cast<float>(DegreesToRadians(key->Source.x))));
      EXPECT_EQ(Bits(key->Value.y), Bits(static_cast<float>(DegreesToRadians(key->Source.y))));
      EXPECT_EQ(Bits(key->Value.z), Bits(static_cast<float>(DegreesToRadians(key->Source.z))));
    }
  }
}

TEST(BvhMotionNumbers, AMotionLineReportsItsFirstMissingOrBadColumn) {
  struct TCase {
    std::string Line;
    std::string Error;
  };
  const TCase cases[] = {
      {"1 2 bad 4 x", "BVH line 9: 'bad' is not a valid floating point value"},
      {"1 2 1e5e 4 5 6", "BVH line 9: '1e5e' is not a valid floating point value"},
      {"1 2", "BVH line 9: List index out of bounds (2): the bones' channels take 3 values, the line holds 2"},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 q", ""},  // values after the channels are not read
      // Near misses of the usual form, each with more of the line after it,
      // are no numbers.
      {"1.2.3 0.000000 0.000000 0.000000", "BVH line 9: '1.2.3' is not a valid floating point value"},
      {"12..5 0.000000 0.000000 0.000000", "BVH line 9: '12..5' is not a valid floating point value"},
      {"1.-5 0.000000 0.000000 0.000000", "BVH line 9: '1.-5' is not a valid floating point value"},
      {"-1-2.5 0.000000 0.000000 0.000000", "BVH line 9: '-1-2.5' is not a valid floating point value"},
      {"--1.5 0.000000 0.000000 0.000000", "BVH line 9: '--1.5' is not a valid floating point value"},
      {"1.5- 0.000000 0.000000 0.000000", "BVH line 9: '1.5-' is not a valid floating point value"},
      {"0.0 1.5.0 0.000000 0.000000 0.000000", "BVH line 9: '1.5.0' is not a valid floating point value"},
  };
  for (const TCase& c : cases) {
    const std::string text = "HIERARCHY\nROOT A\n{\nOFFSET 0 0 0\nCHANNELS 3 Xrotation Yrotation Zrotation\n}\n"
                             "MOTION\nFrames: 2\n" + c.Line + "\n0 0 0\n";
    TMemoryStream stream(text);
    TSkeleton skeleton(nullptr);
    std::string error;
    try {
      skeleton.LoadBvhFromStream(stream);
    } catch (const TException& e) {
      error = e.what();
    }
    EXPECT_EQ(error.substr(0, c.Error.size()), c.Error) << c.Line;
    if (c.Error.empty()) {
      EXPECT_EQ(error, "") << c.Line;
    }
  }
}

}  // namespace

namespace {

// The lines of a text by TTextLines, and whether its last one has a break.
std::vector<std::string> WholeTextLines(const std::string& text, bool& lastEnded) {
  TTextLines lines(text);
  std::vector<std::string> out;
  for (int i = 0; i < lines.Count(); ++i) out.emplace_back(lines.Line(i));
  lastEnded = lines.LastLineEnded();
  return out;
}

TEST(LineReader, GivesTheLinesOfTheWholeTextForEveryWindow) {
  std::vector<std::string> texts = {"",          "a",           "a\n",         "a\r\nb",         "a\rb\r",
                                    "\n\n\r\n\r",  "ab\r\ncd\r",   "\r\n",         "last\r\n",     "cr at end\r",
                                    "1 2 3\n4 5 6", "a\tb\x01\n",  "one\r\n\r\ntwo\n", "long line of text\rshort\r\n"};
  // A NUL ends the text.
  texts.push_back(std::string("x\0yz\n", 5));
  texts.push_back(std::string("x\n\0\n", 4));
  texts.push_back(std::string(1, '\0'));
  for (const std::string& text : texts) {
    bool lastEnded = true;
    const std::vector<std::string> expected = WholeTextLines(text, lastEnded);
    for (size_t window : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{64}}) {
      TMemoryStream stream(text);
      TLoadBudget budget;
      TLineReader reader(stream, budget, window);
      std::vector<std::string> got;
      std::string_view line;
      bool sawLast = false;
      while (reader.Next(line)) {
        ASSERT_FALSE(sawLast) << "a line after the last one";
        got.emplace_back(line);
        if (reader.AtLast()) {
          sawLast = true;
          EXPECT_EQ(reader.LastLineEnded(), lastEnded) << "[" << text << "] window " << window;
        }
      }
      EXPECT_EQ(got, expected) << "[" << text << "] window " << window;
      EXPECT_EQ(sawLast, !expected.empty()) << "[" << text << "] window " << window;
      // Every byte read counts; past a NUL the reader may stop early.
      if (text.find('\0') == std::string::npos) {
        EXPECT_EQ(budget.BytesRead(), static_cast<int64_t>(text.size()));
      } else {
        EXPECT_LE(budget.BytesRead(), static_cast<int64_t>(text.size()));
        EXPECT_GT(budget.BytesRead(), static_cast<int64_t>(text.find('\0')));
      }
    }
  }
}

// How many entries the rest of the text can hold, from its bytes: n entries
// of at least m bytes with their breaks take at least n * m - 1 bytes, since
// only the text's last line may lack its break.
TEST(LineReader, RoomAfterIsWhatTheBytesLeftCanHold) {
  struct TCase {
    const char* name;
    std::string text;
    int linesRead;
    int64_t count;
    int64_t entryBytes;
    size_t room;
  };
  const char* three = "a\n0 0 0\n0 0 0\n0 0 0\n";
  const TCase cases[] = {
      {"CountThatFits", three, 1, 3, 6, 3},
      {"CountBeyondTheBytes", three, 1, 4, 6, 3},
      {"HugeCount", three, 1, 2147483647, 6, 3},
      {"NegativeCount", three, 1, -5, 6, 0},
      {"LastLineWithoutBreak", "a\n0 0 0\n0 0 0\n0 0 0", 1, 9, 6, 3},
      {"LongerEntries", three, 1, 9, 12, 1},
      {"FromTheFirstLine", "0 0 0\n0 0 0\n0 0 0\n", 0, 9, 6, 3},
      {"AfterTheLastLine", three, 4, 9, 6, 0},
      {"CrLfBreaksCountTheirTwoBytes", "a\r\n0 0 0\r\n0 0 0\r\n", 1, 9, 7, 2},
  };
  for (const TCase& c : cases) {
    for (size_t window : {size_t{1}, size_t{3}, size_t{7}, TLineReader::kWindow}) {
      SCOPED_TRACE(std::string(c.name) + ", window " + std::to_string(window));
      TMemoryStream stream(c.text);
      TLoadBudget budget;
      TLineReader reader(stream, budget, window);
      std::string_view line;
      for (int i = 0; i < c.linesRead; ++i) ASSERT_TRUE(reader.Next(line));
      EXPECT_EQ(reader.RoomAfter(c.count, c.entryBytes), c.room);
      // The bound never falls below the entries that actually follow.
      int64_t linesLeft = 0;
      while (reader.Next(line)) ++linesLeft;
      const int64_t entriesLeft = std::min<int64_t>(std::max<int64_t>(c.count, 0), linesLeft);
      if (c.entryBytes <= 7) {
        EXPECT_GE(static_cast<int64_t>(c.room), entriesLeft);  // one line an entry
      }
    }
  }
}

// A model's skeleton is read by a second reader over the same stream: its
// bytes have counted as read once, and the second reading neither counts
// them again nor lets a charge count them as coming.
TEST(LineReader, ASecondReadingCountsNoByteTwice) {
  const std::string text = "first line\nsecond\r\nthird\rlast";
  for (size_t window : {size_t{2}, size_t{5}, TLineReader::kWindow}) {
    SCOPED_TRACE("window " + std::to_string(window));
    TMemoryStream stream(text);
    TLoadBudget budget;
    std::vector<std::string> first, second;
    {
      TLineReader reader(stream, budget, window);
      EXPECT_EQ(reader.Coming(), static_cast<int64_t>(text.size()));
      std::string_view line;
      while (reader.Next(line)) {
        first.emplace_back(line);
        EXPECT_EQ(reader.Coming() + budget.BytesRead(), static_cast<int64_t>(text.size()));
      }
      EXPECT_EQ(reader.Coming(), 0);
    }
    EXPECT_EQ(budget.BytesRead(), static_cast<int64_t>(text.size()));
    stream.SetPosition(0);
    TLineReader again(stream, budget, window, TLineReader::TCount::AlreadyCounted);
    EXPECT_EQ(again.Coming(), 0);
    std::string_view line;
    while (again.Next(line)) second.emplace_back(line);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first, (std::vector<std::string>{"first line", "second", "third", "last"}));
    EXPECT_EQ(budget.BytesRead(), static_cast<int64_t>(text.size()));
  }
}

}  // namespace

namespace {

TEST(BvhMotionNumbers, RandomDecimalsAreTheGeneralReadingsBitForBit) {
  // Lines of 30 values of one bone chain, each an optional sign, 1 to 9
  // digits, a point and 1 to 9 digits (so the short, the quick and the
  // general forms all occur), separated by one or two blanks.
  std::string text = "HIERARCHY\nROOT J0\n{\nOFFSET 0 0 0\nCHANNELS 3 Xrotation Yrotation Zrotation\n";
  for (int b = 1; b < 10; ++b) text += "JOINT J" + std::to_string(b) + "\n{\nOFFSET 0 0 0\nCHANNELS 3 Xrotation Yrotation Zrotation\n";
  for (int b = 0; b < 10; ++b) text += "}\n";
  const int frames = 2000;
  text += "MOTION\nFrames: " + std::to_string(frames) + "\nFrame Time: 0.1\n";
  std::mt19937_64 random(2028);
  std::vector<std::string> lines;
  for (int f = 0; f < frames; ++f) {
    std::string line;
    for (int c = 0; c < 30; ++c) {
      if (c) line += random() % 4 == 0 ? "  " : " ";
      if (random() % 2) line += '-';
      const int whole = 1 + static_cast<int>(random() % 9);
      const int fraction = 1 + static_cast<int>(random() % 9);
      for (int d = 0; d < whole; ++d) line += static_cast<char>('0' + random() % 10);
      line += '.';
      for (int d = 0; d < fraction; ++d) line += static_cast<char>('0' + random() % 10);
    }
    lines.push_back(line);
    text += line + "\n";
  }
  TMemoryStream stream(text);
  TSkeleton skeleton(nullptr);
  skeleton.LoadBvhFromStream(stream);
  ASSERT_EQ(skeleton.Bones.size(), 10u);
  TFields fields;
  for (int f = 0; f < frames; ++f) {
    fields.Split(lines[static_cast<size_t>(f)]);
    for (size_t b = 0; b < 10; ++b) {
      const TBoneKey& key = skeleton.Bones[b]->RotateKeys[static_cast<size_t>(f)];
      const int c = 3 * static_cast<int>(b);
      ASSERT_EQ(Bits(key.Source.x), Bits(fields.Float(c))) << fields.Field(c);
      ASSERT_EQ(Bits(key.Source.y), Bits(fields.Float(c + 1))) << fields.Field(c + 1);
      ASSERT_EQ(Bits(key.Source.z), Bits(fields.Float(c + 2))) << fields.Field(c + 2);
      ASSERT_EQ(Bits(key.Value.x), Bits(static_cast<float>(DegreesToRadians(key.Source.x))));
    }
  }
}

}  // namespace
