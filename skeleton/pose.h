// Poses of a skeleton at any time: the key frames of every bone sampled at a
// frame number (fractional allowed) and the model-space matrices built from
// them along the parent chain, the way BuildMatrix builds the rest pose.
//
// How a key reads, per bone:
// - A key array holds data unless it is empty or every key in it has frame 0
//   and a zero value (the placeholders a BVH bone without position or
//   rotation channels carries); a bone's array without data leaves the
//   bone's own Translation or Rotation in force.
// - Between two keys translation runs linearly and rotation along the
//   shorter arc between the two keys' unit quaternions; before the first key
//   the first holds, after the last the last holds.
// - A bone with a channel layout (read from a BVH file) takes its keys as
//   its local transform: a translation key replaces the OFFSET, a rotation
//   key is turned about the axes in the order of the bone's CHANNELS line
//   (the channel listed first is the outermost rotation).
// - A bone without one (read from a text model) takes its keys relative to
//   its rest pose: local = rest x key, where the key is built like the rest
//   (rotation Rz * Ry * Rx, then translation), so a zero key is the rest.
//
// A skeleton that no bone has keys for gives each bone's Matrix bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include "ketrel2/math/glMatrix.h"
#include "ketrel2/math/quaternion.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

// The axes of a BVH bone's rotation channels in the order its CHANNELS line
// lists them (the channel layout without its position bit), outermost
// first as AnglesRotation takes them; null for a layout without a known
// rotation order (such a bone's keys turn in kAnglesOrder).
const TAxisOrder* ChannelAxisOrder(int32_t channelLayout);

// Whether the first `count` keys of an array hold data: some key is not a
// placeholder of frame 0 with a zero value.
bool KeysHoldData(const std::vector<TBoneKey>& keys, int32_t count);

// The model-space matrix of every bone of a skeleton at one time, in the
// skeleton's Bones order (a slot whose bone is missing holds the identity).
struct TSkeletonPose {
  std::vector<clsMatrix> Matrices;
};

// Samples one skeleton. It reads the bones' keys, parents and channel
// layouts when it is made and refers to the key arrays afterwards: the
// skeleton must outlive it and must not change while it is used.
class TPoseSampler {
 public:
  explicit TPoseSampler(const TSkeleton& skeleton);

  // Every bone's matrix at `frame`, in key frame numbers as the loaders
  // store them. Reuses the storage of `pose`.
  void Sample(double frame, TSkeletonPose& pose) const;
  TSkeletonPose Sample(double frame) const;

  // The first and the last key frame of any bone; both 0 when no bone has
  // keys with data.
  int32_t FirstFrame() const { return firstFrame_; }
  int32_t LastFrame() const { return lastFrame_; }
  bool HasKeys() const { return !keyFrames_.empty(); }
  // Every frame at which some bone has a key with data, in order, once each.
  const std::vector<int32_t>& KeyFrames() const { return keyFrames_; }
  // The index in Bones of bone i's parent as its matrix build found it, or
  // -1 for a root and for a missing bone.
  int64_t ParentIndex(size_t i) const { return bones_[i].ParentSlot; }
  // The skeleton's bone count when the sampler was made.
  size_t NumBones() const { return bones_.size(); }

 private:
  // One key array of a bone in order of frame: the bone's own array when it
  // is in order already (most are), a sorted copy otherwise. Empty when the
  // array holds no data.
  struct TKeyTrack {
    const std::vector<TBoneKey>* Own = nullptr;
    size_t Count = 0;
    std::vector<TBoneKey> Sorted;
    const TBoneKey* Keys() const { return Sorted.empty() ? Own->data() : Sorted.data(); }
  };
  struct TBoneTrack {
    const T3dsBone* Bone = nullptr;  // null for an empty slot of Bones
    // Index in Bones of the parent, kNoParent for a root, kParentNotBuilt
    // for a parent listed at or after the bone (BuildMatrix then finds the
    // parent's matrix still the identity).
    int64_t Parent = kNoParent;
    int64_t ParentSlot = kNoParent;  // the parent's index even when listed later
    bool KeysReplaceRest = false;  // BVH bones; text bones compose keys onto the rest
    TAxisOrder Order = kAnglesOrder;
    TKeyTrack Translation;
    TKeyTrack Rotation;
    TQuaternion RestRotation;
  };
  static constexpr int64_t kNoParent = -1;
  static constexpr int64_t kParentNotBuilt = -2;

  static void ReadTrack(const std::vector<TBoneKey>& keys, int32_t count, TKeyTrack& track);
  static void BuildLocal(const TBoneTrack& bone, double frame, clsMatrix& local);

  std::vector<TBoneTrack> bones_;
  std::vector<int32_t> keyFrames_;
  int32_t firstFrame_ = 0;
  int32_t lastFrame_ = 0;
};

// The rest pose: a copy of every bone's Matrix.
TSkeletonPose RestPose(const TSkeleton& skeleton);

// Writes the pose's matrices into the bones' Matrix (as far as both go), so
// that mesh drawing and everything else that reads bone matrices shows the
// pose. Samplers read no Matrix: they sample the same afterwards. Keep
// RestPose from before the first call to go back to the rest.
void ApplyPose(TSkeleton& skeleton, const TSkeletonPose& pose);

// Where bone i's origin lies at a pose: the translation of its matrix.
inline TVector3 BoneOrigin(const TSkeletonPose& pose, size_t i) {
  const TMatrix44& m = pose.Matrices[i].Elements;
  return TVector3{m[12], m[13], m[14]};
}

// A line from a bone's parent's origin to the bone's own, at a pose.
struct TBoneLine {
  TVector3 From;
  TVector3 To;
};

// One line for every bone with a parent other than itself, in Bones order:
// the skeleton as a stick figure at `pose` (a pose of the sampler's
// skeleton).
std::vector<TBoneLine> BoneLines(const TPoseSampler& sampler, const TSkeletonPose& pose);

// An axis-aligned box; Empty until a point is added.
struct TPointBounds {
  TVector3 Min{};
  TVector3 Max{};
  bool Empty = true;
  void Add(const TVector3& p);
};

// The box around every bone's origin at the rest pose `rest` and at the
// sampler's key frames. When there are more than `maxFrames` key frames
// (fewer for skeletons of over a thousand bones: about four million bone
// samples in all), that many of them spread evenly from the first to the
// last are taken, so the cost stays bounded for any file. Origins that are
// not finite are left out.
TPointBounds BoneOriginBounds(const TSkeletonPose& rest, const TPoseSampler& sampler, size_t maxFrames = 4096);

}  // namespace ketrel2
