// The OpenGL and GLU entry points the system calls.
//
// Every GL call of the system goes through the tables `gl` and `glu`, so that
// the rest of the code reads as GL (gl.Begin(GL_TRIANGLES)) while the entry
// points come either from the driver (LoadGlLibraries, ResolveCoreEntryPoints,
// ResolveExtensionEntryPoints, once a context is current) or from a test's
// recording stand-in. GL/gl.h is included for its types and constants only;
// nothing here links against libGL.
#pragma once

#ifdef _WIN32
#include "ketrel2/io/windows_api.h"  // APIENTRY and WINGDIAPI, which Windows' GL/gl.h needs
#endif
#include <GL/gl.h>   // GLenum, GLfloat, ... and the GL_ constants
#include <GL/glu.h>  // GLU constants
#include <GL/glext.h>

#include <string>

namespace ketrel2 {

// One row per entry point: return type, name without the "gl" prefix,
// parameter list, argument list, and how a recording prints the arguments:
//   e enum   m primitive mode   B bitfield   b boolean   i int   u unsigned
//   f float  d double   E float that carries an enum value   x int that does
//   3 three floats (pointer)   v floats (pointer; 1 for GL_SHININESS, else 4)
//   M sixteen floats (pointer: a column-major matrix)
//   o output pointer   g names written (glGenTextures)   q names read
//   p data pointer (not printed)   z size or offset (GLsizeiptr, GLintptr)
//   a vertex-array data: the offset into the bound array buffer, or
//     "client" when the pointer addresses client memory
//   k index data, likewise for the bound element-array buffer
#define KETREL_GL_CORE_FUNCTIONS(X)                                                        \
  X(void, Clear, (GLbitfield mask), (mask), "B")                                           \
  X(void, ClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a), "ffff") \
  X(void, ClearDepth, (GLclampd depth), (depth), "d")                                      \
  X(void, ClearStencil, (GLint s), (s), "i")                                               \
  X(void, ShadeModel, (GLenum mode), (mode), "e")                                          \
  X(void, Hint, (GLenum target, GLenum mode), (target, mode), "ee")                        \
  X(void, Enable, (GLenum cap), (cap), "e")                                                \
  X(void, Disable, (GLenum cap), (cap), "e")                                               \
  X(GLboolean, IsEnabled, (GLenum cap), (cap), "e")                                        \
  X(void, DepthFunc, (GLenum func), (func), "e")                                           \
  X(void, DepthMask, (GLboolean flag), (flag), "b")                                        \
  X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a), "bbbb") \
  X(void, CullFace, (GLenum mode), (mode), "e")                                            \
  X(void, PolygonMode, (GLenum face, GLenum mode), (face, mode), "ee")                     \
  X(void, BlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor), "ee")           \
  X(void, StencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask), "eiu")    \
  X(void, StencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass), "eee") \
  X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height), "iiii") \
  X(void, Lightfv, (GLenum light, GLenum pname, const GLfloat* params), (light, pname, params), "eev") \
  X(void, Materialfv, (GLenum face, GLenum pname, const GLfloat* params), (face, pname, params), "eev") \
  X(void, LoadIdentity, (void), (), "")                                                    \
  X(void, LoadMatrixf, (const GLfloat* m), (m), "M")                                       \
  X(void, MatrixMode, (GLenum mode), (mode), "e")                                          \
  X(void, Translatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "fff")                 \
  X(void, Rotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z), "ffff") \
  X(void, PushMatrix, (void), (), "")                                                      \
  X(void, PopMatrix, (void), (), "")                                                       \
  X(void, PushAttrib, (GLbitfield mask), (mask), "B")                                      \
  X(void, PopAttrib, (void), (), "")                                                       \
  X(void, GetFloatv, (GLenum pname, GLfloat* params), (pname, params), "eo")               \
  X(void, GetIntegerv, (GLenum pname, GLint* params), (pname, params), "eo")               \
  X(void, GetBooleanv, (GLenum pname, GLboolean* params), (pname, params), "eo")           \
  X(const GLubyte*, GetString, (GLenum name), (name), "e")                                 \
  X(GLenum, GetError, (void), (), "")                                                      \
  X(void, Color3f, (GLfloat r, GLfloat g, GLfloat b), (r, g, b), "fff")                    \
  X(void, PointSize, (GLfloat size), (size), "f")                                          \
  X(void, LineWidth, (GLfloat width), (width), "f")                                        \
  X(void, Begin, (GLenum mode), (mode), "m")                                               \
  X(void, End, (void), (), "")                                                             \
  X(void, Vertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "fff")                   \
  X(void, Vertex3fv, (const GLfloat* v), (v), "3")                                         \
  X(void, Vertex4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w), (x, y, z, w), "ffff")      \
  X(void, Normal3fv, (const GLfloat* v), (v), "3")                                         \
  X(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h), "iiii")        \
  X(void, BindTexture, (GLenum target, GLuint texture), (target, texture), "eu")           \
  X(void, GenTextures, (GLsizei n, GLuint* textures), (n, textures), "ig")                 \
  X(void, DeleteTextures, (GLsizei n, const GLuint* textures), (n, textures), "iq")        \
  X(void, TexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param), "eeE") \
  X(void, TexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param), "eex") \
  X(void, GetTexEnviv, (GLenum target, GLenum pname, GLint* params), (target, pname, params), "eeo") \
  X(void, GetTexParameteriv, (GLenum target, GLenum pname, GLint* params), (target, pname, params), "eeo") \
  X(void, GetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint* params), (target, level, pname, params), "eieo") \
  X(void, GetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels), (target, level, format, type, pixels), "eieep") \
  X(void, PixelStorei, (GLenum pname, GLint param), (pname, param), "ei")                  \
  X(void, TexImage2D, (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels), (target, level, internalFormat, width, height, border, format, type, pixels), "eixiiieep") \
  X(void, ReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid* pixels), (x, y, w, h, format, type, pixels), "iiiieep") \
  X(void, ReadBuffer, (GLenum mode), (mode), "e")                                          \
  X(void, Finish, (void), (), "")                                                          \
  X(void, EnableClientState, (GLenum array), (array), "e")                                 \
  X(void, DisableClientState, (GLenum array), (array), "e")                                \
  X(void, VertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer), (size, type, stride, pointer), "ieia") \
  X(void, NormalPointer, (GLenum type, GLsizei stride, const GLvoid* pointer), (type, stride, pointer), "eia") \
  X(void, TexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer), (size, type, stride, pointer), "ieia") \
  X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices), (mode, count, type, indices), "miek") \
  X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count), "mii")

