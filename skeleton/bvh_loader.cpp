// BVH motion-capture files: the HIERARCHY of nested ROOT, JOINT and End Site
// blocks with their OFFSET and CHANNELS lines, then the MOTION section with
// the frame count, the frame time and one line of channel values per frame.
//
// The loader classifies lines, it does not parse the nesting: a line is
// recognised by the keywords that occur anywhere in its lower-cased copy,
// and the nesting is followed by counting braces. Each ROOT or JOINT line
// makes one bone named by the rest of the line; its OFFSET becomes the
// bone's Translation; its CHANNELS list gives its ChannelLayout, which says
// which motion columns the bone reads. Every motion line fills one rotation
// key and one translation key of every bone.
//
// Choices of this loader where the layout leaves room:
// - A ROOT or JOINT line makes exactly one bone, whatever its name holds:
//   the keyword that comes first on the line decides, and the other keywords
//   are not looked for in the name ("JOINT RootJoint", "JOINT SpineOffset").
// - A JOINT's parent is the bone whose block encloses it; the open blocks are
//   kept by depth, so branches anywhere in the tree find their parent. The
//   bone keeps that parent's index (ParentIndex), and its matrix is built
//   against it, so bones may share names (also up to case); ParentName
//   holds the parent's name as written.
// - Bones with position channels followed by rotations read their six
//   columns, position first; with rotations in no known order they read the
//   position and skip the three rotation columns.
// - Motion lines past the declared frame count are ignored (files often end
//   with one more line than they declare). A motion line before the frame
//   count, an OFFSET or CHANNELS line before any bone, and a JOINT outside
//   every bone's block end the load with an error, as does a frame count
//   whose keys the file could never fill.
// - A file that is not whole says so. Every error names its 1-based line
//   ("BVH line 59: List index out of bounds (59)..."). A hierarchy whose
//   blocks are still open at MOTION or at the end of the file, a file that
//   ends without its MOTION section, and a motion line with fewer values
//   than the bones' channels take are errors. A file that ends before its
//   declared frames (a capture cut short) loads the frames it has: the frame
//   count and the keys are set to them, and a warning says where the file
//   ends. A last line without its line break is taken as cut inside and left
//   out when frames are missing after it, or when it is short of values or
//   holds a value that is no number. More values on a line than the channels take are not read;
//   the first such line is named in a warning.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ketrel2/math/glmath.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/fresh_pages.h"
#include "ketrel2/io/load_budget.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/ascii.h"
#include "ketrel2/io/text.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace {

// Channel layout codes: position channels first, plus the rotation order.
constexpr int32_t kPositionFirst = 2;
constexpr int32_t kRotationXYZ = 4;
constexpr int32_t kRotationZXY = 8;
constexpr int32_t kRotationYZX = 16;
constexpr int32_t kRotationZYX = 32;
constexpr int32_t kRotationXZY = 64;
constexpr int32_t kRotationYXZ = 128;

struct TRotationOrder {
  int32_t Code;
  std::array<std::string_view, 3> Names;  // lower-cased channel names, in file order
  std::array<int, 3> Axes;                // 0 = x, 1 = y, 2 = z, in file order
};

constexpr std::array<TRotationOrder, 6> kRotationOrders = {{
    {kRotationXYZ, {"xrotation", "yrotation", "zrotation"}, {0, 1, 2}},
    {kRotationZXY, {"zrotation", "xrotation", "yrotation"}, {2, 0, 1}},
    {kRotationYZX, {"yrotation", "zrotation", "xrotation"}, {1, 2, 0}},
    {kRotationZYX, {"zrotation", "yrotation", "xrotation"}, {2, 1, 0}},
    {kRotationXZY, {"xrotation", "zrotation", "yrotation"}, {0, 2, 1}},
    {kRotationYXZ, {"yrotation", "xrotation", "zrotation"}, {1, 0, 2}},
}};

// The axes of a rotation code, or null for a code without a rotation order.
const std::array<int, 3>* RotationAxes(int32_t rotationCode) {
  for (const TRotationOrder& order : kRotationOrders)
    if (order.Code == rotationCode) return &order.Axes;
  return nullptr;
}

std::string_view Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

// The text after `position`, or nothing when the line is shorter.
std::string_view After(std::string_view text, size_t position) {
  return position < text.size() ? text.substr(position) : std::string_view();
}

void SetAxis(TVector3& v, int axis, float value) {
  if (axis == 0) v.x = value;
  else if (axis == 1) v.y = value;
  else v.z = value;
}

// Character kinds of motion lines: blanks, characters of numbers, and those
// that make a line no plain motion line (letters other than "e", braces,
// commas and quotes).
enum : unsigned char { kBlank, kFieldChar, kNotPlain };

