// Animation export: each key array in order of frame, its values as local
// transforms, times and values into accessors (one time accessor per
// distinct list of frames).
#include "ketrel2/gltf/animation_export.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "ketrel2/math/quaternion.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace gltf {

namespace {

size_t Count(int32_t value) { return value > 0 ? static_cast<size_t>(value) : 0; }

// The keys of an array in order of frame, the last of each frame kept;
// `repeated` tells whether a frame had more than one.
std::vector<TBoneKey> OrderedKeys(const std::vector<TBoneKey>& keys, int32_t count, bool& repeated) {
  std::vector<TBoneKey> ordered(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(
                                                                  std::min(keys.size(), Count(count))));
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const TBoneKey& a, const TBoneKey& b) { return a.Frame < b.Frame; });
  std::vector<TBoneKey> unique;
  for (const TBoneKey& key : ordered) {
    if (!unique.empty() && unique.back().Frame == key.Frame) {
      unique.back() = key;
      repeated = true;
    } else {
      unique.push_back(key);
    }
  }
  return unique;
}

class TAnimationWriter {
 public:
  TAnimationWriter(TAsset& asset, TConversionNotes& notes, int32_t firstFrame, double frameTime)
      : asset_(asset), notes_(notes), firstFrame_(firstFrame), frameTime_(frameTime) {}

  // One channel of `path` on `node`: the frames' times and `values`
  // (`width` floats per key).
  void Channel(int node, const char* path, const std::vector<int32_t>& frames, std::vector<float> values,
               size_t width);
  TAnimation& Animation() { return animation_; }

 private:
  int Times(const std::vector<int32_t>& frames);

  TAsset& asset_;
  TConversionNotes& notes_;
  int32_t firstFrame_;
  double frameTime_;
  std::map<std::vector<int32_t>, int> times_;  // time accessor of each list of frames
  TAnimation animation_;
};

int TAnimationWriter::Times(const std::vector<int32_t>& frames) {
  auto found = times_.find(frames);
  if (found != times_.end()) return found->second;
  std::vector<float> seconds(frames.size());
  for (size_t k = 0; k < frames.size(); ++k)
    seconds[k] = static_cast<float>((static_cast<double>(frames[k]) - firstFrame_) * frameTime_);
  int accessor = asset_.AddFloatAccessor(seconds.data(), seconds.size(), "SCALAR", 1);
  asset_.Accessors[static_cast<size_t>(accessor)].Min = {seconds.front()};
  asset_.Accessors[static_cast<size_t>(accessor)].Max = {seconds.back()};
  times_.emplace(frames, accessor);
  return accessor;
}

void TAnimationWriter::Channel(int node, const char* path, const std::vector<int32_t>& frames,
                               std::vector<float> values, size_t width) {
  // Frames far apart from the first can round to one time as floats: such
  // a key is left out, so that times strictly increase.
  std::vector<int32_t> kept;
  std::vector<float> keptValues;
  float last = -1.0f;
  for (size_t k = 0; k < frames.size(); ++k) {
    float time = static_cast<float>((static_cast<double>(frames[k]) - firstFrame_) * frameTime_);
    if (!(time > last) || !std::isfinite(time)) {
      notes_.Add("key frames whose times round to the time of the key before them are left out");
      continue;
    }
    last = time;
    kept.push_back(frames[k]);
    keptValues.insert(keptValues.end(), values.begin() + static_cast<std::ptrdiff_t>(k * width),
                      values.begin() + static_cast<std::ptrdiff_t>((k + 1) * width));
  }
  for (float& v : keptValues) {
    if (!std::isfinite(v)) {
      notes_.Add("key values that are not finite numbers are written as 0");
      v = 0.0f;
    }
  }
  if (kept.empty()) return;
  TAnimationSampler sampler;
  sampler.Input = Times(kept);
  sampler.Output = asset_.AddFloatAccessor(keptValues.data(), kept.size(), width == 3 ? "VEC3" : "VEC4", width);
  animation_.Samplers.push_back(sampler);
  animation_.Channels.push_back({static_cast<int>(animation_.Samplers.size() - 1), node, path});
}

}  // namespace