// Entry points that OpenGL 1.3 added (multitexturing); resolved through the
// extension path, with the ARB names as a fallback on older drivers.
#define KETREL_GL_EXTENSION_FUNCTIONS(X)                                                   \
  X(void, ActiveTexture, (GLenum texture), (texture), "e")                                 \
  X(void, MultiTexCoord2f, (GLenum target, GLfloat s, GLfloat t), (target, s, t), "eff") \
  X(void, ClientActiveTexture, (GLenum texture), (texture), "e")

// Buffer objects (OpenGL 1.5). Optional: on a driver that reports an older
// version the slots stay null and array drawing reads client memory
// instead; nothing else depends on them.
#define KETREL_GL_OPTIONAL_FUNCTIONS(X)                                                    \
  X(void, GenBuffers, (GLsizei n, GLuint* buffers), (n, buffers), "ig")                    \
  X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers), "iq")           \
  X(void, BindBuffer, (GLenum target, GLuint buffer), (target, buffer), "eu")              \
  X(void, BufferData, (GLenum target, GLsizeiptr size, const GLvoid* data, GLenum usage), (target, size, data, usage), "ezpe") \
  X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const GLvoid* data), (target, offset, size, data), "ezzp")

// Framebuffer objects (OpenGL 3.0 or GL_ARB_framebuffer_object, same names
// and values). Optional like the buffer objects: null on older drivers, and
// what needs them (multisampled pictures drawn off the screen) is skipped.
#define KETREL_GL_FRAMEBUFFER_FUNCTIONS(X)                                                 \
  X(void, GenFramebuffers, (GLsizei n, GLuint* names), (n, names), "ig")                   \
  X(void, DeleteFramebuffers, (GLsizei n, const GLuint* names), (n, names), "iq")          \
  X(void, BindFramebuffer, (GLenum target, GLuint name), (target, name), "eu")             \
  X(void, GenRenderbuffers, (GLsizei n, GLuint* names), (n, names), "ig")                  \
  X(void, DeleteRenderbuffers, (GLsizei n, const GLuint* names), (n, names), "iq")         \
  X(void, BindRenderbuffer, (GLenum target, GLuint name), (target, name), "eu")            \
  X(void, RenderbufferStorageMultisample, (GLenum target, GLsizei samples, GLenum format, GLsizei w, GLsizei h), (target, samples, format, w, h), "eieii") \
  X(void, FramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum rbTarget, GLuint name), (target, attachment, rbTarget, name), "eeeu") \
  X(GLenum, CheckFramebufferStatus, (GLenum target), (target), "e")                        \
  X(void, BlitFramebuffer, (GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1, GLbitfield mask, GLenum filter), (sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter), "iiiiiiiiBe")