constexpr std::array<unsigned char, 256> kCharKinds = [] {
  std::array<unsigned char, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    char folded = static_cast<char>(c | 0x20);
    bool letter = folded >= 'a' && folded <= 'z';
    if (c <= ' ') kinds[static_cast<size_t>(c)] = kBlank;
    else if ((letter && folded != 'e') || c == '{' || c == '}' || c == ',' || c == '"')
      kinds[static_cast<size_t>(c)] = kNotPlain;
    else kinds[static_cast<size_t>(c)] = kFieldChar;
  }
  return kinds;
}();

constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr uint64_t kExactFloatDigits = uint64_t(1) << 24;

inline bool IsDigit(unsigned char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Reads the short decimal form at p: an optional sign, up to 9 digits, and
// optionally "." with 1 to 10 digits, whose digits together make at most
// 2^24. Then the value is m / 10^k of two exact floats, and one float
// division gives the correctly rounded value, the same that ParseFloat
// gives. Returns where the form ended; `ok` tells whether it applied.
template <typename Char>
inline const Char* ShortValue(const Char* p, const Char* end, float& value, bool& ok) {
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  uint64_t digits = 0;
  const Char* whole = p;
  while (p < end && IsDigit(static_cast<unsigned char>(*p)) && p - whole < 9)
    digits = digits * 10 + static_cast<unsigned char>(*p++ - '0');
  size_t fractionDigits = 0;
  ok = p > whole;
  if (ok && p < end && *p == '.') {
    const Char* fraction = ++p;
    while (p < end && IsDigit(static_cast<unsigned char>(*p)) && p - fraction < 11)
      digits = digits * 10 + static_cast<unsigned char>(*p++ - '0');
    fractionDigits = static_cast<size_t>(p - fraction);
    ok = fractionDigits > 0 && fractionDigits <= 10;
  }
  ok = ok && digits <= kExactFloatDigits;
  if (ok) {
    value = static_cast<float>(digits) / kPowersOfTen[fractionDigits];
    if (negative) value = -value;
  }
  return p;
}

#if defined(__SSE2__)
// The usual form of a motion value: an optional "-", 1 to 7 digits, ".", 1
// to 7 digits, then a blank, with at least seventeen bytes of the line from
// p on. Its value is ShortValue's (the digits are fewer than 2^24 or the form
// is not taken). False, and nothing moved, for every other text. The field's
// end is found first, from one 16-byte load, so the next field's reading
// waits only for that; the form and the digits are checked beside it.
inline bool QuickValue(const unsigned char*& p, const unsigned char* end, float& value) {
  constexpr uint64_t kZeros = 0x3030303030303030ull;
  // Up to eight digit values, the most significant in the lowest byte.
  auto number = [](uint64_t v) {
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
    return (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
  };
  if (end - p < 17) return false;
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Bytes up to " " (unsigned) are blanks; bytes whose distance from "0" is
  // at most 9 are digits.
  const __m128i blanks = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(' ')), bytes);
  const unsigned blankMask = static_cast<unsigned>(_mm_movemask_epi8(blanks));
  if (blankMask == 0) return false;
  const unsigned length = static_cast<unsigned>(std::countr_zero(blankMask));
  const __m128i fromZero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const unsigned digitMask = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero)));
  const unsigned pointMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
  const bool negative = *p == '-';
  const unsigned first = negative;
  // The field after its sign: digits and exactly one point.
  const unsigned field = ((1u << length) - 1) & ~((1u << first) - 1);
  const unsigned points = pointMask & field;
  if (((digitMask | points) & field) != field || points == 0 || (points & (points - 1)) != 0) return false;
  const unsigned point = static_cast<unsigned>(std::countr_zero(points));
  const unsigned wholeLength = point - first;
  const unsigned fractionLength = length - point - 1;
  if (wholeLength - 1 >= 7 || fractionLength - 1 >= 7) return false;
  uint64_t whole, fraction;
  std::memcpy(&whole, p + first, 8);
  std::memcpy(&fraction, p + point + 1, 8);
  // Digits moved to the top places, so that the places before them are 0s.
  static constexpr uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  const uint64_t digits = number((whole ^ kZeros) << (8 * (8 - wholeLength))) * kScale[fractionLength] +
                          number((fraction ^ kZeros) << (8 * (8 - fractionLength)));
  if (digits > kExactFloatDigits) return false;
  // The sign goes on without a jump: half the values of a capture carry one.
  const float magnitude = static_cast<float>(digits) / kPowersOfTen[fractionLength];
  value = std::bit_cast<float>(std::bit_cast<uint32_t>(magnitude) ^ (static_cast<uint32_t>(negative) << 31));
  p += length;
  return true;
}
#else
// The usual form of a motion value, read sixteen bytes at a time: an
// optional "-", 1 to 7 digits, ".", 1 to 7 digits, then a blank, with at
// least sixteen bytes of the line from the digits on. Its value is
// ShortValue's (the digits are fewer than 2^24 or the form is not taken).
// False, and nothing moved, for every other text.
inline bool QuickValue(const unsigned char*& p, const unsigned char* end, float& value) {
  constexpr uint64_t kZeros = 0x3030303030303030ull;
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  // The high bit of every byte that is no digit (the values are bytes xor "0").
  auto nonDigits = [](uint64_t values) {
    return (((values & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull) | values) & kHighBits;
  };
  // Up to eight digit values, the most significant in the lowest byte.
  auto number = [](uint64_t v) {
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
    return (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
  };
  const unsigned char* q = p;
  const bool negative = *q == '-';
  q += negative;
  if (end - q < 16) return false;
  uint64_t whole;
  std::memcpy(&whole, q, 8);
  const uint64_t wholeValues = whole ^ kZeros;
  const uint64_t wholeOther = nonDigits(wholeValues);
  if (wholeOther == 0) return false;
  const unsigned wholeLength = static_cast<unsigned>(std::countr_zero(wholeOther)) / 8;
  if (wholeLength == 0 || q[wholeLength] != '.') return false;
  uint64_t fraction;
  std::memcpy(&fraction, q + wholeLength + 1, 8);
  const uint64_t fractionValues = fraction ^ kZeros;
  const uint64_t fractionOther = nonDigits(fractionValues);
  if (fractionOther == 0) return false;
  const unsigned fractionLength = static_cast<unsigned>(std::countr_zero(fractionOther)) / 8;
  const unsigned char* after = q + wholeLength + 1 + fractionLength;
  if (fractionLength == 0 || kCharKinds[*after] != kBlank) return false;
  // Digits moved to the top places, so that the places before them are 0s.
  static constexpr uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  const uint64_t digits = number(wholeValues << (8 * (8 - wholeLength))) * kScale[fractionLength] +
                          number(fractionValues << (8 * (8 - fractionLength)));
  if (digits > kExactFloatDigits) return false;
  value = static_cast<float>(digits) / kPowersOfTen[fractionLength];
  if (negative) value = -value;
  p = after;
  return true;
}
#endif

// A value column of a motion line: its text, and its value when the line
// reader could already read it.
struct TMotionField {
  std::string_view Text;
  float Value = 0.0f;
  bool Read = false;
};

// A motion value of any form; errors are ParseFloat's.
float MotionValue(const TMotionField& field) {
  if (field.Read) return field.Value;
  float value = 0.0f;
  bool ok = false;
  const char* end = field.Text.data() + field.Text.size();
  if (ShortValue(field.Text.data(), end, value, ok) == end && ok) return value;
  return ParseFloat(field.Text);
}

// The values of one motion line as the reader takes them: every field's
// value, and the first field that is no number (its error is raised when
// its column is read; fields beyond the bones' columns are never read).
struct TMotionValues {
  std::vector<float> Values;
  int64_t FirstBad = -1;
  std::string_view BadText;

  void Clear() {
    Values.clear();
    FirstBad = -1;
  }
  // Adds the value of a field of any form.
  void AddField(std::string_view text, TLoadBudget& budget) {
    float value = 0.0f;
    try {
      value = MotionValue(TMotionField{text});
    } catch (const TException&) {
      if (FirstBad < 0) {
        FirstBad = static_cast<int64_t>(Values.size());
        BadText = text;
      }
    }
    budget.RoomForOneMore(Values, "a BVH line's list of values");
    Values.push_back(value);
  }
};

// Reads a line that can hold no keyword, field by field where the values
// stand (the fields as TFields splits them), and tells whether it managed.
// Every keyword has a letter other than "e" (which numbers use for
// exponents) or is a brace, so a line without such characters is plain
// motion data. Lines with commas or quotes go the general way, as do all
// others.
bool ScanPlainLine(std::string_view line, TMotionValues& out, TLoadBudget& budget) {
  out.Clear();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(line.data());
  const unsigned char* end = p + line.size();
  while (true) {
    while (p < end && kCharKinds[*p] == kBlank) ++p;
    if (p == end) return true;
    const unsigned char* start = p;
    float value = 0.0f;
    if (QuickValue(p, end, value)) {
      if (out.Values.size() == out.Values.capacity()) budget.RoomForOneMore(out.Values, "a BVH line's list of values");
      out.Values.push_back(value);
      continue;
    }
    bool ok = false;
    p = ShortValue(p, end, value, ok);
    if (ok && (p == end || kCharKinds[*p] == kBlank)) {
      if (out.Values.size() == out.Values.capacity()) budget.RoomForOneMore(out.Values, "a BVH line's list of values");
      out.Values.push_back(value);
      continue;
    }
    for (; p < end && kCharKinds[*p] != kBlank; ++p)
      if (kCharKinds[*p] == kNotPlain) return false;
    out.AddField(std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start)), budget);
  }
}

