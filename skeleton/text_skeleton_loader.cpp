// The bone section of a text model file: "Frames: " and "Frame: " headers,
// and "Bones: " n followed by n bone blocks (name, parent name, rest pose,
// translation keys, rotation keys). Every other line is passed over.
#include "ketrel2/skeleton/text_skeleton_loader.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "ketrel2/io/errors.h"
#include "ketrel2/io/load_budget.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/text.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace {

constexpr std::string_view kFramesKeyword = "Frames: ";
constexpr std::string_view kFrameKeyword = "Frame: ";
constexpr std::string_view kBonesKeyword = "Bones: ";

// The fewest bytes, line breaks included, that a bone block and a key take
// in a file that reads: a name line and a parent line (either may be
// empty), a rest pose line of six numbers after its first field, and two
// counts; a key line of four numbers. A number field is at least one byte
// and two of them are at least one byte apart.
constexpr int64_t kBoneBlockBytes = 1 + 1 + 2 * 6 + 2 + 2;
constexpr int64_t kKeyLineBytes = 2 * 4;

class TTextSkeletonReader {
 public:
  TTextSkeletonReader(TSkeleton& skeleton, TLineReader& reader, TLoadBudget& budget)
      : skeleton_(skeleton), lines_(reader), budget_(budget) {}
  void Read();
  // The 1-based number of the line being read.
  int LineNumber() const { return lines_.Index() + 1; }

 private:
  std::string_view NextLine() { return lines_.Take(); }
  // Entries of at least `entryBytes` each that the lines after the current
  // one can fill.
  size_t Room(int32_t count, int64_t entryBytes) const { return lines_.RoomAfter(count, entryBytes); }
  // A list sized by Room counts the rest of the text, which fills it, as
  // read: a valid file is allowed what it would be allowed had the whole
  // text been read first.
  void ChargeList(size_t room, int64_t elementBytes, const char* what) {
    budget_.ChargeList(static_cast<int64_t>(room), elementBytes, what, lines_.Coming());
  }
  int32_t HeaderValue(std::string_view keyword) const { return ParseInt(RemoveAll(lines_.Current(), keyword)); }
  void ReadBone(T3dsBone& bone);
  void ReadKeys(std::vector<TBoneKey>& keys, int32_t& count);

  std::string Name(std::string text) {
    budget_.Charge(StringHeapBytes(text.size()), "a bone name");
    return text;
  }

  TSkeleton& skeleton_;
  TNumberedLines lines_;
  TLoadBudget& budget_;
  TFields fields_;
};

void TTextSkeletonReader::Read() {
  // The last line is never examined as a header.
  for (lines_.First(); lines_.BeforeLast(); lines_.Advance()) {
    const std::string_view line = lines_.Current();
    if (line.starts_with(kFramesKeyword)) skeleton_.NumFrames = HeaderValue(kFramesKeyword);
    if (line.starts_with(kFrameKeyword)) skeleton_.CurrentFrame = HeaderValue(kFrameKeyword);
    if (line.starts_with(kBonesKeyword)) {
      int32_t count = CheckCount(HeaderValue(kBonesKeyword));
      const size_t room = Room(count, kBoneBlockBytes);
      ChargeList(room, sizeof(T3dsBone*), "the skeleton's bone list");
      skeleton_.Bones.resize(room);
      skeleton_.NumBones = count;
      for (int32_t b = 0; b < count; ++b) {
        // Only for a count the text cannot fill: the read below fails.
        if (static_cast<size_t>(b) == skeleton_.Bones.size()) {
          budget_.RoomForOneMore(skeleton_.Bones, "the skeleton's bone list");
          skeleton_.Bones.push_back(nullptr);
        }
        budget_.Charge(kBoneBytes, "a bone");
        T3dsBone* bone = skeleton_.CreateBone();
        skeleton_.Bones[static_cast<size_t>(b)] = bone;
        ReadBone(*bone);
      }
    }
  }
  if (skeleton_.NumBones > 0) skeleton_.BuildMatrices(&budget_);
  lines_.WarnOfACutLastLine(skeleton_.Warnings);
}

void TTextSkeletonReader::ReadBone(T3dsBone& bone) {
  bone.BoneName = Name(RemoveQuotes(NextLine()));
  bone.ParentName = Name(RemoveQuotes(NextLine()));
  fields_.Split(NextLine());  // flags, x, y, z, rx, ry, rz; the flags are not kept
  bone.Translation = TVector3{fields_.Float(1), fields_.Float(2), fields_.Float(3)};
  bone.Rotation = TVector3{fields_.Float(4), fields_.Float(5), fields_.Float(6)};
  ReadKeys(bone.TranslateKeys, bone.NumTranslateKeys);
  ReadKeys(bone.RotateKeys, bone.NumRotateKeys);
}

// A count line, then one key per line: frame (rounded, halves to even), x, y, z.
void TTextSkeletonReader::ReadKeys(std::vector<TBoneKey>& keys, int32_t& count) {
  count = CheckCount(ParseInt(NextLine()));
  const size_t room = Room(count, kKeyLineBytes);
  ChargeList(room, sizeof(TBoneKey), "a bone's key list");
  keys.resize(room);
  for (int32_t k = 0; k < count; ++k) {
    fields_.Split(NextLine());
    if (static_cast<size_t>(k) == keys.size()) {
      budget_.RoomForOneMore(keys, "a bone's key list");
      keys.emplace_back();
    }
    TBoneKey& key = keys[static_cast<size_t>(k)];
    key.Frame = RoundHalfEven(ParseDouble(fields_.Field(0)));
    key.Value = TVector3{fields_.Float(1), fields_.Float(2), fields_.Float(3)};
  }
}

}  // namespace

void ReadTextSkeleton(TSkeleton& skeleton, TLineReader& lines, TLoadBudget& budget) {
  TTextSkeletonReader reader(skeleton, lines, budget);
  try {
    reader.Read();
  } catch (const TException& error) {
    // The place first, then the reading error: the 1-based line being read
    // (for a line past the end, the one that is missing).
    throw TException("line " + std::to_string(reader.LineNumber()) + ": " + error.what());
  }
}

void TSkeleton::LoadTextFromFile(const std::string& fileName) {
  TFileStream stream(fileName);
  RequireBytes(stream, fileName);
  LoadTextFromStream(stream);
}

void TSkeleton::LoadTextFromStream(TStream& stream) {
  RequireBytes(stream, "The text skeleton data");
  Warnings.clear();
  TLoadBudget budget(MemoryLimit);
  TLineReader lines(stream, budget);
  ReadTextSkeleton(*this, lines, budget);
}

}  // namespace ketrel2
