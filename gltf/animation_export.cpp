// Animation export: each key array in order of frame, its values as local
// transforms, times and values into accessors (one time accessor per
// distinct list of frames). The layout is made on one thread, the values
// (a rotation's three sines and cosines a key) bone by bone on several.
#include "ketrel2/gltf/animation_export.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <span>

#include "ketrel2/io/in_parallel.h"
#include "ketrel2/math/quaternion.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace gltf {

namespace {

size_t Count(int32_t value) { return value > 0 ? static_cast<size_t>(value) : 0; }

// The keys of an array in order of frame, the last of each frame kept: the
// array's own keys where their frames already rise (as a BVH's do), else
// `scratch` filled with them. `repeated` tells whether a frame had more
// than one.
std::span<const TBoneKey> OrderedKeys(const std::vector<TBoneKey>& keys, int32_t count, bool& repeated,
                                      std::vector<TBoneKey>& scratch) {
  const std::span<const TBoneKey> given(keys.data(), std::min(keys.size(), Count(count)));
  if (std::adjacent_find(given.begin(), given.end(), [](const TBoneKey& a, const TBoneKey& b) {
        return !(a.Frame < b.Frame);
      }) == given.end())
    return given;
  std::vector<TBoneKey> ordered(given.begin(), given.end());
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const TBoneKey& a, const TBoneKey& b) { return a.Frame < b.Frame; });
  scratch.clear();
  for (const TBoneKey& key : ordered) {
    if (!scratch.empty() && scratch.back().Frame == key.Frame) {
      scratch.back() = key;
      repeated = true;
    } else {
      scratch.push_back(key);
    }
  }
  return scratch;
}

// Where a frame's key lies in time: seconds from the first key frame.
float KeyTime(int32_t frame, int32_t firstFrame, double frameTime) {
  return static_cast<float>((static_cast<double>(frame) - firstFrame) * frameTime);
}

// The ordered keys that get a place in time: frames far apart from the
// first can round to one time as floats, and such a key is left out, so
// that times strictly increase.
std::vector<size_t> KeptKeys(std::span<const TBoneKey> ordered, int32_t firstFrame, double frameTime) {
  std::vector<size_t> kept;
  kept.reserve(ordered.size());
  float last = -1.0f;
  for (size_t k = 0; k < ordered.size(); ++k) {
    const float time = KeyTime(ordered[k].Frame, firstFrame, frameTime);
    if (!(time > last) || !std::isfinite(time)) continue;
    last = time;
    kept.push_back(k);
  }
  return kept;
}

// One channel of a bone, as laid out before its values are made.
struct TChannelPlan {
  bool Present = false;   // the key array holds data
  bool Repeated = false;  // some frame had more than one key
  bool Dropped = false;   // some key's time rounded onto the one before
  int View = -1;          // the values' buffer view (-1: no key kept)
};

struct TBonePlan {
  TChannelPlan Translation, Rotation;
  TConversionNotes Notes;  // merged into the conversion's notes in bone order
};

// The key arrays of a bone, translation then rotation.
const std::vector<TBoneKey>& ChannelKeys(const T3dsBone& bone, bool rotation, int32_t& count) {
  count = rotation ? bone.NumRotateKeys : bone.NumTranslateKeys;
  return rotation ? bone.RotateKeys : bone.TranslateKeys;
}

