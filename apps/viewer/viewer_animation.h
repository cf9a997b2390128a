// Key-frame playback in the viewer: the model's active skeleton (a text
// model's bones, or a BVH file's) played by a TPosePlayer, its pose put into
// the bones' matrices so that DrawModel and the shadow volumes (built from
// the corners as drawn) follow, and the skeleton drawn as lines from each
// bone's parent to the bone with its joints as points.
//
// Keys: Space plays or pauses, Left and Right step one frame, Home goes
// back to the rest pose, B shows or hides the bone lines.
#pragma once

#include <memory>
#include <string>

#include "ketrel2/skeleton/pose.h"
#include "ketrel2/skeleton/pose_player.h"

namespace ketrel2 {

class TAll3dsMesh;
class TSkeleton;

class TViewerAnimation {
 public:
  // Plays the active skeleton of `model` (not owned; it must outlive this
  // object) when it has bones.
  explicit TViewerAnimation(TAll3dsMesh& model);

  // A skeleton with bones to show; HasKeys: one with keys to play.
  bool HasSkeleton() const { return player_ != nullptr; }
  bool HasKeys() const { return player_ && player_->HasKeys(); }
  // Playing: the pose moves with the clock, so every frame differs.
  bool Playing() const { return player_ && player_->Playing(); }
  const TPosePlayer* Player() const { return player_.get(); }

  // Space, Left, Right, Home and B; true when the key meant something.
  bool KeyPressed(int virtualKey);
  // Plays at `rate` key frames per second from now on (the skeleton's
  // FrameTime becomes 1 / rate).
  void SetFramesPerSecond(double rate);
  // Starts playing (when there are keys).
  void Play();
  // Pauses at `frame`, numbered as the loaders number key frames.
  void ShowFrame(double frame);
  // The clock, in seconds from any start; moves a playing skeleton on.
  void Update(double seconds);

  bool BonesShown() const { return bonesShown_; }
  void ShowBones(bool shown) { bonesShown_ = shown; }
  // The bone lines and joints at the pose shown, in one colour, over
  // everything drawn before (no depth test, no lighting, no texture).
  void DrawBones() const;

  // The box around the bones at the rest pose and over the key frames.
  TPointBounds BoneBounds() const;

  // What the caption shows: "frame 12 of 1-120 (playing)", "rest pose",
  // or nothing when there is nothing to play.
  std::string Status() const;

 private:
  void Apply();

  TSkeleton* skeleton_ = nullptr;
  std::unique_ptr<TPosePlayer> player_;
  bool bonesShown_ = false;
  double lastSeconds_ = -1.0;  // the clock at the previous Update
};

}  // namespace ketrel2