// What a channel layout code reads: position columns first or not, and the
// axes of its three rotation columns (none when the order is unknown).
struct TColumns {
  bool Positions = false;
  const std::array<int, 3>* Axes = nullptr;
};

TColumns ColumnsFor(int32_t layout) {
  TColumns columns;
  columns.Positions = (layout & kPositionFirst) != 0;
  columns.Axes = RotationAxes(layout & ~kPositionFirst);
  return columns;
}

// Looked up for every bone on every motion line, so taken from a table.
const TColumns& ColumnsOf(int32_t layout) {
  static const std::array<TColumns, 256> table = [] {
    std::array<TColumns, 256> t{};
    for (int32_t code = 0; code < 256; ++code) t[static_cast<size_t>(code)] = ColumnsFor(code);
    return t;
  }();
  static const TColumns none;
  return layout >= 0 && layout < 256 ? table[static_cast<size_t>(layout)] : none;
}

std::string LineLabel(int index) { return "line " + std::to_string(index + 1); }

class TBvhReader {
 public:
  TBvhReader(TSkeleton& skeleton, size_t textSize, TLoadBudget& budget)
      : skeleton_(skeleton), textSize_(textSize), budget_(budget), firstRead_(budget.BytesRead()) {
    fields_.ChargeTo(&budget);
    general_.ChargeTo(&budget);
  }

