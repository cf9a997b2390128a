// Animation channels to bone keys.
#include "ketrel2/gltf_reader/animation_import.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "ketrel2/io/load_budget.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace gltf {

namespace {

// Turns one animation of a glTF document into bone keys, in two passes. The first checks the
// channels and gathers those that move a joint, with their times, values and the rest transform
// between the joint and its parent bone. Only then can one frame step be chosen to suit all the
// gathered times. The second pass samples each gathered channel, converts the samples into the
// parent bone's space and replaces the bone's key list. The frame count is taken last, because it
// is read back from the finished lists.
enum class TInterpolation { Linear, Step, Cubic };

// One gathered channel. ImportAnimation fills and checks it before ValueAt and Key use it, so
// neither of them tests sizes or key order again.
struct TChannelData {
  // Not owned; points at a bone of the skeleton being filled.
  T3dsBone* Bone = nullptr;
  bool Rotation = false;
  TInterpolation Interpolation = TInterpolation::Linear;
  // Seconds: finite, not negative and strictly rising. ValueAt searches them and divides by their
  // differences.
  std::vector<float> Times;
  std::vector<float> Values;  // 3 or 4 per key (times 3 for cubic splines)
  // What turns the node's local transform into the bone's: the nodes
  // between the joint and its parent bone (rest), as rotation and
  // translation.
  TTrs Between;
};

// A rotation is a quaternion of four numbers, a translation has three.
size_t Width(const TChannelData& c) { return c.Rotation ? 4 : 3; }

// The channel's value at time t (within its keys), as the glTF sampler
// gives it.
std::array<double, 4> ValueAt(const TChannelData& c, double t) {
  const size_t w = Width(c);
  const size_t n = c.Times.size();
  // A cubic key holds in-tangent, value and out-tangent in that order, so a rotation key spans 12
  // floats and its value starts 4 floats in.
  const size_t stride = c.Interpolation == TInterpolation::Cubic ? 3 * w : w;
  const size_t offset = c.Interpolation == TInterpolation::Cubic ? w : 0;
  std::array<double, 4> out{0, 0, 0, 1};
  // Returns a copy of out, so two calls give two independent values. For translations the fourth
  // number stays 1 and is not used.
  auto at = [&](size_t k) {
    for (size_t i = 0; i < w; ++i) out[i] = c.Values[k * stride + offset + i];
    return out;
  };
  // Outside the keys the first or last value holds. This also settles a channel with a single key,
  // which has no interval to search.
  if (t <= c.Times.front()) return at(0);
  if (t >= c.Times.back()) return at(n - 1);
  // The last key at or before t: with times 0, 1, 2 and t = 1.5, upper_bound finds index 2, so k
  // is 1 and s becomes 0.5.
  const size_t k = static_cast<size_t>(std::upper_bound(c.Times.begin(), c.Times.end(), static_cast<float>(t)) -
                                       c.Times.begin()) - 1;
  const double t0 = c.Times[k], t1 = c.Times[k + 1];
  const double s = (t - t0) / (t1 - t0);
  if (c.Interpolation == TInterpolation::Step) return at(k);
  if (c.Interpolation == TInterpolation::Cubic) {
    // Cubic Hermite blend of both values, the out-tangent of key k and the in-tangent of key k +
    // 1. Tangents are per second, hence the factor d. At s = 0.5 the values weigh 0.5 each and the
    // tangents 0.125 d and -0.125 d.
    const double d = t1 - t0, s2 = s * s, s3 = s2 * s;
    for (size_t i = 0; i < w; ++i) {
      const double v0 = c.Values[k * stride + w + i], b0 = c.Values[k * stride + 2 * w + i];
      const double v1 = c.Values[(k + 1) * stride + w + i], a1 = c.Values[(k + 1) * stride + i];
      out[i] = (2 * s3 - 3 * s2 + 1) * v0 + (s3 - 2 * s2 + s) * d * b0 + (-2 * s3 + 3 * s2) * v1 + (s3 - s2) * d * a1;
    }
    return out;
  }
  std::array<double, 4> a = at(k), b = at(k + 1);
  if (!c.Rotation) {
    for (size_t i = 0; i < 3; ++i) out[i] = a[i] + s * (b[i] - a[i]);
    return out;
  }
  // Rotations along the shorter arc.
  double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  // A quaternion and its negative are the same rotation; flipping one end keeps the blend from
  // going the long way round.
  if (dot < 0.0) {
    for (double& v : b) v = -v;
    dot = -dot;
  }
  double wa = 1.0 - s, wb = s;
  // For nearly equal rotations sin(angle) comes close to zero, so the plain linear weights stay.
  // Their result is slightly short of unit length, which Key makes good.
  if (dot < 0.9995) {
    const double angle = std::acos(std::min(dot, 1.0));
    wa = std::sin((1.0 - s) * angle) / std::sin(angle);
    wb = std::sin(s * angle) / std::sin(angle);
  }
  for (size_t i = 0; i < 4; ++i) out[i] = wa * a[i] + wb * b[i];
  return out;
}

// Carries a sampled value through Between and stores it as three floats, angles or a position.
// Blending is done on quaternions beforehand; only the finished sample becomes angles.
TBoneKey Key(const TChannelData& c, int32_t frame, std::array<double, 4> v) {
  TBoneKey key;
  key.Frame = frame;
  if (c.Rotation) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    // Blended quaternions need not have unit length. One whose length is zero or not finite gives
    // no usable direction and becomes the identity.
    if (length > 0.0 && std::isfinite(length))
      for (double& x : v) x /= length;
    else
      v = {0, 0, 0, 1};
    const auto q = MultiplyQuaternions(c.Between.R, v);
    const auto angles = AnglesFromQuaternion(q);
    key.Value = {static_cast<float>(angles[0]), static_cast<float>(angles[1]), static_cast<float>(angles[2])};
  } else {
    const TTransform turn = FromTrs(c.Between.T, c.Between.R, {1, 1, 1});
    const auto p = turn.Point({v[0], v[1], v[2]});
    key.Value = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
  }
  key.Source = key.Value;
  return key;
}

}  // namespace