// The values of the kept keys of one channel, as floats (3 a translation,
// 4 a rotation) into `out`; true when some value was not a finite number
// (written as 0).
bool ChannelValues(const T3dsBone& bone, bool rotation, std::span<const TBoneKey> keys,
                   const std::vector<size_t>& kept, float* out) {
  // BVH bones (those with a channel layout) take their keys as their local
  // transform; text bones compose them onto their rest.
  const bool replace = bone.ChannelLayout != 0;
  bool nonFinite = false;
  auto put = [&](size_t at, float v) {
    if (!std::isfinite(v)) {
      nonFinite = true;
      v = 0.0f;
    }
    out[at] = v;
  };
  if (!rotation) {
    clsMatrix restTurn;
    restTurn.SetRotationFromAngles(bone.Rotation.x, bone.Rotation.y, bone.Rotation.z);
    for (size_t i = 0; i < kept.size(); ++i) {
      TVector3 t = keys[kept[i]].Value;
      if (!replace) {
        restTurn.ApplyRotation(t);
        t = {bone.Translation.x + t.x, bone.Translation.y + t.y, bone.Translation.z + t.z};
      }
      put(3 * i, t.x);
      put(3 * i + 1, t.y);
      put(3 * i + 2, t.z);
    }
    return nonFinite;
  }
  const TAxisOrder* channels = ChannelAxisOrder(bone.ChannelLayout);
  const TAxisOrder order = channels ? *channels : kAnglesOrder;
  const TQuaternion rest = AnglesRotation(bone.Rotation, kAnglesOrder);
  TQuaternion previous;
  size_t next = 0;  // the next kept key
  for (size_t k = 0; k < keys.size() && next < kept.size(); ++k) {
    TQuaternion q = AnglesRotation(keys[k].Value, order);
    if (!replace) q = Multiply(rest, q);
    double length = std::sqrt(q.W * q.W + q.X * q.X + q.Y * q.Y + q.Z * q.Z);
    if (!(length > 0.0) || !std::isfinite(length)) q = TQuaternion{}, length = 1.0;
    q = {q.W / length, q.X / length, q.Y / length, q.Z / length};
    // Neighbours on the same side (every key counts, kept or not), so that
    // glTF's interpolation takes the shorter arc as the sampler does.
    if (k > 0 && q.W * previous.W + q.X * previous.X + q.Y * previous.Y + q.Z * previous.Z < 0.0)
      q = {-q.W, -q.X, -q.Y, -q.Z};
    previous = q;
    if (kept[next] != k) continue;
    put(4 * next, static_cast<float>(q.X));
    put(4 * next + 1, static_cast<float>(q.Y));
    put(4 * next + 2, static_cast<float>(q.Z));
    put(4 * next + 3, static_cast<float>(q.W));
    ++next;
  }
  return nonFinite;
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

  // The layout, on one thread: each channel's times (one accessor per
  // distinct list of frames) and a view for its values, in bone order.
  std::vector<TBonePlan> plans(count);
  std::map<std::vector<int32_t>, int> times;  // time accessor of each list of frames
  TAnimation animation;
  for (size_t b = 0; b < count; ++b) {
    const T3dsBone* bone = skeleton.Bones[b];
    if (!bone) continue;
    for (bool rotation : {false, true}) {
      TChannelPlan& plan = rotation ? plans[b].Rotation : plans[b].Translation;
      int32_t n = 0;
      const std::vector<TBoneKey>& keys = ChannelKeys(*bone, rotation, n);
      if (!KeysHoldData(keys, n)) continue;
      plan.Present = true;
      std::vector<TBoneKey> scratch;
      const std::span<const TBoneKey> ordered = OrderedKeys(keys, n, plan.Repeated, scratch);
      const std::vector<size_t> kept = KeptKeys(ordered, firstFrame, frameTime);
      plan.Dropped = kept.size() < ordered.size();
      if (kept.empty()) continue;
      std::vector<int32_t> frames(kept.size());
      for (size_t i = 0; i < kept.size(); ++i) frames[i] = ordered[kept[i]].Frame;
      auto found = times.find(frames);
      if (found == times.end()) {
        std::vector<float> seconds(frames.size());
        for (size_t i = 0; i < frames.size(); ++i) seconds[i] = KeyTime(frames[i], firstFrame, frameTime);
        const int accessor = asset.AddFloatAccessor(seconds.data(), seconds.size(), "SCALAR", 1);
        asset.Accessors[static_cast<size_t>(accessor)].Min = {seconds.front()};
        asset.Accessors[static_cast<size_t>(accessor)].Max = {seconds.back()};
        found = times.emplace(std::move(frames), accessor).first;
      }
      const size_t width = rotation ? 4 : 3;
      plan.View = asset.AddBufferView(kept.size() * width * sizeof(float), 0);
      TAccessor values;
      values.BufferView = plan.View;
      values.ComponentType = kFloat;
      values.Count = kept.size();
      values.Type = rotation ? "VEC4" : "VEC3";
      TAnimationSampler sampler;
      sampler.Input = found->second;
      sampler.Output = asset.AddAccessor(std::move(values));
      animation.Samplers.push_back(sampler);
      animation.Channels.push_back({static_cast<int>(animation.Samplers.size() - 1), boneNodes[b],
                                    rotation ? "rotation" : "translation"});
    }
  }

  // The values, bone by bone on several threads (the buffer keeps its
  // place: nothing is added to it meanwhile), with each bone's notes in the
  // order one pass would give them.
  InParallel(count, WorkerThreads(count), [&](size_t b, size_t) {
    const T3dsBone* bone = skeleton.Bones[b];
    if (!bone) return;
    for (bool rotation : {false, true}) {
      const TChannelPlan& plan = rotation ? plans[b].Rotation : plans[b].Translation;
      if (!plan.Present) continue;
      TConversionNotes& boneNotes = plans[b].Notes;
      // glTF times strictly increase: one key per frame. The sampler holds
      // the last key of such a frame from that frame on but runs towards
      // the first one before it.
      if (plan.Repeated)
        boneNotes.Add("key frames given more than once keep their last key (the library moves towards the first one "
                      "before that frame)",
                      DescribeObject("bone", b, bone->BoneName));
      if (plan.Dropped) boneNotes.Add("key frames whose times round to the time of the key before them are left out");
      if (plan.View < 0) continue;
      int32_t n = 0;
      const std::vector<TBoneKey>& keys = ChannelKeys(*bone, rotation, n);
      bool repeated = false;
      std::vector<TBoneKey> scratch;
      const std::span<const TBoneKey> ordered = OrderedKeys(keys, n, repeated, scratch);
      const std::vector<size_t> kept = KeptKeys(ordered, firstFrame, frameTime);
      if (ChannelValues(*bone, rotation, ordered, kept, reinterpret_cast<float*>(asset.Data(plan.View))))
        boneNotes.Add("key values that are not finite numbers are written as 0");
    }
  });
  for (const TBonePlan& plan : plans) notes.Merge(plan.Notes);
  animation.Name = name;
  asset.Animations.push_back(std::move(animation));
}

}  // namespace gltf

}  // namespace ketrel2
