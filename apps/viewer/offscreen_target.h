// A picture drawn off the screen: a framebuffer object with an RGBA colour
// buffer and a depth buffer with 8 stencil bits, multisampled when asked,
// and (for a multisampled one) a single-sampled framebuffer the samples are
// resolved into before the pixels are read. Screenshots are drawn here, so
// they get anti-aliasing and an alpha channel whatever the window's pixel
// format has.
//
// Needs the framebuffer-object entry points (FramebufferObjectsAvailable)
// and a current context; the GL names go when the object does.
#pragma once

#include <string>
#include <vector>

#include "ketrel2/render/gl.h"

namespace ketrel2 {

class TOffscreenTarget {
 public:
  TOffscreenTarget() = default;
  ~TOffscreenTarget() { Release(); }
  TOffscreenTarget(const TOffscreenTarget&) = delete;
  TOffscreenTarget& operator=(const TOffscreenTarget&) = delete;

  // Makes the buffers for a picture of that size with `samples` samples a
  // pixel (0 or 1: none; more than the driver offers: its most) and binds
  // the framebuffer for drawing. False with `error` set, nothing bound,
  // when the driver refuses.
  bool Create(int width, int height, int samples, std::string& error);
  // Binds the framebuffer for drawing (Create leaves it bound; resolving
  // binds the window's again).
  void Bind();
  // The samples a pixel the colour buffer has (0: not multisampled).
  int Samples() const { return samples_; }

  // Resolves the samples (when there are any) and reads the picture: RGBA,
  // 8 bits a channel, top row first. Leaves the window's framebuffer bound.
  std::vector<unsigned char> ResolveAndRead();
  // Resolves (or copies) the picture into the window's back buffer and
  // leaves the window's framebuffer bound.
  void ResolveToWindow();
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  void Release();

  int width_ = 0, height_ = 0, samples_ = 0;
  GLuint drawFramebuffer_ = 0, colour_ = 0, depthStencil_ = 0;
  GLuint resolveFramebuffer_ = 0, resolveColour_ = 0;  // multisampled only
};

}  // namespace ketrel2
