// Playback state: the frame shown, the clock, stepping and the rest pose.
#include "ketrel2/skeleton/pose_player.h"

#include <algorithm>
#include <cmath>

namespace ketrel2 {

TPosePlayer::TPosePlayer(const TSkeleton& skeleton)
    : skeleton_(skeleton), sampler_(skeleton), rest_(RestPose(skeleton)), pose_(rest_) {
  first_ = sampler_.FirstFrame();
  last_ = std::max(sampler_.LastFrame(), skeleton.NumFrames);
  if (!sampler_.HasKeys()) last_ = first_;
  frame_ = first_;
}

void TPosePlayer::Resample() {
  if (atRest_) pose_ = rest_;
  else sampler_.Sample(frame_, pose_);
}

void TPosePlayer::TogglePlaying() {
  if (!HasKeys()) return;
  if (playing_) {
    playing_ = false;
    return;
  }
  if (atRest_) {
    atRest_ = false;
    frame_ = first_;
    Resample();
  }
  playhead_ = frame_;
  playing_ = true;
}

void TPosePlayer::Step(int direction) {
  if (!HasKeys() || direction == 0) return;
  playing_ = false;
  double whole = std::floor(frame_);
  if (atRest_) whole = direction > 0 ? first_ : last_;
  else if (direction > 0) whole = whole + 1 > last_ ? first_ : whole + 1;
  // A fractional frame steps back to the whole frame below it first.
  else if (whole == frame_) whole = whole - 1 < first_ ? last_ : whole - 1;
  atRest_ = false;
  frame_ = whole;
  Resample();
}

void TPosePlayer::ShowRest() {
  playing_ = false;
  atRest_ = true;
  Resample();
}

void TPosePlayer::ShowFrame(double frame) {
  playing_ = false;
  atRest_ = false;
  frame_ = std::isfinite(frame) ? frame : first_;
  Resample();
}

bool TPosePlayer::Advance(double seconds) {
  if (!playing_ || !(seconds > 0.0)) return false;
  double frameTime = skeleton_.FrameTime > 0.0 && std::isfinite(skeleton_.FrameTime) ? skeleton_.FrameTime
                                                                                      : kDefaultFrameTime;
  // One round shows every frame for one frame time, the last one included,
  // so it lasts (last - first + 1) frame times.
  double period = static_cast<double>(last_) - first_ + 1.0;
  double playhead = playhead_ + seconds / frameTime;
  if (!(playhead < first_ + period) || playhead < first_) playhead = first_ + std::fmod(playhead - first_, period);
  if (!(playhead >= first_)) playhead = first_;  // also a clock that is not a number
  playhead_ = playhead;
  double next = std::min(playhead, static_cast<double>(last_));
  if (next == frame_) return false;
  frame_ = next;
  Resample();
  return true;
}

std::string TPosePlayer::Describe() const {
  if (atRest_) return "rest pose";
  long long shown = static_cast<long long>(std::floor(frame_));
  return "frame " + std::to_string(shown) + " of " + std::to_string(first_) + "-" + std::to_string(last_) +
         (playing_ ? " (playing)" : " (paused)");
}

}  // namespace ketrel2
