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

#include "math/glMatrix.h"
#include "math/quaternion.h"
#include "skeleton/skeleton.h"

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
  bool HasKeys() const { return hasKeys_; }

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
  int32_t firstFrame_ = 0;
  int32_t lastFrame_ = 0;
  bool hasKeys_ = false;
};

// The rest pose: a copy of every bone's Matrix.
TSkeletonPose RestPose(const TSkeleton& skeleton);
