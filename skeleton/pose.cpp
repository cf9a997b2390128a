// Pose sampling: the keys around a time, interpolated (translation linearly,
// rotation along the shorter arc), each bone's local transform built from
// them, and the matrices composed down the parent chain in Bones order with
// the same operations BuildMatrix uses.
#include "ketrel2/skeleton/pose.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace ketrel2 {

namespace {

bool IsPlaceholder(const TBoneKey& key) {
  return key.Frame == 0 && key.Value.x == 0.0f && key.Value.y == 0.0f && key.Value.z == 0.0f;
}

bool ByFrame(const TBoneKey& a, const TBoneKey& b) { return a.Frame < b.Frame; }

// Where `frame` falls among keys in order of frame: the key at or before it
// and the fraction of the way to the next one (0 when it holds).
struct TKeySpan {
  size_t First;
  size_t Second;
  double Fraction;
};

TKeySpan FindSpan(const TBoneKey* keys, size_t count, double frame) {
  // Before the first key, and a frame that is not a number, hold the first.
  if (!(frame > keys[0].Frame)) return {0, 0, 0.0};
  if (frame >= keys[count - 1].Frame) return {count - 1, count - 1, 0.0};
  // The last key at or before frame; the one after it lies beyond frame.
  const TBoneKey* after =
      std::upper_bound(keys, keys + count, frame, [](double f, const TBoneKey& key) { return f < key.Frame; });
  size_t second = static_cast<size_t>(after - keys);
  size_t first = second - 1;
  double from = keys[first].Frame;
  double to = keys[second].Frame;
  return {first, second, (frame - from) / (to - from)};
}

struct TVector3d {
  double x, y, z;
};

TVector3d Rotate(const TQuaternion& q, const TVector3d& v) {
  // v + 2w (u x v) + 2 u x (u x v), u the vector part of q.
  double cx = q.Y * v.z - q.Z * v.y, cy = q.Z * v.x - q.X * v.z, cz = q.X * v.y - q.Y * v.x;
  double ddx = q.Y * cz - q.Z * cy, ddy = q.Z * cx - q.X * cz, ddz = q.X * cy - q.Y * cx;
  return {v.x + 2.0 * (q.W * cx + ddx), v.y + 2.0 * (q.W * cy + ddy), v.z + 2.0 * (q.W * cz + ddz)};
}

}  // namespace

const TAxisOrder* ChannelAxisOrder(int32_t channelLayout) {
  static constexpr TAxisOrder kXYZ = {0, 1, 2}, kZXY = {2, 0, 1}, kYZX = {1, 2, 0}, kZYX = {2, 1, 0},
                              kXZY = {0, 2, 1}, kYXZ = {1, 0, 2};
  switch (channelLayout & ~2) {
    case 4: return &kXYZ;
    case 8: return &kZXY;
    case 16: return &kYZX;
    case 32: return &kZYX;
    case 64: return &kXZY;
    case 128: return &kYXZ;
    default: return nullptr;
  }
}

bool KeysHoldData(const std::vector<TBoneKey>& keys, int32_t count) {
  size_t n = std::min(keys.size(), count > 0 ? static_cast<size_t>(count) : size_t{0});
  return !std::all_of(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n), IsPlaceholder);
}

void TPoseSampler::ReadTrack(const std::vector<TBoneKey>& keys, int32_t count, TKeyTrack& track) {
  size_t n = std::min(keys.size(), count > 0 ? static_cast<size_t>(count) : size_t{0});
  track.Own = &keys;
  track.Count = 0;
  if (!KeysHoldData(keys, count)) return;
  track.Count = n;
  if (!std::is_sorted(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n), ByFrame)) {
    // Keys of one frame keep their order in the file; the later one holds.
    track.Sorted.assign(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n));
    std::stable_sort(track.Sorted.begin(), track.Sorted.end(), ByFrame);
  }
}

