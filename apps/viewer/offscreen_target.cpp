// The offscreen picture's framebuffers: made, drawn into, resolved and read.
#include "apps/viewer/offscreen_target.h"

#include <algorithm>  // std::min
#include <cstring>    // std::memcpy

namespace ketrel2 {

namespace {

// One colour and one depth-stencil renderbuffer on a new framebuffer.
bool MakeFramebuffer(int width, int height, int samples, bool withDepth, GLuint& framebuffer, GLuint& colour,
                     GLuint& depthStencil) {
  gl.GenFramebuffers(1, &framebuffer);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl.GenRenderbuffers(1, &colour);
  gl.BindRenderbuffer(GL_RENDERBUFFER, colour);
  // With samples 0 this gives ordinary single-sampled storage, so the same call serves both the
  // drawing and the resolve buffer. Colour and depth must be given the same count, or the
  // framebuffer is incomplete.
  gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  if (withDepth) {
    gl.GenRenderbuffers(1, &depthStencil);
    gl.BindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
  }
  // Only the binding point is cleared; the attachments stay, and the new framebuffer remains
  // bound, which the status check below relies on.
  gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
  return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace

bool TOffscreenTarget::Create(int width, int height, int samples, std::string& error) {
  // Lets Create be called again on the same object: the old names are deleted before new ones
  // overwrite them.
  Release();
  if (!FramebufferObjectsAvailable()) {
    error = "the OpenGL driver has no framebuffer objects (OpenGL 3.0 or GL_ARB_framebuffer_object)";
    return false;
  }
  GLint most = 0;
  gl.GetIntegerv(GL_MAX_SAMPLES, &most);
  // With a driver limit of 8, asking for 16 gives 8, and asking for 1 gives 0. A limit below 2
  // also ends as 0, so a nonzero samples_ means that a resolve framebuffer is needed.
  samples_ = samples > 1 ? std::min<int>(samples, most) : 0;
  if (samples_ < 2) samples_ = 0;
  width_ = width;
  height_ = height;
  bool complete = MakeFramebuffer(width, height, samples_, true, drawFramebuffer_, colour_, depthStencil_);
  if (complete && samples_ > 0) {
    GLuint unused = 0;
    complete = MakeFramebuffer(width, height, 0, false, resolveFramebuffer_, resolveColour_, unused);
    // The second MakeFramebuffer left the resolve framebuffer bound; drawing has to go to the
    // first.
    gl.BindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
  }
  if (!complete) {
    // Also deletes what was made before the refusal, such as a complete drawing framebuffer whose
    // resolve partner failed.
    Release();
    error = "the OpenGL driver refused a " + std::to_string(width) + "x" + std::to_string(height) +
            " offscreen framebuffer with " + std::to_string(samples) + " samples";
    return false;
  }
  return true;
}

std::vector<unsigned char> TOffscreenTarget::ResolveAndRead() {
  std::vector<unsigned char> rows(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
  if (drawFramebuffer_ == 0) return rows;
  GLuint readFrom = drawFramebuffer_;
  if (samples_ > 0) {
    // Each pixel's samples averaged into the single-sampled buffer.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer_);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
    // A multisampled source needs rectangles of equal size here. Only colour is copied, as the
    // resolve framebuffer has no depth buffer.
    gl.BlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    readFrom = resolveFramebuffer_;
  }
  // glReadPixels cannot read a multisampled framebuffer, hence the choice of readFrom.
  gl.BindFramebuffer(GL_FRAMEBUFFER, readFrom);
  gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  // GL's first row is the bottom one.
  const size_t stride = static_cast<size_t>(width_) * 4;
  // Rows are swapped end for end: with height 3, output row 0 comes from row 2, and row 1 stays.
  std::vector<unsigned char> topFirst(rows.size());
  for (int y = 0; y < height_; ++y)
    std::memcpy(&topFirst[static_cast<size_t>(y) * stride], &rows[static_cast<size_t>(height_ - 1 - y) * stride],
                stride);
  return topFirst;
}

void TOffscreenTarget::Bind() {
  if (drawFramebuffer_ != 0) gl.BindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
}

void TOffscreenTarget::ResolveToWindow() {
  if (drawFramebuffer_ == 0) return;
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer_);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl.BlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

void TOffscreenTarget::Release() {
  // With no framebuffer held, no GL call is made, so destroying an object that never had one needs
  // no context.
  if (drawFramebuffer_ == 0 && resolveFramebuffer_ == 0) return;
  if (FramebufferObjectsAvailable()) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    const GLuint renderbuffers[3] = {colour_, depthStencil_, resolveColour_};
    const GLuint framebuffers[2] = {drawFramebuffer_, resolveFramebuffer_};
    // Names that are still 0, such as the resolve pair without multisampling, are ignored by the
    // delete calls.
    gl.DeleteRenderbuffers(3, renderbuffers);
    gl.DeleteFramebuffers(2, framebuffers);
  }
  // Zeroed names make a second Release return at once.
  drawFramebuffer_ = colour_ = depthStencil_ = resolveFramebuffer_ = resolveColour_ = 0;
  samples_ = 0;
}

}  // namespace ketrel2