  void ReadLine(std::string_view line, int index) {
    if (ScanPlainLine(line, motion_, budget_)) {
      ReadMotion(index);
      return;
    }
    // Anything else may change the bones or the frames: the block so far
    // goes to the keys first.
    WriteKeys();
    if (lower_.capacity() < line.size()) budget_.Charge(static_cast<int64_t>(line.size()) + 16, "a BVH line's copy");
    lower_.assign(line);
    for (char& c : lower_) c = AsciiLower(c);
    const std::string_view lower(lower_);

    // A ROOT or JOINT line: the first of the two keywords decides, and the
    // other keywords are looked for only before the name.
    size_t rootAt = lower.find("root");
    size_t jointAt = lower.find("joint");
    bool isRoot = rootAt != std::string_view::npos && (jointAt == std::string_view::npos || rootAt < jointAt);
    bool isJoint = jointAt != std::string_view::npos && !isRoot;
    size_t nameAt = isRoot ? rootAt + 4 : isJoint ? jointAt + 5 : lower.size();
    const std::string_view scope = lower.substr(0, nameAt);
    auto has = [&scope](std::string_view keyword) { return scope.find(keyword) != std::string_view::npos; };

    bool opens = lower.find('{') != std::string_view::npos;
    bool closes = lower.find('}') != std::string_view::npos;
    if (opens) {
      OpenBlock(pendingOwner_);
      pendingOwner_ = kNoBone;
    }
    if (closes && !blocks_.empty()) blocks_.pop_back();
    if (has("end site")) {
      endSite_ = true;
      pendingOwner_ = kNoBone;
    }
    if (isRoot || isJoint) {
      int32_t parent = isJoint ? EnclosingBone() : kNoBone;
      if (isJoint && parent == kNoBone)
        throw TException("BVH " + LineLabel(index) + ": JOINT lies outside every ROOT or JOINT block");
      // A ROOT's name starts one character after the keyword.
      std::string_view name = Trim(After(line, isRoot ? nameAt + 1 : nameAt));
      budget_.Charge(kBoneBytes + 2 * StringHeapBytes(name.size()), "a BVH bone");
      budget_.RoomForOneMore(skeleton_.Bones, "the skeleton's bone list");
      T3dsBone* bone = skeleton_.CreateBone();
      bone->BoneName = std::string(name);
      if (parent != kNoBone) {
        bone->ParentIndex = parent;
        bone->ParentName = skeleton_.Bones[static_cast<size_t>(parent)]->BoneName;
      }
      const int32_t self = static_cast<int32_t>(skeleton_.Bones.size());
      skeleton_.Bones.push_back(bone);
      skeleton_.NumBones = self + 1;
      lastBone_ = bone;
      // A brace on the bone's own line opens the bone's block.
      if (opens && !closes && !blocks_.empty() && blocks_.back().Owner == kNoBone) {
        blocks_.back().Owner = self;
        blocks_.back().Enclosing = self;
      }
      else pendingOwner_ = self;
    }
    if (has("motion") && !blocks_.empty())
      throw TException("BVH " + LineLabel(index) + ": MOTION comes while " + BlocksOpen() +
                       " still open (a \"}\" is missing)");
    if (has("offset")) ReadOffset(line, lower.find("offset") + 6 + 1, index);
    if (has("channels")) ReadChannels(lower, lower.find("channels") + 8 + 1, index);
    if (has("frames")) ReadFrameCount(line, lower.find("frames") + 6);
    if (has("frame time")) ReadFrameTime(line, lower.find("frame time") + 10);

    static constexpr std::array<std::string_view, 11> kKeywords = {
        "end site", "{", "}", "root", "joint", "offset", "hierarchy", "motion", "frame time", "frames", "channels"};
    for (std::string_view keyword : kKeywords)
      if (lower.find(keyword) != std::string_view::npos) return;
    ReadGeneralMotion(line, index);
  }