TPoseSampler::TPoseSampler(const TSkeleton& skeleton) {
  const std::vector<T3dsBone*>& bones = skeleton.Bones;
  std::unordered_map<const T3dsBone*, int64_t> index;
  index.reserve(bones.size());
  for (size_t i = 0; i < bones.size(); ++i)
    if (bones[i]) index.emplace(bones[i], static_cast<int64_t>(i));

  bones_.resize(bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    const T3dsBone* bone = bones[i];
    TBoneTrack& track = bones_[i];
    track.Bone = bone;
    if (!bone) continue;
    if (bone->Parent) {
      auto found = index.find(bone->Parent);
      if (found != index.end()) track.ParentSlot = found->second;
      track.Parent = track.ParentSlot >= 0 && track.ParentSlot < static_cast<int64_t>(i) ? track.ParentSlot
                                                                                           : kParentNotBuilt;
    }
    const TAxisOrder* channels = ChannelAxisOrder(bone->ChannelLayout);
    track.KeysReplaceRest = bone->ChannelLayout != 0;
    track.Order = channels ? *channels : kAnglesOrder;
    track.RestRotation = AnglesRotation(bone->Rotation, kAnglesOrder);
    ReadTrack(bone->TranslateKeys, bone->NumTranslateKeys, track.Translation);
    ReadTrack(bone->RotateKeys, bone->NumRotateKeys, track.Rotation);
    for (const TKeyTrack* keys : {&track.Translation, &track.Rotation}) {
      const TBoneKey* first = keys->Keys();
      for (size_t k = 0; k < keys->Count; ++k)
        if (keyFrames_.empty() || keyFrames_.back() != first[k].Frame) keyFrames_.push_back(first[k].Frame);
    }
  }
  std::sort(keyFrames_.begin(), keyFrames_.end());
  keyFrames_.erase(std::unique(keyFrames_.begin(), keyFrames_.end()), keyFrames_.end());
  if (!keyFrames_.empty()) {
    firstFrame_ = keyFrames_.front();
    lastFrame_ = keyFrames_.back();
  }
}

void TPoseSampler::BuildLocal(const TBoneTrack& bone, double frame, clsMatrix& local) {
  const T3dsBone& rest = *bone.Bone;

  // Rotation: the bone's own angles, exactly as BuildMatrix sets them, unless
  // it has rotation keys.
  if (bone.Rotation.Count == 0) {
    local.SetRotationFromAngles(rest.Rotation.x, rest.Rotation.y, rest.Rotation.z);
  } else {
    const TBoneKey* keys = bone.Rotation.Keys();
    TKeySpan span = FindSpan(keys, bone.Rotation.Count, frame);
    TQuaternion key = AnglesRotation(keys[span.First].Value, bone.Order);
    if (span.Fraction != 0.0) key = Slerp(key, AnglesRotation(keys[span.Second].Value, bone.Order), span.Fraction);
    SetRotationFromQuaternion(local, bone.KeysReplaceRest ? key : Multiply(bone.RestRotation, key));
  }

  // Translation: the bone's own, unless it has translation keys.
  if (bone.Translation.Count == 0) {
    local.SetTranslationPart(rest.Translation.x, rest.Translation.y, rest.Translation.z);
    return;
  }
  const TBoneKey* keys = bone.Translation.Keys();
  TKeySpan span = FindSpan(keys, bone.Translation.Count, frame);
  const TVector3& a = keys[span.First].Value;
  const TVector3& b = keys[span.Second].Value;
  double u = span.Fraction;
  // Weighted this way the ends are the keys exactly, also for values so
  // large that their difference would overflow.
  double w = 1.0 - u;
  TVector3d key{w * a.x + u * b.x, w * a.y + u * b.y, w * a.z + u * b.z};
  if (!bone.KeysReplaceRest) {
    // The key moves the bone within its rest frame: rest x key.
    TVector3d turned = Rotate(bone.RestRotation, key);
    key = {rest.Translation.x + turned.x, rest.Translation.y + turned.y, rest.Translation.z + turned.z};
  }
  local.SetTranslationPart(static_cast<float>(key.x), static_cast<float>(key.y), static_cast<float>(key.z));
}

