/*
 * Sets up an OpenGL context on a hidden SDL window and reads pixels, stencil values and textures
 * back from it. The constructor stops at the first step that fails and leaves the reason in
 * error_, so callers check Ok() before drawing or reading. Loading fills the global gl and glu
 * tables, which the destructor returns to their earlier contents.
 */
#include "tests/support/gl_context.h"

#include <cstring>

namespace ketrel2 {

#ifndef _WIN32  // Windows: gl_context_windows.cpp
TGlContext::TGlContext(int width, int height) : savedGl_(gl), savedGlu_(glu), width_(width), height_(height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error_ = std::string("SDL_InitSubSystem: ") + SDL_GetError();
    return;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) {
    error_ = std::string("no X display (video driver ") + (driver ? driver : "none") + ")";
    return;
  }
  // SDL applies these attributes when the window and context are created, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  window_ = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window_) {
    error_ = std::string("SDL_CreateWindow: ") + SDL_GetError();
    return;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window_);
  if (!context) {
    error_ = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
    return;
  }
  if (!LoadGlLibraries("libGL.so.1", "libGLU.so.1") || !ResolveCoreEntryPoints() ||
      !ResolveExtensionEntryPoints()) {
    error_ = "could not resolve the GL entry points";
    SDL_GL_DeleteContext(context);
    return;
  }
  // Stored only once the tables are loaded, so Ok() implies usable entry points and the destructor
  // never deletes a context that was already deleted above.
  context_ = context;
  gl.Viewport(0, 0, width, height);
  gl.ReadBuffer(GL_BACK);
}

TGlContext::~TGlContext() {
  // The context goes before its window, and both before the video subsystem they depend on.
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gl = savedGl_;
  glu = savedGlu_;
}

#endif  // !_WIN32

std::vector<unsigned char> TGlContext::ReadColour() {
  std::vector<unsigned char> rows(static_cast<size_t>(width_) * height_ * 3);
  // The default alignment of 4 would pad rows whose byte length is not a multiple of 4,
  // overrunning the tightly sized buffer.
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  // GL rows are bottom-up; hand them out top row first.
  std::vector<unsigned char> flipped(rows.size());
  size_t stride = static_cast<size_t>(width_) * 3;
  // With a height of 600, output row 0 comes from GL row 599.
  for (int y = 0; y < height_; ++y)
    std::memcpy(&flipped[static_cast<size_t>(y) * stride], &rows[static_cast<size_t>(height_ - 1 - y) * stride], stride);
  return flipped;
}

std::vector<unsigned char> TGlContext::ReadStencil() {
  std::vector<unsigned char> rows(static_cast<size_t>(width_) * height_);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, width_, height_, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, rows.data());
  std::vector<unsigned char> flipped(rows.size());
  size_t stride = static_cast<size_t>(width_);
  for (int y = 0; y < height_; ++y)
    std::memcpy(&flipped[static_cast<size_t>(y) * stride], &rows[static_cast<size_t>(height_ - 1 - y) * stride], stride);
  return flipped;
}

TTexture ReadTexture(GLuint name) {
  TTexture t;
  // The texture stays bound afterwards, so a caller that needs its earlier binding must restore
  // it.
  gl.BindTexture(GL_TEXTURE_2D, name);
  gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &t.Width);
  gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &t.Height);
  gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &t.InternalFormat);
  t.Texels.resize(static_cast<size_t>(t.Width) * static_cast<size_t>(t.Height) * 4);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.Texels.data());
  return t;
}

}  // namespace ketrel2