  // A motion line that holds commas, quotes or letters.
  void ReadGeneralMotion(std::string_view line, int index) {
    general_.Split(line);
    motion_.Clear();
    for (int i = 0; i < general_.Count(); ++i) motion_.AddField(general_.Field(i), budget_);
    ReadMotion(index);
  }

  // After the last line (`lines` of them; the last one without its line
  // break when `lastLineCut`).
  void Finish(int lines) {
    WriteKeys();
    const int32_t framesRead = skeleton_.CurrentFrame;
    skeleton_.CurrentFrame = 0;
    skeleton_.BuildMatrices(&budget_);
    const std::string last = "BVH " + LineLabel(std::max(lines, 1) - 1);
    if (!blocks_.empty())
      throw TException(last + ": the file ends inside the hierarchy: " + BlocksOpen() +
                       " still open (a \"}\" is missing)");
    if (!framesSeen_)
      throw TException(last + ": the file ends without its MOTION section (a MOTION line and a Frames line were "
                              "expected after the hierarchy)");
    if (framesRead < skeleton_.NumFrames) {
      // A capture cut short: the frames it has, as many as there are.
      std::string warning = last + ": the file ends after " + std::to_string(framesRead) + " of " +
                            std::to_string(skeleton_.NumFrames) + " frames";
      if (droppedLine_ >= 0)
        warning += " (" + LineLabel(droppedLine_) + ", cut short inside, is left out)";
      skeleton_.NumFrames = framesRead;
      for (T3dsBone* bone : skeleton_.Bones) {
        if (bone->RotateKeys.size() > static_cast<size_t>(framesRead)) bone->RotateKeys.resize(static_cast<size_t>(framesRead));
        if (bone->TranslateKeys.size() > static_cast<size_t>(framesRead))
          bone->TranslateKeys.resize(static_cast<size_t>(framesRead));
        bone->NumRotateKeys = static_cast<int32_t>(bone->RotateKeys.size());
        bone->NumTranslateKeys = static_cast<int32_t>(bone->TranslateKeys.size());
      }
      Warn(warning);
    }
    if (extraValuesLine_ >= 0)
      Warn("BVH " + LineLabel(extraValuesLine_) + ": the line holds " + std::to_string(extraValues_) +
           " values, the bones' channels take " + std::to_string(extraColumns_) +
           "; the values after them are not read (the first such line)");
  }

  // The last line is not ended by a line break: the file may be cut inside
  // it. If frames are missing even with it, it is left out.
  void LastLineIsCut(int index) { lastCutLine_ = index; }

 private:
  // The index of the bone of the innermost open block that belongs to a
  // bone: kept with each open block, so no search through bare blocks is
  // needed.
  int32_t EnclosingBone() const { return blocks_.empty() ? kNoBone : blocks_.back().Enclosing; }

  std::string BlocksOpen() const {
    return std::to_string(blocks_.size()) + (blocks_.size() == 1 ? " block is" : " blocks are");
  }

  void Warn(const std::string& text) {
    budget_.RoomForOneMore(skeleton_.Warnings, "the load's warnings");
    skeleton_.Warnings.push_back(text);
  }

  void OpenBlock(int32_t owner) {
    int32_t enclosing = owner != kNoBone ? owner : EnclosingBone();
    budget_.RoomForOneMore(blocks_, "the list of open BVH blocks");
    blocks_.push_back(TBlock{owner, enclosing});
  }

