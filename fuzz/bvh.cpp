// Loads arbitrary text as a BVH skeleton. The load may fail with the
// library's exception, never otherwise; what it leaves behind must be a
// consistent skeleton: counts that match the arrays, parents among its own
// bones, a frame time above zero, and poses at any frame that a player can
// step through and play.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/skeleton/pose_player.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  bool loaded = true;
  try {
    skeleton->LoadBvhFromStream(stream);
  } catch (const TException&) {
    loaded = false;
  }
  Require(skeleton->NumBones == static_cast<int32_t>(skeleton->Bones.size()));
  for (const T3dsBone* bone : skeleton->Bones) {
    Require(bone->Owner == skeleton);
    Require(bone->NumRotateKeys == static_cast<int32_t>(bone->RotateKeys.size()));
    Require(bone->NumTranslateKeys == static_cast<int32_t>(bone->TranslateKeys.size()));
    Require(!bone->Parent ||
            std::find(skeleton->Bones.begin(), skeleton->Bones.end(), bone->Parent) != skeleton->Bones.end());
  }
  if (loaded) Require(skeleton->CurrentFrame == 0);
  Require(skeleton->FrameTime > 0.0 && std::isfinite(skeleton->FrameTime));
  // Whatever was read samples at any frame: one matrix per bone.
  TPoseSampler sampler(*skeleton);
  for (double frame : {sampler.FirstFrame() - 1.0, sampler.FirstFrame() + 0.25, sampler.LastFrame() + 1.0})
    Require(sampler.Sample(frame).Matrices.size() == skeleton->Bones.size());
  // What a player does with it: the box over the frames, the stick figure,
  // stepping round the ends and a clock running.
  BoneOriginBounds(RestPose(*skeleton), sampler, 8);
  TPosePlayer player(*skeleton);
  player.Step(-1);
  player.Step(+1);
  Require(BoneLines(sampler, player.Pose()).size() <= skeleton->Bones.size());
  player.TogglePlaying();
  player.Advance(1e9);
  Require(!player.HasKeys() || (player.Frame() >= player.FirstFrame() && player.Frame() <= player.LastFrame()));
  return 0;
}
