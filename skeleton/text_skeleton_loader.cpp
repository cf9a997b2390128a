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

class TTextSkeletonReader {
 public:
  TTextSkeletonReader(TSkeleton& skeleton, const TTextLines& lines, TLoadBudget& budget)
      : skeleton_(skeleton), lines_(lines), budget_(budget) {}
  void Read();
  // The 1-based number of the line being read.
  int LineNumber() const { return line_ + 1; }

 private:
  std::string_view NextLine() {
    std::string_view line = lines_.Line(++line_);
    lastRead_ = line_;
    return line;
  }
  // Entries that the lines after the current one can fill.
  size_t Room(int32_t count) const { return lines_.RoomAfter(line_, count); }
  int32_t HeaderValue(std::string_view keyword) const { return ParseInt(RemoveAll(lines_[line_], keyword)); }
  void ReadBone(T3dsBone& bone);
  void ReadKeys(std::vector<TBoneKey>& keys, int32_t& count);

  std::string Name(std::string text) {
    budget_.Charge(StringHeapBytes(text.size()), "a bone name");
    return text;
  }

  TSkeleton& skeleton_;
  const TTextLines& lines_;
  TLoadBudget& budget_;
  int line_ = 0;
  int lastRead_ = -1;  // the last line a bone block read
  TFields fields_;
};

void TTextSkeletonReader::Read() {
  line_ = 0;
  // The last line is never examined as a header.
  while (line_ < lines_.Count() - 1) {
    std::string_view line = lines_[line_];
    if (line.starts_with(kFramesKeyword)) skeleton_.NumFrames = HeaderValue(kFramesKeyword);
    if (line.starts_with(kFrameKeyword)) skeleton_.CurrentFrame = HeaderValue(kFrameKeyword);
    if (line.starts_with(kBonesKeyword)) {
      int32_t count = CheckCount(HeaderValue(kBonesKeyword));
      budget_.ChargeList(static_cast<int64_t>(Room(count)), sizeof(T3dsBone*), "the skeleton's bone list");
      skeleton_.Bones.resize(Room(count));
      skeleton_.NumBones = count;
      for (int32_t b = 0; b < count; ++b) {
        // A block has at least one line; without it the read fails first.
        if (static_cast<size_t>(b) >= skeleton_.Bones.size()) NextLine();
        budget_.Charge(kBoneBytes, "a bone");
        T3dsBone* bone = skeleton_.CreateBone();
        skeleton_.Bones[static_cast<size_t>(b)] = bone;
        ReadBone(*bone);
      }
    }
    ++line_;
  }
  if (skeleton_.NumBones > 0) skeleton_.BuildMatrices(&budget_);
  WarnOfACutLastLine(skeleton_.Warnings, lines_, lastRead_);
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
  budget_.ChargeList(static_cast<int64_t>(Room(count)), sizeof(TBoneKey), "a bone's key list");
  keys.resize(Room(count));
  for (int32_t k = 0; k < count; ++k) {
    fields_.Split(NextLine());
    TBoneKey& key = keys[static_cast<size_t>(k)];
    key.Frame = RoundHalfEven(ParseDouble(fields_.Field(0)));
    key.Value = TVector3{fields_.Float(1), fields_.Float(2), fields_.Float(3)};
  }
}

}  // namespace

void ReadTextSkeleton(TSkeleton& skeleton, const TTextLines& lines, TLoadBudget& budget) {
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
  ReadTextSkeleton(*this, TTextLines::FromStream(stream, budget), budget);
}

}  // namespace ketrel2
