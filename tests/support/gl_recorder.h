// A recording stand-in for the GL and GLU entry points. While a TGlRecorder
// lives, every call made through `gl` and `glu` is appended to Calls as text,
// e.g. "glBegin(GL_TRIANGLES)", "glVertex3f(1, 0, 0.5)",
// "glMaterialfv(GL_FRONT, GL_DIFFUSE, [0.8, 0.4, 0.2, 0.5])",
// "glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)". Floats print in their
// shortest exact form. Queries answer plausibly: matrix reads give the
// identity, glGetString(GL_VERSION) gives "1.3", glGenTextures hands out
// 1, 2, 3, ..., glGetIntegerv(GL_ATTRIB_STACK_DEPTH) counts pushes and pops.
// The optional buffer-object entry points are installed too (glGenBuffers
// hands out 1, 2, 3, ...); a test that nulls them in `gl` sees the
// client-array path. Array pointers print as offsets while a buffer is bound
// to their target and as "client" otherwise.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ketrel2/render/gl.h"

namespace ketrel2 {

class TGlRecorder {
 public:
  TGlRecorder();   // installs the recording tables, keeping the previous ones
  ~TGlRecorder();  // puts the previous tables back
  TGlRecorder(const TGlRecorder&) = delete;
  TGlRecorder& operator=(const TGlRecorder&) = delete;

  std::vector<std::string> Calls;
  GLuint NextTextureName = 1;
  GLuint NextBufferName = 1;
  // Buffers bound by glBindBuffer to GL_ARRAY_BUFFER and GL_ELEMENT_ARRAY_BUFFER.
  GLuint BoundArrayBuffer = 0;
  GLuint BoundElementBuffer = 0;
  // glPushAttrib and glPopAttrib move it; glGetIntegerv(GL_ATTRIB_STACK_DEPTH)
  // answers it.
  GLint AttribStackDepth = 0;
  // What glGetString answers for GL_VERSION and GL_EXTENSIONS; empty: "1.3
  // recording" and "GL_ARB_multitexture GL_ARB_texture_env_combine".
  std::string Version;
  std::string Extensions;
  // The framebuffer-object entry points are installed too: framebuffer and
  // renderbuffer names count from NextFramebufferName, the status check
  // answers FramebufferStatus, glGetIntegerv(GL_MAX_SAMPLES) MaxSamples.
  GLuint NextFramebufferName = 1;
  GLenum FramebufferStatus = GL_FRAMEBUFFER_COMPLETE;
  GLint MaxSamples = 0;
  // What glGetIntegerv(GL_STENCIL_BITS) answers.
  GLint StencilBits = 8;

  void Clear() { Calls.clear(); }
  // The calls whose text starts with one of the given prefixes, in order.
  std::vector<std::string> Only(std::initializer_list<std::string_view> prefixes) const;
  // The number of calls of one entry point ("glBegin").
  size_t Count(std::string_view name) const;

  static TGlRecorder* Active();

 private:
  TGlFunctions savedGl_;
  TGluFunctions savedGlu_;
  TGlRecorder* previous_;
};

// The name of a GL constant as the recorder prints it ("GL_TEXTURE_2D"), or the
// number in hexadecimal when it is not known.
std::string GlEnumName(GLenum value);

}  // namespace ketrel2
