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
//   kept by depth, so branches anywhere in the tree find their parent.
// - Bones with position channels followed by rotations read their six
//   columns, position first; with rotations in no known order they read the
//   position and skip the three rotation columns.
// - Motion lines past the declared frame count are ignored (files often end
//   with one more line than they declare). A motion line before the frame
//   count, an OFFSET or CHANNELS line before any bone, and a JOINT outside
//   every bone's block end the load with an error, as does a frame count
//   whose keys the file could never fill.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "math/glmath.h"
#include "platform/errors.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "skeleton/skeleton.h"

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

// A line holds a keyword only if it holds a letter or a brace; plain lines
// of numbers go straight to the motion reader.
bool MayHoldKeyword(std::string_view line) {
  for (char c : line) {
    char folded = static_cast<char>(c | 0x20);
    if ((folded >= 'a' && folded <= 'z') || c == '{' || c == '}') return true;
  }
  return false;
}

std::string LineLabel(int index) { return "line " + std::to_string(index + 1); }

class TBvhReader {
 public:
  TBvhReader(TSkeleton& skeleton, size_t textSize) : skeleton_(skeleton), textSize_(textSize) {}

  void ReadLine(std::string_view line, int index) {
    if (!MayHoldKeyword(line)) {
      ReadMotion(line, index);
      return;
    }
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
      blocks_.push_back(pendingOwner_);
      pendingOwner_ = nullptr;
    }
    if (closes && !blocks_.empty()) blocks_.pop_back();
    if (has("end site")) {
      endSite_ = true;
      pendingOwner_ = nullptr;
    }
    if (isRoot || isJoint) {
      T3dsBone* parent = isJoint ? EnclosingBone() : nullptr;
      if (isJoint && !parent)
        throw TException("BVH " + LineLabel(index) + ": JOINT lies outside every ROOT or JOINT block");
      // A ROOT's name starts one character after the keyword.
      std::string_view name = Trim(After(line, isRoot ? nameAt + 1 : nameAt));
      T3dsBone* bone = skeleton_.CreateBone();
      bone->BoneName = std::string(name);
      if (parent) bone->ParentName = parent->BoneName;
      skeleton_.Bones.push_back(bone);
      skeleton_.NumBones = static_cast<int32_t>(skeleton_.Bones.size());
      lastBone_ = bone;
      // A brace on the bone's own line opens the bone's block.
      if (opens && !closes && !blocks_.empty() && !blocks_.back()) blocks_.back() = bone;
      else pendingOwner_ = bone;
    }
    if (has("offset")) ReadOffset(line, lower.find("offset") + 6 + 1, index);
    if (has("channels")) ReadChannels(lower, lower.find("channels") + 8 + 1, index);
    if (has("frames")) ReadFrameCount(line, lower.find("frames") + 6);

    static constexpr std::array<std::string_view, 11> kKeywords = {
        "end site", "{", "}", "root", "joint", "offset", "hierarchy", "motion", "frame time", "frames", "channels"};
    for (std::string_view keyword : kKeywords)
      if (lower.find(keyword) != std::string_view::npos) return;
    ReadMotion(line, index);
  }

  void Finish() {
    skeleton_.CurrentFrame = 0;
    for (T3dsBone* bone : skeleton_.Bones) bone->BuildMatrix();
  }

 private:
  // The bone of the innermost open block that belongs to a bone.
  T3dsBone* EnclosingBone() const {
    for (size_t i = blocks_.size(); i-- > 0;)
      if (blocks_[i]) return blocks_[i];
    return nullptr;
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
    for (T3dsBone* bone : skeleton_.Bones) {
      if (bone->RotateKeys.size() != frames) bone->RotateKeys.resize(frames);
      if (bone->TranslateKeys.size() != frames) bone->TranslateKeys.resize(frames);
      bone->NumRotateKeys = skeleton_.NumFrames;
      bone->NumTranslateKeys = skeleton_.NumFrames;
    }
    sizedFrames_ = frames;
    sizedBones_ = skeleton_.Bones.size();
  }

  void ReadMotion(std::string_view line, int index) {
    if (!framesSeen_) throw TException("BVH " + LineLabel(index) + ": motion data comes before the Frames line");
    if (skeleton_.CurrentFrame >= skeleton_.NumFrames) return;  // past the declared frames
    int32_t frame = ++skeleton_.CurrentFrame;
    size_t slot = static_cast<size_t>(frame - 1);
    SizeKeys(index);
    fields_.Split(line);
    int c = 0;
    for (T3dsBone* bone : skeleton_.Bones) {
      TBoneKey& rotate = bone->RotateKeys[slot];
      TBoneKey& translate = bone->TranslateKeys[slot];
      int32_t layout = bone->ChannelLayout;
      bool positions = (layout & kPositionFirst) != 0;
      const std::array<int, 3>* axes = RotationAxes(layout & ~kPositionFirst);
      if (positions) {
        translate.Frame = frame;
        translate.Source = TVector3{fields_.Float(c), fields_.Float(c + 1), fields_.Float(c + 2)};
        c += 3;
        if (!axes) {
          // Rotations in no known order: their columns are read and dropped.
          for (int k = 0; k < 3; ++k) fields_.Float(c + k);
          c += 3;
        }
      }
      if (axes) {
        rotate.Frame = frame;
        for (int k = 0; k < 3; ++k) SetAxis(rotate.Source, (*axes)[static_cast<size_t>(k)], fields_.Float(c + k));
        c += 3;
      }
      rotate.Value = TVector3{static_cast<float>(DegreesToRadians(rotate.Source.x)),
                              static_cast<float>(DegreesToRadians(rotate.Source.y)),
                              static_cast<float>(DegreesToRadians(rotate.Source.z))};
      translate.Value = translate.Source;
    }
  }

  TSkeleton& skeleton_;
  size_t textSize_;
  std::string lower_;
  TFields fields_;
  std::vector<T3dsBone*> blocks_;  // open blocks, outermost first; null for End Site and bare braces
  T3dsBone* pendingOwner_ = nullptr;  // the bone whose "{" is still to come
  T3dsBone* lastBone_ = nullptr;
  bool endSite_ = false;
  bool framesSeen_ = false;
  size_t sizedFrames_ = 0;
  size_t sizedBones_ = 0;
};

}  // namespace

void TSkeleton::LoadBvhFromFile(const std::string& fileName) {
  TFileStream stream(fileName);
  LoadBvhFromStream(stream);
}

void TSkeleton::LoadBvhFromStream(TStream& stream) {
  std::string text = stream.ReadRest();
  size_t size = text.size();
  TTextLines lines(std::move(text));
  TBvhReader reader(*this, size);
  for (int i = 0; i < lines.Count(); ++i) {
    std::string_view line = lines[i];
    if (!line.empty()) reader.ReadLine(line, i);
  }
  reader.Finish();
}
