// A real OpenGL context for tests: a hidden 800 by 600 SDL window on the X
// display named by DISPLAY (Xvfb in the test scripts; on Windows a hidden
// Win32 window with a WGL context, gl_context_windows.cpp) with the pixel format
// the demo asks for (RGBA 8888, 24-bit depth, 8-bit stencil, double
// buffered), made current, with the `gl` and `glu` tables loaded from the
// driver. A test that cannot get one fails: it never passes by skipping.
#pragma once

#ifdef _WIN32
#include "ketrel2/io/windows_api.h"  // a hidden window with a WGL context
#else
#include <SDL.h>
#endif

#include <string>
#include <vector>

#include "ketrel2/render/gl.h"

namespace ketrel2 {

class TGlContext {
 public:
  TGlContext(int width = 800, int height = 600);
  ~TGlContext();
  TGlContext(const TGlContext&) = delete;
  TGlContext& operator=(const TGlContext&) = delete;

  bool Ok() const { return context_ != nullptr; }
  const std::string& Error() const { return error_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Reads the back buffer (the one being drawn) as RGB rows, top row first.
  std::vector<unsigned char> ReadColour();
  // Reads the stencil buffer, top row first.
  std::vector<unsigned char> ReadStencil();

 private:
#ifdef _WIN32
  HWND window_ = nullptr;
  HDC deviceContext_ = nullptr;
  HGLRC context_ = nullptr;
#else
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
#endif
  TGlFunctions savedGl_;
  TGluFunctions savedGlu_;
  int width_;
  int height_;
  std::string error_;
};

// Level 0 of a texture of the current context, read back with glGetTexImage.
struct TTexture {
  int Width = 0;
  int Height = 0;
  GLint InternalFormat = 0;
  std::vector<uint8_t> Texels;  // level 0 as RGBA, GL's first row first
};

TTexture ReadTexture(GLuint name);

}  // namespace ketrel2