void TPoseSampler::Sample(double frame, TSkeletonPose& pose) const {
  pose.Matrices.resize(bones_.size());
  clsMatrix local;
  for (size_t i = 0; i < bones_.size(); ++i) {
    const TBoneTrack& bone = bones_[i];
    clsMatrix& matrix = pose.Matrices[i];
    if (!bone.Bone) {
      matrix.SetIdentity();
      continue;
    }
    BuildLocal(bone, frame, local);
    // The same steps as BuildMatrix, so a bone without keys under parents
    // without keys comes out bit for bit as its Matrix.
    if (bone.Parent == kNoParent) {
      matrix = local;
    } else {
      if (bone.Parent == kParentNotBuilt) matrix.SetIdentity();
      else matrix = pose.Matrices[static_cast<size_t>(bone.Parent)];
      matrix.ComposeWith(local);
    }
  }
}

TSkeletonPose TPoseSampler::Sample(double frame) const {
  TSkeletonPose pose;
  Sample(frame, pose);
  return pose;
}

TSkeletonPose RestPose(const TSkeleton& skeleton) {
  TSkeletonPose pose;
  pose.Matrices.resize(skeleton.Bones.size());
  for (size_t i = 0; i < skeleton.Bones.size(); ++i)
    if (skeleton.Bones[i]) pose.Matrices[i] = *skeleton.Bones[i]->Matrix;
  return pose;
}

void ApplyPose(TSkeleton& skeleton, const TSkeletonPose& pose) {
  size_t count = std::min(skeleton.Bones.size(), pose.Matrices.size());
  for (size_t i = 0; i < count; ++i)
    if (skeleton.Bones[i]) *skeleton.Bones[i]->Matrix = pose.Matrices[i];
}

std::vector<TBoneLine> BoneLines(const TPoseSampler& sampler, const TSkeletonPose& pose) {
  std::vector<TBoneLine> lines;
  size_t count = std::min(pose.Matrices.size(), sampler.NumBones());
  for (size_t i = 0; i < count; ++i) {
    int64_t parent = sampler.ParentIndex(i);
    if (parent >= 0 && static_cast<size_t>(parent) < count && static_cast<size_t>(parent) != i)
      lines.push_back({BoneOrigin(pose, static_cast<size_t>(parent)), BoneOrigin(pose, i)});
  }
  return lines;
}

void TPointBounds::Add(const TVector3& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
  if (Empty) {
    Min = Max = p;
    Empty = false;
    return;
  }
  Min = TVector3{std::min(Min.x, p.x), std::min(Min.y, p.y), std::min(Min.z, p.z)};
  Max = TVector3{std::max(Max.x, p.x), std::max(Max.y, p.y), std::max(Max.z, p.z)};
}

TPointBounds BoneOriginBounds(const TSkeletonPose& rest, const TPoseSampler& sampler, size_t maxFrames) {
  TPointBounds bounds;
  auto addPose = [&bounds](const TSkeletonPose& pose) {
    for (size_t i = 0; i < pose.Matrices.size(); ++i) bounds.Add(BoneOrigin(pose, i));
  };
  addPose(rest);
  const std::vector<int32_t>& frames = sampler.KeyFrames();
  // Skeletons of very many bones get fewer frames, so that the bones
  // sampled in all stay about four million.
  constexpr size_t kBoneSamples = size_t{1} << 22;
  maxFrames = std::min(maxFrames, kBoneSamples / std::max<size_t>(rest.Matrices.size(), 1));
  size_t count = std::min(frames.size(), std::max<size_t>(maxFrames, 2));
  TSkeletonPose pose;
  for (size_t k = 0; k < count; ++k) {
    // k = 0 and k = count - 1 are the first and the last key frame.
    size_t at = count == frames.size() ? k : (count > 1 ? k * (frames.size() - 1) / (count - 1) : 0);
    sampler.Sample(frames[at], pose);
    addPose(pose);
  }
  return bounds;
}

}  // namespace ketrel2
