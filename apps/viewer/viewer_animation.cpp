// Playback keys, the clock, the pose put into the bones, and the bone lines.
#include "apps/viewer/viewer_animation.h"

#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/render/gl.h"
#include "window/window_system.h"  // VK_ codes
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

// Ties a TPosePlayer to the model's active skeleton and writes the player's pose into the bones
// after each change. The constructor leaves the player null when the active index is out of range,
// the entry is null or the skeleton has no bones, and the other methods then do nothing or return
// an empty result. Keys, a chosen frame and the clock all change the player first and then call
// Apply.
TViewerAnimation::TViewerAnimation(TAll3dsMesh& model) {
  if (model.ActiveSkeleton < 0 || static_cast<size_t>(model.ActiveSkeleton) >= model.Skeletons.size()) return;
  skeleton_ = model.Skeletons[static_cast<size_t>(model.ActiveSkeleton)];
  if (!skeleton_ || skeleton_->Bones.empty()) {
    skeleton_ = nullptr;
    return;
  }
  player_ = std::make_unique<TPosePlayer>(*skeleton_);
}

void TViewerAnimation::Apply() {
  if (player_) ApplyPose(*skeleton_, player_->Pose());
}

bool TViewerAnimation::KeyPressed(int virtualKey) {
  // Handled before the HasKeys test, so the bones of a skeleton without key frames can still be
  // shown.
  if (virtualKey == 'B') {
    if (!player_) return false;
    bonesShown_ = !bonesShown_;
    return true;
  }
  if (!HasKeys()) return false;
  switch (virtualKey) {
    case VK_SPACE: player_->TogglePlaying(); break;
    case VK_LEFT: player_->Step(-1); break;
    case VK_RIGHT: player_->Step(+1); break;
    case VK_HOME: player_->ShowRest(); break;
    default: return false;
  }
  Apply();
  return true;
}

void TViewerAnimation::SetFramesPerSecond(double rate) {
  // A rate of 25 gives a frame time of 0.04 seconds; zero and negative rates are ignored, which
  // also avoids the division by zero.
  if (skeleton_ && rate > 0.0) skeleton_->FrameTime = 1.0 / rate;
}

void TViewerAnimation::Play() {
  // The player offers a toggle, so without the Playing test a second call would pause it.
  if (HasKeys() && !player_->Playing()) {
    player_->TogglePlaying();
    Apply();
  }
}

void TViewerAnimation::ShowFrame(double frame) {
  if (!player_) return;
  player_->ShowFrame(frame);
  Apply();
}

void TViewerAnimation::Update(double seconds) {
  // The first call, and a clock that went back, only set the start.
  if (player_ && lastSeconds_ >= 0.0 && seconds > lastSeconds_ && player_->Advance(seconds - lastSeconds_)) Apply();
  // Stored even while paused, so that playing resumes from the last Update instead of jumping over
  // the whole pause.
  lastSeconds_ = seconds;
}

void TViewerAnimation::DrawBones() const {
  if (!player_) return;
  const TSkeletonPose& pose = player_->Pose();
  const std::vector<TBoneLine> lines = BoneLines(player_->Sampler(), pose);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.Disable(GL_DEPTH_TEST);
  gl.Color3f(0.3f, 0.95f, 1.0f);
  gl.LineWidth(2.0f);
  gl.Begin(GL_LINES);
  for (const TBoneLine& line : lines) {
    gl.Vertex3f(line.From.x, line.From.y, line.From.z);
    gl.Vertex3f(line.To.x, line.To.y, line.To.z);
  }
  gl.End();
  gl.LineWidth(1.0f);
  gl.Color3f(1.0f, 1.0f, 1.0f);
  gl.PointSize(5.0f);
  gl.Begin(GL_POINTS);
  for (size_t i = 0; i < pose.Matrices.size(); ++i) {
    const TVector3 joint = BoneOrigin(pose, i);
    gl.Vertex3f(joint.x, joint.y, joint.z);
  }
  gl.End();
  gl.PointSize(1.0f);
  gl.Enable(GL_DEPTH_TEST);
  gl.Enable(GL_LIGHTING);
}

TPointBounds TViewerAnimation::BoneBounds() const {
  if (!player_) return {};
  return BoneOriginBounds(player_->Rest(), player_->Sampler());
}

std::string TViewerAnimation::Status() const { return HasKeys() ? player_->Describe() : std::string(); }

}  // namespace ketrel2
