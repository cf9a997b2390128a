/*
 * Swaps the global `gl` and `glu` function tables for functions that write each call as a line of
 * text into the active recorder's Calls, and do not pass it on to a driver. Constructing a
 * recorder saves both tables, makes it the active one and installs the replacements; destroying it
 * undoes all three, so recorders may nest but must end in reverse order. Generated functions hand
 * their arguments and a format string to one variadic formatter. Hand-written ones also fill
 * output arrays and keep state in the recorder, and the formatter reads the bound buffers from
 * there to print array pointers.
 */
#include "tests/support/gl_recorder.h"

#include <charconv>  // std::to_chars
#include <cstdarg>   // va_list
#include <cstdint>   // uintptr_t
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace ketrel2 {

namespace {

// The recorder that receives calls, not owned. Null outside any recorder's lifetime, so the
// functions below test it before use.
TGlRecorder* gActive = nullptr;

struct TEnumName {
  GLenum value;
  const char* name;
};

// The # operator takes x before macro expansion, so N(GL_LINE) pairs the constant's value with the
// text "GL_LINE". Passing x through a further macro first would print the number instead.
#define N(x) {x, #x}
// Where two names share a value, the first one listed is printed.
const TEnumName kEnumNames[] = {
    N(GL_ZERO), N(GL_ONE), N(GL_SRC_COLOR), N(GL_ONE_MINUS_SRC_COLOR), N(GL_SRC_ALPHA),
    N(GL_ONE_MINUS_SRC_ALPHA), N(GL_DST_ALPHA), N(GL_ONE_MINUS_DST_ALPHA), N(GL_DST_COLOR),
    N(GL_ONE_MINUS_DST_COLOR), N(GL_NEVER), N(GL_LESS), N(GL_EQUAL), N(GL_LEQUAL), N(GL_GREATER),
    N(GL_NOTEQUAL), N(GL_GEQUAL), N(GL_ALWAYS), N(GL_KEEP), N(GL_REPLACE), N(GL_INCR), N(GL_DECR),
    N(GL_INVERT), N(GL_FRONT), N(GL_BACK), N(GL_FRONT_AND_BACK), N(GL_POINT), N(GL_LINE), N(GL_FILL),
    N(GL_FLAT), N(GL_SMOOTH), N(GL_PERSPECTIVE_CORRECTION_HINT), N(GL_NICEST), N(GL_FASTEST),
    N(GL_DONT_CARE), N(GL_DEPTH_TEST), N(GL_TEXTURE_2D), N(GL_CULL_FACE), N(GL_NORMALIZE), N(GL_BLEND),
    N(GL_LIGHTING), N(GL_LIGHT0), N(GL_LIGHT1), N(GL_LIGHT2), N(GL_LIGHT3), N(GL_LIGHT4), N(GL_LIGHT5),
    N(GL_LIGHT6), N(GL_LIGHT7), N(GL_STENCIL_TEST), N(GL_SCISSOR_TEST), N(GL_ALPHA_TEST), N(GL_COLOR_MATERIAL),
    N(GL_DIFFUSE), N(GL_AMBIENT), N(GL_SPECULAR), N(GL_POSITION), N(GL_SHININESS), N(GL_EMISSION),
    N(GL_MODELVIEW), N(GL_PROJECTION), N(GL_TEXTURE), N(GL_MODELVIEW_MATRIX), N(GL_PROJECTION_MATRIX),
    N(GL_VIEWPORT), N(GL_TEXTURE0), N(GL_TEXTURE1), N(GL_TEXTURE2), N(GL_TEXTURE3), N(GL_TEXTURE_ENV),
    N(GL_TEXTURE_ENV_MODE), N(GL_COMBINE), N(GL_COMBINE_RGB), N(GL_COMBINE_ALPHA), N(GL_MODULATE),
    N(GL_ADD_SIGNED), N(GL_ADD), N(GL_DECAL), N(GL_INTERPOLATE), N(GL_SUBTRACT), N(GL_SOURCE0_RGB),
    N(GL_SOURCE1_RGB), N(GL_SOURCE2_RGB), N(GL_SOURCE0_ALPHA), N(GL_SOURCE1_ALPHA), N(GL_SOURCE2_ALPHA),
    N(GL_OPERAND0_RGB), N(GL_OPERAND1_RGB), N(GL_OPERAND2_RGB), N(GL_OPERAND0_ALPHA),
    N(GL_OPERAND1_ALPHA), N(GL_OPERAND2_ALPHA), N(GL_PREVIOUS), N(GL_PRIMARY_COLOR), N(GL_CONSTANT),
    N(GL_RGB_SCALE), N(GL_ALPHA_SCALE), N(GL_RGB), N(GL_RGBA), N(GL_ALPHA), N(GL_LUMINANCE),
    N(GL_LUMINANCE_ALPHA), N(GL_BGR), N(GL_BGRA), N(GL_UNSIGNED_BYTE), N(GL_FLOAT), N(GL_UNSIGNED_INT),
    N(GL_TEXTURE_WRAP_S), N(GL_TEXTURE_WRAP_T), N(GL_TEXTURE_WRAP_R), N(GL_TEXTURE_MAG_FILTER),
    N(GL_TEXTURE_MIN_FILTER), N(GL_REPEAT), N(GL_CLAMP), N(GL_CLAMP_TO_EDGE), N(GL_LINEAR),
    N(GL_NEAREST), N(GL_NEAREST_MIPMAP_LINEAR), N(GL_LINEAR_MIPMAP_LINEAR), N(GL_NEAREST_MIPMAP_NEAREST),
    N(GL_LINEAR_MIPMAP_NEAREST), N(GL_UNPACK_ALIGNMENT), N(GL_PACK_ALIGNMENT), N(GL_UNPACK_ROW_LENGTH),
    N(GL_VERSION), N(GL_EXTENSIONS), N(GL_VENDOR), N(GL_RENDERER), N(GL_ACTIVE_TEXTURE),
    N(GL_BLEND_SRC), N(GL_BLEND_DST), N(GL_TEXTURE_WIDTH), N(GL_TEXTURE_HEIGHT),
    N(GL_TEXTURE_INTERNAL_FORMAT), N(GL_TEXTURE_BINDING_2D), N(GL_STENCIL_INDEX),
    N(GL_DEPTH_COMPONENT), N(GL_ATTRIB_STACK_DEPTH), N(GL_DEPTH_FUNC), N(GL_STENCIL_FUNC),
    N(GL_CULL_FACE_MODE), N(GL_POLYGON_MODE), N(GL_BACK_LEFT), N(GL_FRONT_LEFT),
    N(GL_VERTEX_ARRAY), N(GL_NORMAL_ARRAY), N(GL_TEXTURE_COORD_ARRAY), N(GL_UNSIGNED_SHORT),
    N(GL_ARRAY_BUFFER), N(GL_ELEMENT_ARRAY_BUFFER), N(GL_STATIC_DRAW), N(GL_STREAM_DRAW),
    N(GL_DYNAMIC_DRAW), N(GL_INCR_WRAP), N(GL_DECR_WRAP), N(GL_FRAMEBUFFER), N(GL_READ_FRAMEBUFFER),
    N(GL_DRAW_FRAMEBUFFER), N(GL_RENDERBUFFER), N(GL_RGBA8), N(GL_DEPTH24_STENCIL8), N(GL_COLOR_ATTACHMENT0),
    N(GL_DEPTH_STENCIL_ATTACHMENT), N(GL_MULTISAMPLE), N(GL_MAX_SAMPLES), N(GL_SAMPLES), N(GL_SAMPLE_BUFFERS),
    N(GL_BLEND_SRC_ALPHA),
};
#undef N

struct TBitName {
  GLbitfield bit;
  const char* name;
};
// Bits print in this table's order, whatever order the caller combined them in.
const TBitName kBitNames[] = {
    {GL_COLOR_BUFFER_BIT, "GL_COLOR_BUFFER_BIT"}, {GL_DEPTH_BUFFER_BIT, "GL_DEPTH_BUFFER_BIT"},
    {GL_STENCIL_BUFFER_BIT, "GL_STENCIL_BUFFER_BIT"}, {GL_TEXTURE_BIT, "GL_TEXTURE_BIT"},
    {GL_ENABLE_BIT, "GL_ENABLE_BIT"}, {GL_LIGHTING_BIT, "GL_LIGHTING_BIT"},
    {GL_CURRENT_BIT, "GL_CURRENT_BIT"}, {GL_POLYGON_BIT, "GL_POLYGON_BIT"},
};

// Indexed by primitive mode, 0 to 9. Modes need their own table because GL_POINTS is 0 and
// GL_LINES is 1, which kEnumNames gives as GL_ZERO and GL_ONE.
const char* const kModeNames[] = {"GL_POINTS", "GL_LINES", "GL_LINE_LOOP", "GL_LINE_STRIP",
                                  "GL_TRIANGLES", "GL_TRIANGLE_STRIP", "GL_TRIANGLE_FAN",
                                  "GL_QUADS", "GL_QUAD_STRIP", "GL_POLYGON"};

// Returns null for an unlisted value, so that each caller can pick its own fallback: hexadecimal
// in GlEnumName, a plain number for 'E' and 'x'.
const char* FindEnumName(GLenum value) {
  for (const TEnumName& entry : kEnumNames)
    if (entry.value == value) return entry.name;
  return nullptr;
}

std::string FloatText(float value) {
  char buffer[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same float: 0.1f
  // gives "0.1" and 1.0f gives "1". It adds no terminator, so the string ends at result.ptr. 32
  // characters hold any float, which is why result.ec is not examined.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Kept apart from FloatText because the shortest text depends on the type: 0.1f widened to double
// would print as 0.10000000149011612.
std::string DoubleText(double value) {
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string FloatList(const GLfloat* values, int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) {
    if (i) out += ", ";
    // A null array prints one "?" per element, so a count of 3 gives "[?, ?, ?]".
    out += values ? FloatText(values[i]) : "?";
  }
  return out + "]";
}

// Formats the arguments of one call by its format string (see render/gl.h).
void Record(const char* name, const char* format, ...) {
  if (!gActive) return;
  std::string text = name;
  text += '(';
  va_list args;
  va_start(args, format);
  // Some letters depend on earlier arguments: 'v' and 'E' look at the last 'e' value, 'q' at the
  // last 'i' value. A format must therefore place the constant or the count before the data it
  // describes.
  GLenum lastEnum = 0;
  int lastInt = 0;
  // One letter stands for one argument, and its va_arg type must match what the caller passes
  // after default promotion. A wrong letter also misreads the arguments after it.
  for (const char* f = format; *f; ++f) {
    if (f != format) text += ", ";
    switch (*f) {
      case 'e': {
        GLenum value = static_cast<GLenum>(va_arg(args, int));
        lastEnum = value;
        text += GlEnumName(value);
        break;
      }
      case 'm': {
        unsigned value = va_arg(args, unsigned);
        // The bound equals the size of kModeNames; an invalid mode falls back to the general name
        // or hexadecimal.
        text += value < 10 ? kModeNames[value] : GlEnumName(value);
        break;
      }
      case 'B': {
        GLbitfield mask = va_arg(args, unsigned);
        std::string bits;
        // Named bits are cleared from the mask as they print, which leaves the unnamed ones for
        // the step below. 0x4800 gives "GL_COLOR_BUFFER_BIT | 0x800".
        for (const TBitName& bit : kBitNames) {
          if (mask & bit.bit) {
            if (!bits.empty()) bits += " | ";
            bits += bit.name;
            mask &= ~bit.bit;
          }
        }
        // An empty mask also comes here, so that the argument is not blank; 0 prints as "GL_ZERO".
        if (mask || bits.empty()) {
          if (!bits.empty()) bits += " | ";
          bits += GlEnumName(mask);
        }
        text += bits;
        break;
      }
      case 'b':
        text += va_arg(args, int) ? "GL_TRUE" : "GL_FALSE";
        break;
      case 'i':
        lastInt = va_arg(args, int);
        text += std::to_string(lastInt);
        break;
      case 'u':
        text += std::to_string(va_arg(args, unsigned));
        break;
      case 'f':
        // A float travels through the variadic call as a double. Casting it back restores the
        // exact float, so FloatText finds its short form.
        text += FloatText(static_cast<float>(va_arg(args, double)));
        break;
      case 'd':
        text += DoubleText(va_arg(args, double));
        break;
      case 'E': {
        float value = static_cast<float>(va_arg(args, double));
        const char* enumName = nullptr;
        // A float parameter may carry a constant: 8448 prints as GL_MODULATE. Scales are excluded
        // because a scale of 1 would print as GL_ONE. The sign test comes before the cast to
        // unsigned, and the round trip rejects fractions: 0.5 becomes 0, which is not 0.5.
        if (lastEnum != GL_RGB_SCALE && lastEnum != GL_ALPHA_SCALE && value >= 0 &&
            value == static_cast<float>(static_cast<GLenum>(value)))
          enumName = FindEnumName(static_cast<GLenum>(value));
        text += enumName ? enumName : FloatText(value);
        break;
      }
      case 'x': {
        int value = va_arg(args, int);
        // Zero and negative values stay numbers. A positive value prints as a name if the table
        // has it, so 10497 gives GL_REPEAT and 1 gives GL_ONE.
        const char* enumName = value > 0 ? FindEnumName(static_cast<GLenum>(value)) : nullptr;
        text += enumName ? enumName : std::to_string(value);
        break;
      }
      case '3':
        text += FloatList(va_arg(args, const GLfloat*), 3);
        break;
      case 'v':
        // Shininess is a single float, and reading four would run past it. After any other
        // constant the array must hold four.
        text += FloatList(va_arg(args, const GLfloat*), lastEnum == GL_SHININESS ? 1 : 4);
        break;
      case 'M':
        text += FloatList(va_arg(args, const GLfloat*), 16);
        break;
      case 'q': {
        const GLuint* names = va_arg(args, const GLuint*);
        text += '[';
        // The length comes from the preceding count: a count of 2 with names 3 and 4 prints "2,
        // [3, 4]".
        for (int i = 0; i < lastInt; ++i) {
          if (i) text += ", ";
          text += names ? std::to_string(names[i]) : "?";
        }
        text += ']';
        break;
      }
      case 'z':
        // GLsizeiptr is as wide as a pointer, so it needs a letter of its own and cannot be read
        // as an int.
        text += std::to_string(va_arg(args, GLsizeiptr));
        break;
      case 'a':
      case 'k': {
        const GLvoid* pointer = va_arg(args, const GLvoid*);
        // With a buffer bound, the pointer argument is a byte offset and prints as a number.
        // Otherwise it is a memory address that can change from run to run, so a fixed word
        // replaces it.
        GLuint bound = *f == 'a' ? gActive->BoundArrayBuffer : gActive->BoundElementBuffer;
        text += bound != 0 ? std::to_string(reinterpret_cast<uintptr_t>(pointer)) : std::string("client");
        break;
      }
      case 'o':
      case 'g':
      case 'p':
        (void)va_arg(args, void*);
        // The argument is still consumed to keep the later ones aligned, and the ", " just added
        // is taken back: "glGetFloatv(GL_VIEWPORT, " loses its last two characters.
        text.resize(text.size() - (f != format ? 2 : 0));
        break;
    }
  }
  va_end(args);
  // Output and data pointers print nothing; drop a dangling separator.
  while (text.size() >= 2 && text.compare(text.size() - 2, 2, ", ") == 0) text.resize(text.size() - 2);
  text += ')';
  gActive->Calls.push_back(std::move(text));
}

// The recording entry points: each records its call and returns a neutral
// value; the queries below answer with something a caller can use.
template <typename T>
T NeutralAnswer() {
  // Gives 0, GL_FALSE or a null pointer according to the type, and nothing for void. A void
  // function may return a void call, so one macro body serves both cases.
  if constexpr (!std::is_void_v<T>) return T{};
}
// `args` arrives as a parenthesised list and becomes this macro's argument list. The comma appears
// only when the list has entries, so a call without arguments ends right after its format.
#define KETREL_ARGS_COMMA(...) __VA_OPT__(, ) __VA_ARGS__
#define KETREL_PLAIN(ret, name, params, args, fmt)                   \
  ret APIENTRY Plain##name params {                                  \
    Record("gl" #name, fmt KETREL_ARGS_COMMA args);                  \
    return NeutralAnswer<ret>();                                     \
  }
#define KETREL_GLU_RECORDER(ret, name, params, args, fmt)            \
  ret APIENTRY RecGlu##name params {                                 \
    Record("glu" #name, fmt KETREL_ARGS_COMMA args);                 \
    return NeutralAnswer<ret>();                                     \
  }
// Each list from render/gl.h expands to one function per entry, and InstallRecorders walks the
// same lists to assign them.
KETREL_GL_CORE_FUNCTIONS(KETREL_PLAIN)
KETREL_GL_EXTENSION_FUNCTIONS(KETREL_PLAIN)
KETREL_GL_OPTIONAL_FUNCTIONS(KETREL_PLAIN)
KETREL_GL_FRAMEBUFFER_FUNCTIONS(KETREL_PLAIN)
KETREL_GLU_FUNCTIONS(KETREL_GLU_RECORDER)

void APIENTRY RecGetFloatv(GLenum pname, GLfloat* params) {
  Record("glGetFloatv", "eo", pname, params);
  int count = (pname == GL_MODELVIEW_MATRIX || pname == GL_PROJECTION_MATRIX) ? 16 : 4;
  // In a 4x4 matrix the diagonal elements are 0, 5, 10 and 15, the multiples of 5, so matrix
  // queries give the identity. Other queries write four zeros and need room for four floats.
  for (int i = 0; i < count; ++i) params[i] = (count == 16 && i % 5 == 0) ? 1.0f : 0.0f;
}
void APIENTRY RecGetIntegerv(GLenum pname, GLint* params) {
  Record("glGetIntegerv", "eo", pname, params);
  // Only the first element is written, 0 unless one of the three constants below matches. The
  // other elements keep the caller's values.
  params[0] = 0;
  if (gActive && pname == GL_ATTRIB_STACK_DEPTH) params[0] = gActive->AttribStackDepth;
  if (gActive && pname == GL_STENCIL_BITS) params[0] = gActive->StencilBits;
  if (gActive && pname == GL_MAX_SAMPLES) params[0] = gActive->MaxSamples;
}
GLenum APIENTRY RecCheckFramebufferStatus(GLenum target) {
  Record("glCheckFramebufferStatus", "e", target);
  return gActive ? gActive->FramebufferStatus : GL_FRAMEBUFFER_COMPLETE;
}
void APIENTRY RecGenFramebuffers(GLsizei n, GLuint* names) {
  Record("glGenFramebuffers", "ig", n, names);
  for (GLsizei i = 0; i < n; ++i) names[i] = gActive ? gActive->NextFramebufferName++ : 0;
}
// Shares its counter with RecGenFramebuffers: after one framebuffer named 1, two renderbuffers get
// 2 and 3.
void APIENTRY RecGenRenderbuffers(GLsizei n, GLuint* names) {
  Record("glGenRenderbuffers", "ig", n, names);
  for (GLsizei i = 0; i < n; ++i) names[i] = gActive ? gActive->NextFramebufferName++ : 0;
}
void APIENTRY RecPushAttrib(GLbitfield mask) {
  Record("glPushAttrib", "B", mask);
  if (gActive) ++gActive->AttribStackDepth;
}
void APIENTRY RecPopAttrib() {
  Record("glPopAttrib", "");
  // A pop without a matching push is still recorded, but the depth stays at 0 rather than going
  // negative.
  if (gActive && gActive->AttribStackDepth > 0) --gActive->AttribStackDepth;
}
void APIENTRY RecGetBooleanv(GLenum pname, GLboolean* params) {
  Record("glGetBooleanv", "eo", pname, params);
  params[0] = GL_FALSE;
}
// A text set by the test is returned as a pointer into the recorder's own string, so it holds only
// until that string changes or the recorder ends. The built-in texts are static and have no such
// limit.
const GLubyte* APIENTRY RecGetString(GLenum name) {
  Record("glGetString", "e", name);
  static const char kVersion[] = "1.3 recording";
  static const char kOther[] = "GL_ARB_multitexture GL_ARB_texture_env_combine";
  if (gActive && name == GL_VERSION && !gActive->Version.empty())
    return reinterpret_cast<const GLubyte*>(gActive->Version.c_str());
  if (gActive && name == GL_EXTENSIONS && !gActive->Extensions.empty())
    return reinterpret_cast<const GLubyte*>(gActive->Extensions.c_str());
  return reinterpret_cast<const GLubyte*>(name == GL_VERSION ? kVersion : kOther);
}
// Fills the caller's array, which a generated function would leave untouched. Names start at 1
// because GL reserves 0 for the default texture.
void APIENTRY RecGenTextures(GLsizei n, GLuint* textures) {
  Record("glGenTextures", "ig", n, textures);
  for (GLsizei i = 0; i < n; ++i) textures[i] = gActive ? gActive->NextTextureName++ : 0;
}

void APIENTRY RecGenBuffers(GLsizei n, GLuint* buffers) {
  Record("glGenBuffers", "ig", n, buffers);
  for (GLsizei i = 0; i < n; ++i) buffers[i] = gActive ? gActive->NextBufferName++ : 0;
}
// Keeps the two bindings that Record consults for 'a' and 'k'. Other targets are recorded without
// being tracked.
void APIENTRY RecBindBuffer(GLenum target, GLuint buffer) {
  Record("glBindBuffer", "eu", target, buffer);
  if (!gActive) return;
  if (target == GL_ARRAY_BUFFER) gActive->BoundArrayBuffer = buffer;
  if (target == GL_ELEMENT_ARRAY_BUFFER) gActive->BoundElementBuffer = buffer;
}

// The order matters: the lists fill the tables with the generated functions first, then the
// hand-written ones replace those that must answer or keep state. Reversed, the generated versions
// would win.
void InstallRecorders() {
#define KETREL_INSTALL(ret, name, params, args, fmt) gl.name = &Plain##name;
  KETREL_GL_CORE_FUNCTIONS(KETREL_INSTALL)
  KETREL_GL_EXTENSION_FUNCTIONS(KETREL_INSTALL)
  KETREL_GL_OPTIONAL_FUNCTIONS(KETREL_INSTALL)
  KETREL_GL_FRAMEBUFFER_FUNCTIONS(KETREL_INSTALL)
#undef KETREL_INSTALL
#define KETREL_INSTALL_GLU(ret, name, params, args, fmt) glu.name = &RecGlu##name;
  KETREL_GLU_FUNCTIONS(KETREL_INSTALL_GLU)
#undef KETREL_INSTALL_GLU
  gl.GetFloatv = &RecGetFloatv;
  gl.GetIntegerv = &RecGetIntegerv;
  gl.PushAttrib = &RecPushAttrib;
  gl.PopAttrib = &RecPopAttrib;
  gl.GetBooleanv = &RecGetBooleanv;
  gl.GetString = &RecGetString;
  gl.GenTextures = &RecGenTextures;
  gl.GenBuffers = &RecGenBuffers;
  gl.BindBuffer = &RecBindBuffer;
  gl.CheckFramebufferStatus = &RecCheckFramebufferStatus;
  gl.GenFramebuffers = &RecGenFramebuffers;
  gl.GenRenderbuffers = &RecGenRenderbuffers;
}

}  // namespace

std::string GlEnumName(GLenum value) {
  if (const char* name = FindEnumName(value)) return name;
  char buffer[16];
  // "0x", eight digits and the terminator take 11 of the 16 characters.
  std::snprintf(buffer, sizeof buffer, "0x%X", value);
  return buffer;
}

// The initialisers copy the tables before the body overwrites them. Inside another recorder they
// copy recording functions, and calls then go to the inner recorder alone, because those functions
// look up gActive.
TGlRecorder::TGlRecorder() : savedGl_(gl), savedGlu_(glu), previous_(gActive) {
  gActive = this;
  InstallRecorders();
}

// An outer recorder destroyed before an inner one would leave the inner one restoring a pointer to
// a dead object.
TGlRecorder::~TGlRecorder() {
  gl = savedGl_;
  glu = savedGlu_;
  gActive = previous_;
}

TGlRecorder* TGlRecorder::Active() { return gActive; }

std::vector<std::string> TGlRecorder::Only(std::initializer_list<std::string_view> prefixes) const {
  std::vector<std::string> out;
  for (const std::string& call : Calls)
    for (std::string_view prefix : prefixes)
      if (std::string_view(call).substr(0, prefix.size()) == prefix) {
        out.push_back(call);
        // Stops at the first match, so a call that fits both "glColor" and "glColor3f" is listed
        // once.
        break;
      }
  return out;
}

// The character after the name must be the opening parenthesis, so "glColor3" does not count
// "glColor3f(1, 0, 0)". The size test keeps that index within the text.
size_t TGlRecorder::Count(std::string_view name) const {
  size_t n = 0;
  for (const std::string& call : Calls)
    if (call.size() > name.size() && std::string_view(call).substr(0, name.size()) == name &&
        call[name.size()] == '(')
      ++n;
  return n;
}

}  // namespace ketrel2