  T3dsBone* CurrentBone(const char* keyword, int index) const {
    if (!lastBone_)
      throw TException("BVH " + LineLabel(index) + ": " + keyword + " comes before any ROOT or JOINT");
    return lastBone_;
  }

  void ReadOffset(std::string_view line, size_t valuesAt, int index) {
    if (endSite_) {
      endSite_ = false;  // an End Site's offset is not kept
      return;
    }
    T3dsBone* bone = CurrentBone("OFFSET", index);
    fields_.Split(Trim(After(line, valuesAt)));
    bone->Translation = TVector3{fields_.Float(0), fields_.Float(1), fields_.Float(2)};
    bone->Rotation = TVector3{};
  }

  bool RotationNamesAt(int first, const TRotationOrder& order) const {
    // Compared one by one, so a list that ends early fails only when the
    // names it has begin this order.
    for (int k = 0; k < 3; ++k)
      if (fields_.Field(first + k) != order.Names[static_cast<size_t>(k)]) return false;
    return true;
  }

  void ReadChannels(std::string_view lower, size_t namesAt, int index) {
    if (endSite_) {
      endSite_ = false;
      return;
    }
    T3dsBone* bone = CurrentBone("CHANNELS", index);
    fields_.Split(Trim(After(lower, namesAt)));
    fields_.Int(0);  // the count must be a number; the names say the rest
    if (fields_.Count() < 2) return;
    if (fields_.Field(1) == "xposition") {
      for (int k = 4; k <= 6; ++k) fields_.Field(k);  // six channels are required
      bone->ChannelLayout = kPositionFirst;
      for (const TRotationOrder& order : kRotationOrders) {
        if (RotationNamesAt(4, order)) {
          bone->ChannelLayout = kPositionFirst + order.Code;
          break;
        }
      }
      return;
    }
    for (const TRotationOrder& order : kRotationOrders) {
      if (RotationNamesAt(1, order)) {
        bone->ChannelLayout = order.Code;
        return;
      }
    }
  }

  // The count follows the line's first ":" (or, without one, the keyword).
  void ReadFrameCount(std::string_view line, size_t afterKeyword) {
    size_t colon = line.find(':');
    std::string_view text = Trim(colon != std::string_view::npos ? After(line, colon + 1) : After(line, afterKeyword));
    int32_t frames = CheckCount(ParseInt(text));
    skeleton_.NumFrames = frames;
    skeleton_.CurrentFrame = 0;
    framesSeen_ = true;
  }

  // The seconds per frame follow the line's first ":" (or, without one, the
  // keyword). The rate only serves playback, so a value that is not a
  // positive number keeps the default and the load goes on.
  void ReadFrameTime(std::string_view line, size_t afterKeyword) {
    size_t colon = line.find(':');
    std::string_view text = Trim(colon != std::string_view::npos ? After(line, colon + 1) : After(line, afterKeyword));
    double seconds = 0.0;
    try {
      seconds = ParseDouble(text);
    } catch (const TException&) {
      return;
    }
    if (seconds > 0.0 && std::isfinite(seconds)) skeleton_.FrameTime = seconds;
  }

  // Every bone's key arrays hold NumFrames entries. They are sized when the
  // first motion line after a frame count (or after a new bone) needs them,
  // not on every line.
  void SizeKeys(int index) {
    size_t frames = static_cast<size_t>(skeleton_.NumFrames);
    if (frames == sizedFrames_ && skeleton_.Bones.size() == sizedBones_) return;
    // Keys that the file could not fill with one byte each are not made.
    if (static_cast<unsigned long long>(frames) * skeleton_.Bones.size() > textSize_)
      throw TException("BVH " + LineLabel(index) + ": " + std::to_string(frames) + " frames of " +
                       std::to_string(skeleton_.Bones.size()) + " bones are more than the file can hold");
    // The key slots that this sizing adds: two keys per bone and frame.
    const int64_t slots = static_cast<int64_t>(frames) * static_cast<int64_t>(skeleton_.Bones.size()) -
                          static_cast<int64_t>(std::min(frames, sizedFrames_)) * static_cast<int64_t>(sizedBones_);
    // The rest of the file fills them: it counts as read for the charge.
    const int64_t coming = std::max<int64_t>(0, static_cast<int64_t>(textSize_) - (budget_.BytesRead() - firstRead_));
    budget_.ChargeList(slots, 2 * sizeof(TBoneKey), "the BVH key frames", coming);
    for (T3dsBone* bone : skeleton_.Bones) {
      // Fresh key arrays are made present in one call rather than page by page.
      if (bone->RotateKeys.capacity() < frames) ReserveForFilling(bone->RotateKeys, frames);
      if (bone->RotateKeys.size() != frames) bone->RotateKeys.resize(frames);
      std::vector<TBoneKey>& translations = bone->TranslateKeys;
      if (ColumnsOf(bone->ChannelLayout).Positions || translations.size() >= frames) {
        if (translations.capacity() < frames) ReserveForFilling(translations, frames);
        if (translations.size() != frames) translations.resize(frames);
      } else {
        // The translation keys of a bone without position channels are
        // never written (WriteKeys): the new ones stay zeros, and most bones
        // of a capture are such bones, so their pages go back to the system,
        // a few at a time as the zeros are written, so that the same few
        // pages serve again and again.
        translations.reserve(frames);
        constexpr size_t kRun = 8192;  // keys: 224 KB
        const size_t from = translations.size();
        for (size_t at = from; at < frames;) {
          const size_t next = std::min(frames, at + kRun);
          PrepareForFilling(translations.data() + at, (next - at) * sizeof(TBoneKey));
          translations.resize(next);
          ReturnZeroPages(translations.data() + at, (next - at) * sizeof(TBoneKey));
          at = next;
        }
        // The pages that two runs shared.
        ReturnZeroPages(translations.data() + from, (frames - from) * sizeof(TBoneKey));
      }
      bone->NumRotateKeys = skeleton_.NumFrames;
      bone->NumTranslateKeys = skeleton_.NumFrames;
    }
    sizedFrames_ = frames;
    sizedBones_ = skeleton_.Bones.size();
  }