void ExportAnimation(const TSkeleton& skeleton, const std::vector<int>& boneNodes, const std::string& name,
                     TAsset& asset, TConversionNotes& notes) {
  const size_t count = std::min(boneNodes.size(), skeleton.Bones.size());

  // The first key frame of any bone is time 0.
  int32_t firstFrame = std::numeric_limits<int32_t>::max();
  bool any = false;
  for (size_t b = 0; b < count; ++b) {
    const T3dsBone* bone = skeleton.Bones[b];
    if (!bone) continue;
    for (auto [keys, n] : {std::pair{&bone->TranslateKeys, bone->NumTranslateKeys},
                           std::pair{&bone->RotateKeys, bone->NumRotateKeys}}) {
      if (!KeysHoldData(*keys, n)) continue;
      any = true;
      for (size_t k = 0; k < std::min(keys->size(), Count(n)); ++k) firstFrame = std::min(firstFrame, (*keys)[k].Frame);
    }
  }
  if (!any) return;
  const double frameTime =
      std::isfinite(skeleton.FrameTime) && skeleton.FrameTime > 0.0 ? skeleton.FrameTime : kDefaultFrameTime;

  TAnimationWriter writer(asset, notes, firstFrame, frameTime);
  auto ordered = [&](const std::vector<TBoneKey>& keys, int32_t n, size_t b) {
    bool repeated = false;
    std::vector<TBoneKey> out = OrderedKeys(keys, n, repeated);
    // glTF times strictly increase: one key per frame. The sampler holds the
    // last key of such a frame from that frame on but runs towards the first
    // one before it.
    if (repeated)
      notes.Add("key frames given more than once keep their last key (the library moves towards the first one "
                "before that frame)",
                DescribeObject("bone", b, skeleton.Bones[b]->BoneName));
    return out;
  };
  for (size_t b = 0; b < count; ++b) {
    const T3dsBone* bone = skeleton.Bones[b];
    if (!bone) continue;
    // BVH bones (those with a channel layout) take their keys as their
    // local transform; text bones compose them onto their rest.
    const bool replace = bone->ChannelLayout != 0;
    const TAxisOrder* channels = ChannelAxisOrder(bone->ChannelLayout);
    const TAxisOrder order = channels ? *channels : kAnglesOrder;
    const TQuaternion rest = AnglesRotation(bone->Rotation, kAnglesOrder);
    clsMatrix restTurn;
    restTurn.SetRotationFromAngles(bone->Rotation.x, bone->Rotation.y, bone->Rotation.z);

    if (KeysHoldData(bone->TranslateKeys, bone->NumTranslateKeys)) {
      std::vector<TBoneKey> keys = ordered(bone->TranslateKeys, bone->NumTranslateKeys, b);
      std::vector<int32_t> frames;
      std::vector<float> values;
      for (const TBoneKey& key : keys) {
        TVector3 t = key.Value;
        if (!replace) {
          restTurn.ApplyRotation(t);
          t = {bone->Translation.x + t.x, bone->Translation.y + t.y, bone->Translation.z + t.z};
        }
        frames.push_back(key.Frame);
        values.insert(values.end(), {t.x, t.y, t.z});
      }
      writer.Channel(boneNodes[b], "translation", frames, std::move(values), 3);
    }

    if (KeysHoldData(bone->RotateKeys, bone->NumRotateKeys)) {
      std::vector<TBoneKey> keys = ordered(bone->RotateKeys, bone->NumRotateKeys, b);
      std::vector<int32_t> frames;
      std::vector<float> values;
      TQuaternion previous;
      for (size_t k = 0; k < keys.size(); ++k) {
        TQuaternion q = AnglesRotation(keys[k].Value, order);
        if (!replace) q = Multiply(rest, q);
        double length = std::sqrt(q.W * q.W + q.X * q.X + q.Y * q.Y + q.Z * q.Z);
        if (!(length > 0.0) || !std::isfinite(length)) q = TQuaternion{}, length = 1.0;
        q = {q.W / length, q.X / length, q.Y / length, q.Z / length};
        // Neighbours on the same side, so that glTF's interpolation takes
        // the shorter arc as the sampler does.
        if (k > 0 && q.W * previous.W + q.X * previous.X + q.Y * previous.Y + q.Z * previous.Z < 0.0)
          q = {-q.W, -q.X, -q.Y, -q.Z};
        previous = q;
        frames.push_back(keys[k].Frame);
        values.insert(values.end(), {static_cast<float>(q.X), static_cast<float>(q.Y), static_cast<float>(q.Z),
                                     static_cast<float>(q.W)});
      }
      writer.Channel(boneNodes[b], "rotation", frames, std::move(values), 4);
    }
  }
  writer.Animation().Name = name;
  asset.Animations.push_back(std::move(writer.Animation()));
}

}  // namespace gltf

}  // namespace ketrel2