#define KETREL_GLU_FUNCTIONS(X)                                                            \
  X(void, Perspective, (GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar), (fovy, aspect, zNear, zFar), "dddd") \
  X(GLint, Build2DMipmaps, (GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* data), (target, internalFormat, width, height, format, type, data), "exiieep")

#define KETREL_GL_MEMBER(ret, name, params, args, fmt) ret(APIENTRY* name) params = nullptr;

struct TGlFunctions {
  KETREL_GL_CORE_FUNCTIONS(KETREL_GL_MEMBER)
  KETREL_GL_EXTENSION_FUNCTIONS(KETREL_GL_MEMBER)
  KETREL_GL_OPTIONAL_FUNCTIONS(KETREL_GL_MEMBER)
  KETREL_GL_FRAMEBUFFER_FUNCTIONS(KETREL_GL_MEMBER)
};

struct TGluFunctions {
  KETREL_GLU_FUNCTIONS(KETREL_GL_MEMBER)
};

#undef KETREL_GL_MEMBER

// The active tables. Empty (all null) until the loader fills them or a test
// installs its stand-in.
extern TGlFunctions gl;
extern TGluFunctions glu;

// The libraries the loader opens by file name: the system's OpenGL and GLU.
#ifdef _WIN32
inline constexpr const char* kGlLibraryName = "OpenGL32.dll";
inline constexpr const char* kGluLibraryName = "GLU32.dll";
#else
inline constexpr const char* kGlLibraryName = "libGL.so.1";
inline constexpr const char* kGluLibraryName = "libGLU.so.1";
#endif

// The entry-point loader. The two readiness flags start false and, once set,
// are never cleared. ResolveCoreEntryPoints fills `gl` and `glu` only when
// every core and GLU entry point was found; on failure they stay as they were.
bool LoadGlLibraries(const char* glLibrary, const char* gluLibrary);
bool ResolveCoreEntryPoints();
bool ResolveExtensionEntryPoints();
bool CoreEntryPointsReady();
bool ExtensionEntryPointsReady();
// Why the last LoadGlLibraries or ResolveCoreEntryPoints failed: "LIBRARY
// cannot be loaded: REASON" or "ENTRY POINT is missing from LIBRARY" (the
// first one missing); empty after a success.
std::string GlLoaderProblem();
// True when the optional buffer-object entry points are all present in the
// active table (the driver's, after ResolveExtensionEntryPoints, or a test's).
bool BufferObjectsAvailable();
// True when the framebuffer-object entry points are all present in the
// active table.
bool FramebufferObjectsAvailable();

// Stencil operations that wrap instead of saturating (GL_INCR_WRAP and
// GL_DECR_WRAP: OpenGL 1.4, or GL_EXT_stencil_wrap with the same values),
// judged from GL_VERSION and GL_EXTENSIONS (the entry-point pointers say
// nothing: Mesa hands one out for any name).
bool StencilWrapSupported();

}  // namespace ketrel2