  // Motion lines are read into a block of rows and written to the keys a
  // block at a time, bone by bone, so each bone's keys are filled in runs
  // rather than one key of every bone per line.
  void ReadMotion(int index) {
    const std::vector<float>& values = motion_.Values;
    if (!framesSeen_)
      throw TException("BVH " + LineLabel(index) + ": motion data" +
                       (values.empty() ? " (a line of only blanks counts as one)" : "") + " comes before the Frames line");
    if (skeleton_.CurrentFrame >= skeleton_.NumFrames) return;  // past the declared frames
    if (index == lastCutLine_ && skeleton_.CurrentFrame + 1 < skeleton_.NumFrames) {
      droppedLine_ = index;  // frames are missing after it: the file was cut inside this line
      return;
    }
    int32_t frame = ++skeleton_.CurrentFrame;
    SizeKeys(index);
    if (rows_ == 0) StartBlock(static_cast<size_t>(frame - 1));
    float* row = staged_.data() + rows_ * columns_;
    try {
      if (values.size() >= columns_ && (motion_.FirstBad < 0 || static_cast<size_t>(motion_.FirstBad) >= columns_)) {
        std::copy_n(values.data(), columns_, row);
      } else {
        // Columns are taken in order, so the first one missing or not a
        // number is the one reported.
        for (size_t c = 0; c < columns_; ++c) {
          if (c >= values.size())
            throw TException(FormatMessage("List index out of bounds (%d)", static_cast<long long>(c)) +
                             ": the bones' channels take " + std::to_string(columns_) + " values, the line holds " +
                             std::to_string(values.size()));
          if (static_cast<int64_t>(c) == motion_.FirstBad) ParseFloat(motion_.BadText);  // raises its error
          row[c] = values[c];
        }
      }
      if (values.size() > columns_ && extraValuesLine_ < 0) {
        extraValuesLine_ = index;
        extraValues_ = values.size();
        extraColumns_ = columns_;
      }
    } catch (const TException&) {
      WriteKeys();  // the lines before this one keep their keys
      // The file's last line, without its line break and short of values
      // or holding a number cut in two: the file was cut inside it.
      if (index != lastCutLine_) throw;
      --skeleton_.CurrentFrame;
      droppedLine_ = index;
      return;
    } catch (...) {
      WriteKeys();
      throw;
    }
    if (++rows_ == kBlockRows) WriteKeys();
  }

  // The columns of each bone, for the block of lines that begins at `slot`.
  void StartBlock(size_t slot) {
    firstSlot_ = slot;
    plans_.clear();
    size_t c = 0;
    for (T3dsBone* bone : skeleton_.Bones) {
      const TColumns& columns = ColumnsOf(bone->ChannelLayout);
      TBonePlan plan{bone, columns.Positions, columns.Axes, c, c};
      if (columns.Positions) {
        c += 6;  // with rotations in no known order, three are read and dropped
        plan.RotationColumn = c - 3;
      } else if (columns.Axes) {
        c += 3;
      }
      budget_.RoomForOneMore(plans_, "the BVH motion columns");
      plans_.push_back(plan);
    }
    columns_ = c;
    if (staged_.size() < kBlockRows * columns_) {
      budget_.ChargeList(static_cast<int64_t>(kBlockRows * columns_ - staged_.size()), sizeof(float),
                         "the BVH motion rows");
      staged_.resize(kBlockRows * columns_);
    }
  }