// A malformed channel fails in the first loop, before any bone has been changed. If no channel is
// kept, the skeleton's keys, FrameTime and NumFrames stay as they were.
void ImportAnimation(const TJsonValue& root, size_t index, const TNodeTree& nodes, const TAccessors& accessors,
                     const TSkeletonImport& skins, TLoadBudget& budget, TConversionNotes& notes) {
  const TJsonValue animations = root.Member("animations");
  if (animations.Exists()) animations.RequireArray();
  if (animations.Size() == 0 && index == 0) return;
  if (index >= animations.Size())
    FailAt("animations", "there is no animation " + std::to_string(index) + " (the file has " +
                             std::to_string(animations.Size()) + ")");
  const TJsonValue animation = animations.At(index).RequireObject();
  const TJsonValue channels = animation.Member("channels").RequireArray();
  const TJsonValue samplers = animation.Member("samplers").RequireArray();
  const std::string item = DescribeObject("animation", index, animation.String("name", ""));

  std::vector<TChannelData> kept;
  for (size_t c = 0; c < channels.Size(); ++c) {
    const TJsonValue channel = channels.At(c).RequireObject();
    const int64_t s = channel.Index("sampler", samplers.Size(), "samplers of the animation");
    if (s < 0) channel.Fail("has no sampler");
    const TJsonValue target = channel.Member("target").RequireObject();
    const std::string path = target.Member("path").String();
    const int64_t node = target.Index("node", nodes.Nodes.size(), "nodes");
    // Decided before the node's bone is looked up, so a scale or weights channel is noted even on
    // a node that is no joint.
    if (path != "translation" && path != "rotation") {
      if (path != "scale" && path != "weights") target.Member("path").Fail("\"" + path + "\" is not a path of glTF");
      notes.Add(path == "scale" ? "scale channels are left out (bones have no scale)"
                                : "morph-weight channels are left out",
                item);
      continue;
    }
    // glTF allows a channel without a node; it is passed over without a note.
    if (node < 0) continue;
    // NodeBones is indexed by node and negative for nodes that are no joints. When it is empty,
    // every node counts as such.
    const int32_t bone = skins.NodeBones.empty() ? -1 : skins.NodeBones[static_cast<size_t>(node)];
    if (bone < 0) {
      notes.Add("channels on nodes that are no joints are left out (only the skeleton moves)", item);
      continue;
    }
    const TJsonValue sampler = samplers.At(static_cast<size_t>(s)).RequireObject();
    TChannelData data;
    data.Bone = skins.Skeleton->Bones[static_cast<size_t>(bone)];
    data.Rotation = path == "rotation";
    const std::string interpolation = sampler.String("interpolation", "LINEAR");
    if (interpolation == "STEP")
      data.Interpolation = TInterpolation::Step;
    else if (interpolation == "CUBICSPLINE")
      data.Interpolation = TInterpolation::Cubic;
    else if (interpolation != "LINEAR")
      sampler.Member("interpolation").Fail("\"" + interpolation + "\" is not an interpolation of glTF");
    const int64_t input = sampler.Index("input", accessors.Size(), "accessors");
    const int64_t output = sampler.Index("output", accessors.Size(), "accessors");
    if (input < 0) sampler.Fail("has no input");
    if (output < 0) sampler.Fail("has no output");
    accessors.Require(static_cast<size_t>(input), {"SCALAR"}, {5126}, "an animation's input");
    // Component types are left open, since glTF may store rotations as normalised integers and
    // Floats scales those.
    accessors.Require(static_cast<size_t>(output), {data.Rotation ? "VEC4" : "VEC3"}, {}, "a " + path + " output");
    data.Times = accessors.Floats(static_cast<size_t>(input));
    // Equal times fail too: ValueAt would divide by zero between them.
    for (size_t k = 0; k < data.Times.size(); ++k)
      if (!std::isfinite(data.Times[k]) || data.Times[k] < 0.0f || (k > 0 && !(data.Times[k] > data.Times[k - 1])))
        FailAt(accessors.Info(static_cast<size_t>(input)).Place,
               "key time " + std::to_string(k) + " is not a finite time after the one before it");
    // 5 key times need 5 output elements, or 15 for a cubic spline.
    const size_t needed = data.Times.size() * (data.Interpolation == TInterpolation::Cubic ? 3 : 1);
    if (accessors.Info(static_cast<size_t>(output)).Count != needed)
      FailAt(accessors.Info(static_cast<size_t>(output)).Place,
             "holds " + std::to_string(accessors.Info(static_cast<size_t>(output)).Count) + " values for " +
                 std::to_string(data.Times.size()) + " key times (" + interpolation + " needs " +
                 std::to_string(needed) + ")");
    data.Values = accessors.Floats(static_cast<size_t>(output));
    // The nodes between this joint and its parent bone, at rest.
    const TNodeInfo& info = nodes.Nodes[static_cast<size_t>(node)];
    // Starts as the world transform of everything above the joint. With no joint among its
    // ancestors it stays so, and the root bone takes in all of it.
    TTransform above = nodes.Top;
    if (info.Parent >= 0) above = skins.Worlds[static_cast<size_t>(info.Parent)];
    int64_t parent = info.Parent;
    // Climbs past plain nodes to the nearest ancestor that is a joint.
    while (parent >= 0 && skins.NodeBones[static_cast<size_t>(parent)] < 0)
      parent = nodes.Nodes[static_cast<size_t>(parent)].Parent;
    if (parent >= 0) {
      // The bone's own world transform is rebuilt without scale, as bones have none, before it is
      // taken out of above.
      const TTrs p = Decompose(skins.Worlds[static_cast<size_t>(parent)]);
      above = FromTrs(p.T, p.R, {1, 1, 1}).Inverse() * above;
    }
    data.Between = Decompose(above);
    kept.push_back(std::move(data));
  }
  if (kept.empty()) return;

  // The grid: the smallest step between key times, when every time is a
  // whole number of such steps; a millisecond otherwise.
  std::vector<double> times;
  // One step or cubic channel refines the grid for all channels, since they share a single
  // FrameTime.
  bool fine = false;
  for (const TChannelData& c : kept) {
    times.insert(times.end(), c.Times.begin(), c.Times.end());
    fine = fine || c.Interpolation != TInterpolation::Linear;
  }
  std::sort(times.begin(), times.end());
  // Channels often share key times; a repeated time would give a step of zero.
  times.erase(std::unique(times.begin(), times.end()), times.end());
  // Stays infinite when there is only one distinct time, which then falls back to the millisecond
  // grid.
  double step = std::numeric_limits<double>::infinity();
  for (size_t k = 1; k < times.size(); ++k) step = std::min(step, times[k] - times[k - 1]);
  bool onGrid = std::isfinite(step) && step >= 1e-4;
  for (double t : times) {
    if (!onGrid) break;
    const double frames = t / step;
    // Times 0, 0.5, 0.75 give step 0.25 and frames 0, 2, 3, so they fit; 0, 0.2, 0.5 give 2.5
    // steps and do not. Beyond 1000 frames the tolerance grows with the frame number, as rounding
    // errors in the step add up.
    onGrid = std::fabs(frames - std::round(frames)) < 1e-3 * std::max(1.0, frames / 1000.0);
  }
  if (!onGrid) step = 0.001;
  if (fine) step /= 8.0;
  // Keeps frame numbers, and the products formed from them below, well inside int32_t.
  if (times.back() / step > 1e8)
    FailAt(animation.Place(), "its keys span " + std::to_string(times.back()) + " seconds, too long for key frames");
  auto frameOf = [&](double t) { return static_cast<int32_t>(std::lround(t / step)); };

  for (const TChannelData& c : kept) {
    std::vector<TBoneKey> keys;
    const size_t n = c.Times.size();
    // Upper bound charged before the list grows: a step key yields at most 2 keys, a cubic one at
    // most 4.
    budget.ChargeList(static_cast<int64_t>(n * (c.Interpolation == TInterpolation::Linear ? 1 : 4)), sizeof(TBoneKey),
                      "a glTF animation's keys");
    for (size_t k = 0; k < n; ++k) {
      const int32_t frame = frameOf(c.Times[k]);
      keys.push_back(Key(c, frame, ValueAt(c, c.Times[k])));
      if (k + 1 == n) break;
      const int32_t next = frameOf(c.Times[k + 1]);
      // With keys at frames 0 and 8 the first value is repeated at frame 7, so the change falls
      // between 7 and 8. Neighbouring frames leave no room for a copy.
      if (c.Interpolation == TInterpolation::Step && next - 1 > frame) {
        keys.push_back(Key(c, next - 1, ValueAt(c, c.Times[k])));
      } else if (c.Interpolation == TInterpolation::Cubic) {
        for (int part = 1; part < 4; ++part) {
          // Frames 8 and 16 give 10, 12 and 14. Only two frames apart, the quarters fall on
          // offsets 0, 1 and 1, and the test below keeps just one of them, so frames go on rising.
          const int32_t between = frame + (next - frame) * part / 4;
          if (between <= keys.back().Frame || between >= next) continue;
          keys.push_back(Key(c, between, ValueAt(c, c.Times[k] + (static_cast<double>(c.Times[k + 1]) - c.Times[k]) * part / 4.0)));
        }
      }
    }
    // Replaces the whole list, so if two channels drive the same bone and path, the later one
    // wins.
    std::vector<TBoneKey>& into = c.Rotation ? c.Bone->RotateKeys : c.Bone->TranslateKeys;
    into = std::move(keys);
    (c.Rotation ? c.Bone->NumRotateKeys : c.Bone->NumTranslateKeys) = static_cast<int32_t>(into.size());
  }
  TSkeleton& skeleton = *skins.Skeleton;
  skeleton.FrameTime = step;
  // Looks at all bones, including those this animation does not move, as their lists may hold keys
  // too.
  int32_t last = 0;
  for (const T3dsBone* bone : skeleton.Bones)
    for (const auto* list : {&bone->RotateKeys, &bone->TranslateKeys})
      if (!list->empty()) last = std::max(last, list->back().Frame);
  // Frames count from 0: a last key at frame 23 makes 24 frames.
  skeleton.NumFrames = last + 1;
}

}  // namespace gltf

}  // namespace ketrel2
