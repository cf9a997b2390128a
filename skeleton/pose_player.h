// Playing a skeleton's key frames: which frame is shown, whether it runs,
// stepping a frame at a time, and the rest pose. Plain state on top of
// TPoseSampler, driven by a clock in seconds, so that any program (and a
// test) can play a skeleton without GL.
//
// The frames played run from the first key frame to the last, or to the
// file's declared frame count when that lies further (text models declare
// the length of their animation in "Frames: "). Playing runs at the
// skeleton's FrameTime and starts again at the first frame after the last.
#pragma once

#include <cstdint>
#include <string>

#include "ketrel2/skeleton/pose.h"

namespace ketrel2 {

class TPosePlayer {
 public:
  // The skeleton must outlive the player and not change while it plays.
  explicit TPosePlayer(const TSkeleton& skeleton);

  // True when the skeleton has keys to play.
  bool HasKeys() const { return sampler_.HasKeys(); }
  int32_t FirstFrame() const { return first_; }
  int32_t LastFrame() const { return last_; }

  bool Playing() const { return playing_; }
  bool AtRest() const { return atRest_; }
  // The frame shown (meaningless at the rest pose).
  double Frame() const { return frame_; }

  // Space: plays from the frame shown (from the first frame at the rest
  // pose) or pauses. Nothing happens without keys.
  void TogglePlaying();
  // Left (-1) and Right (+1): pauses and shows the whole frame before or
  // after the one shown, wrapping around at the ends; from the rest pose
  // Right shows the first frame and Left the last.
  void Step(int direction);
  // Home: pauses and shows the rest pose.
  void ShowRest();
  // Pauses and shows `frame`, key frame numbers as the loaders store them.
  void ShowFrame(double frame);
  // Moves the clock on by `seconds`; while playing the frame advances by
  // seconds / FrameTime. True when the frame shown changed.
  bool Advance(double seconds);

  // The pose shown: the rest pose, or the keys sampled at Frame().
  const TSkeletonPose& Pose() const { return pose_; }
  // The rest pose: the bones' matrices as they were when the player was made.
  const TSkeletonPose& Rest() const { return rest_; }
  const TPoseSampler& Sampler() const { return sampler_; }

  // "rest pose", or "frame 12 of 1-120" with the frame rounded down;
  // "(playing)" or "(paused)" follow.
  std::string Describe() const;

 private:
  void Resample();

  const TSkeleton& skeleton_;
  TPoseSampler sampler_;
  TSkeletonPose rest_;
  TSkeletonPose pose_;
  int32_t first_ = 0;
  int32_t last_ = 0;
  double frame_ = 0.0;
  double playhead_ = 0.0;  // while playing: frame_, or past the last frame while that one shows
  bool playing_ = false;
  bool atRest_ = true;
};

}  // namespace ketrel2