  // Writes the rows read so far into the keys.
  void WriteKeys() {
    for (const TBonePlan& plan : plans_) {
      TBoneKey* rotate = plan.Bone->RotateKeys.data() + firstSlot_;
      TBoneKey* translate = plan.Bone->TranslateKeys.data() + firstSlot_;
      const float* row = staged_.data();
      for (size_t r = 0; r < rows_; ++r, row += columns_) {
        int32_t frame = static_cast<int32_t>(firstSlot_ + r + 1);
        if (plan.Positions) {
          translate[r].Frame = frame;
          const float* p = row + plan.PositionColumn;
          translate[r].Source = TVector3{p[0], p[1], p[2]};
          translate[r].Value = translate[r].Source;
        }
        if (plan.Axes) {
          rotate[r].Frame = frame;
          const float* p = row + plan.RotationColumn;
          for (size_t k = 0; k < 3; ++k) SetAxis(rotate[r].Source, (*plan.Axes)[k], p[k]);
        }
        const TVector3& degrees = rotate[r].Source;
        rotate[r].Value = TVector3{DegreesToRadiansAsFloat(degrees.x), DegreesToRadiansAsFloat(degrees.y),
                                   DegreesToRadiansAsFloat(degrees.z)};
        // A translation key that no position column writes keeps its Value
        // equal to its Source: both stay as they were.
      }
    }
    rows_ = 0;
  }

  struct TBonePlan {
    T3dsBone* Bone;
    bool Positions;
    const std::array<int, 3>* Axes;
    size_t PositionColumn;
    size_t RotationColumn;
  };
  static constexpr size_t kBlockRows = 64;

  TSkeleton& skeleton_;
  size_t textSize_;
  TLoadBudget& budget_;
  int64_t firstRead_;  // the budget's bytes read when the text began
  std::string lower_;
  TFields fields_;
  TFields general_;
  TMotionValues motion_;              // the values of the motion line being read
  std::vector<TBonePlan> plans_;      // for the block of motion lines being read
  std::vector<float> staged_;         // its values, one row per line
  size_t columns_ = 0;
  size_t rows_ = 0;
  size_t firstSlot_ = 0;
  // An open block: the index in Bones of the bone it belongs to (kNoBone
  // for End Site and bare braces) and of the innermost bone block around it
  // or itself.
  static constexpr int32_t kNoBone = -1;
  struct TBlock {
    int32_t Owner;
    int32_t Enclosing;
  };
  std::vector<TBlock> blocks_;  // open blocks, outermost first
  int32_t pendingOwner_ = kNoBone;  // the bone whose "{" is still to come
  T3dsBone* lastBone_ = nullptr;
  bool endSite_ = false;
  bool framesSeen_ = false;
  int lastCutLine_ = -1;      // the last line, when no line break ends it
  int droppedLine_ = -1;      // that line, left out as cut short
  int extraValuesLine_ = -1;  // the first motion line with values beyond the channels
  size_t extraValues_ = 0;    // how many values it holds
  size_t extraColumns_ = 0;   // and how many the channels took there
  size_t sizedFrames_ = 0;
  size_t sizedBones_ = 0;
};

}  // namespace

void TSkeleton::LoadBvhFromFile(const std::string& fileName) {
  TFileStream stream(fileName);
  RequireBytes(stream, fileName);
  LoadBvhFromStream(stream);
}

void TSkeleton::LoadBvhFromStream(TStream& stream) {
  RequireBytes(stream, "The BVH data");
  Warnings.clear();
  TLoadBudget budget(MemoryLimit);
  // The lines are read in order through a window: the keys take the
  // memory, not a copy of the text.
  TLineReader lines(stream, budget);
  TBvhReader reader(*this, static_cast<size_t>(lines.Size()), budget);
  int i = -1;
  std::string_view line;
  while (lines.Next(line)) {
    ++i;
    if (lines.AtLast() && !lines.LastLineEnded()) reader.LastLineIsCut(i);
    if (line.empty()) continue;
    try {
      reader.ReadLine(line, i);
    } catch (const TException& error) {
      // Every error names its line; those raised here already do.
      const std::string label = "BVH " + LineLabel(i) + ": ";
      if (std::string_view(error.what()).starts_with(label)) throw;
      throw TException(label + error.what());
    }
  }
  reader.Finish(i + 1);
}

}  // namespace ketrel2
