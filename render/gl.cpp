// The run-time GL loader: libGL and libGLU are opened by name with dlopen;
// core and GLU entry points come from dlsym, the multitexture entry points
// and the optional buffer-object ones from glXGetProcAddressARB once a
// context is current (Mesa hands out a pointer for any name, so support is
// decided from GL_VERSION and GL_EXTENSIONS, not from the pointer). A failed
// load or core resolution keeps what was missing for the error message and
// leaves the tables as they were.
#include "ketrel2/render/gl.h"

#include <dlfcn.h>  // dlopen, dlsym
#include <link.h>   // dl_iterate_phdr

#include <cstdlib>
#include <cstring>

namespace ketrel2 {

TGlFunctions gl;
TGluFunctions glu;

namespace {

void* gGlLibrary = nullptr;
void* gGluLibrary = nullptr;
std::string gGlLibraryName;
std::string gGluLibraryName;
std::string gProblem;  // what the last load or core resolution found missing
bool gCoreReady = false;
bool gExtensionsReady = false;

using GetProcAddressFn = void* (*)(const GLubyte*);

template <typename Fn>
bool Resolve(void* library, const char* name, Fn& slot) {
  void* address = library ? dlsym(library, name) : nullptr;
  slot = reinterpret_cast<Fn>(address);
  return address != nullptr;
}

template <typename Fn>
bool ResolveExtension(GetProcAddressFn getProc, const char* name, const char* arbName, bool useArb, Fn& slot) {
  const char* chosen = useArb ? arbName : name;
  void* address = nullptr;
  if (gGlLibrary) address = dlsym(gGlLibrary, chosen);
  if (!address && getProc) address = getProc(reinterpret_cast<const GLubyte*>(chosen));
  slot = reinterpret_cast<Fn>(address);
  return address != nullptr;
}

// True when the current context reports at least the given GL version.
bool VersionAtLeast(int major, int minor) {
  if (!gl.GetString) return false;
  const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
  if (!version) return false;
  int maj = std::atoi(version);
  const char* dot = std::strchr(version, '.');
  int min = dot ? std::atoi(dot + 1) : 0;
  return maj > major || (maj == major && min >= minor);
}

bool HasExtension(const char* extension) {
  if (!gl.GetString) return false;
  const char* list = reinterpret_cast<const char*>(gl.GetString(GL_EXTENSIONS));
  if (!list) return false;
  size_t length = std::strlen(extension);
  for (const char* p = std::strstr(list, extension); p; p = std::strstr(p + 1, extension)) {
    bool starts = p == list || p[-1] == ' ';
    bool ends = p[length] == ' ' || p[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

// Keeps the driver libraries that the context pulled in mapped until the
// process ends. Mesa unloads its driver while the process shuts down; leak
// checkers then see the driver's last allocations without a module to
// attribute them to. A context made through EGL (SDL's offscreen driver)
// has libEGL_mesa in place of libGLX_mesa.
int PinDriverLibrary(struct dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libGLX_mesa") || std::strstr(name, "libEGL_mesa")))
    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

// Opens a library once; what stopped it is kept for the error message.
void OpenLibrary(const char* name, void*& handle, std::string& keptName) {
  if (handle) return;
  keptName = name;
  handle = dlopen(name, RTLD_NOW | RTLD_GLOBAL);
  if (!handle && gProblem.empty()) {
    const char* reason = dlerror();
    gProblem = std::string(name) + " cannot be loaded: " + (reason ? reason : "unknown reason");
  }
}

// Notes the first entry point that is missing.
void NoteMissing(bool found, const char* name, const std::string& library) {
  if (!found && gProblem.empty()) gProblem = std::string(name) + " is missing from " + library;
}

}  // namespace

bool LoadGlLibraries(const char* glLibrary, const char* gluLibrary) {
  gProblem.clear();
  OpenLibrary(glLibrary, gGlLibrary, gGlLibraryName);
  OpenLibrary(gluLibrary, gGluLibrary, gGluLibraryName);
  return gGlLibrary != nullptr && gGluLibrary != nullptr;
}

bool ResolveCoreEntryPoints() {
  // Without the libraries there is nothing to resolve; tables that a test
  // installed stay as they are. The reason stays the one LoadGlLibraries
  // found.
  if (!gGlLibrary || !gGluLibrary) {
    if (gProblem.empty()) gProblem = "the OpenGL libraries were not loaded";
    return false;
  }
  gProblem.clear();
  // The entry points are looked up into copies of the tables, which replace
  // the active ones only when every one was found: a library that lacks one
  // leaves the tables as they were, never half filled with null pointers
  // that a later call would jump to.
  TGlFunctions resolvedGl = gl;
  TGluFunctions resolvedGlu = glu;
  bool all = true;
#define KETREL_RESOLVE_CORE(ret, name, params, args, fmt)         \
  {                                                               \
    bool found = Resolve(gGlLibrary, "gl" #name, resolvedGl.name); \
    NoteMissing(found, "gl" #name, gGlLibraryName);               \
    all = found && all;                                           \
  }
  KETREL_GL_CORE_FUNCTIONS(KETREL_RESOLVE_CORE)
#undef KETREL_RESOLVE_CORE
#define KETREL_RESOLVE_GLU(ret, name, params, args, fmt)            \
  {                                                                 \
    bool found = Resolve(gGluLibrary, "glu" #name, resolvedGlu.name); \
    NoteMissing(found, "glu" #name, gGluLibraryName);               \
    all = found && all;                                             \
  }
  KETREL_GLU_FUNCTIONS(KETREL_RESOLVE_GLU)
#undef KETREL_RESOLVE_GLU
  if (!all) return false;
  gl = resolvedGl;
  glu = resolvedGlu;
  gCoreReady = true;
  return true;
}

std::string GlLoaderProblem() { return gProblem; }

bool ResolveExtensionEntryPoints() {
  if (!gGlLibrary) return false;
  GetProcAddressFn getProc = nullptr;
  if (gGlLibrary) getProc = reinterpret_cast<GetProcAddressFn>(dlsym(gGlLibrary, "glXGetProcAddressARB"));
  bool useArb = !VersionAtLeast(1, 3) && HasExtension("GL_ARB_multitexture");
  bool all = true;
#define KETREL_RESOLVE_EXT(ret, name, params, args, fmt) \
  all = ResolveExtension(getProc, "gl" #name, "gl" #name "ARB", useArb, gl.name) && all;
  KETREL_GL_EXTENSION_FUNCTIONS(KETREL_RESOLVE_EXT)
#undef KETREL_RESOLVE_EXT
  // Buffer objects only where the context reports OpenGL 1.5: anything older
  // leaves the slots null and array drawing uses client memory.
  const bool buffers = VersionAtLeast(1, 5);
#define KETREL_RESOLVE_OPTIONAL(ret, name, params, args, fmt) \
  if (!buffers || !ResolveExtension(getProc, "gl" #name, "gl" #name, false, gl.name)) gl.name = nullptr;
  KETREL_GL_OPTIONAL_FUNCTIONS(KETREL_RESOLVE_OPTIONAL)
#undef KETREL_RESOLVE_OPTIONAL
  const bool framebuffers = VersionAtLeast(3, 0) || HasExtension("GL_ARB_framebuffer_object");
#define KETREL_RESOLVE_FRAMEBUFFER(ret, name, params, args, fmt) \
  if (!framebuffers || !ResolveExtension(getProc, "gl" #name, "gl" #name, false, gl.name)) gl.name = nullptr;
  KETREL_GL_FRAMEBUFFER_FUNCTIONS(KETREL_RESOLVE_FRAMEBUFFER)
#undef KETREL_RESOLVE_FRAMEBUFFER
  gExtensionsReady = true;
  dl_iterate_phdr(&PinDriverLibrary, nullptr);
  return all && (VersionAtLeast(1, 3) || useArb);
}

bool CoreEntryPointsReady() { return gCoreReady; }

bool BufferObjectsAvailable() {
  bool all = true;
#define KETREL_CHECK_OPTIONAL(ret, name, params, args, fmt) all = all && gl.name != nullptr;
  KETREL_GL_OPTIONAL_FUNCTIONS(KETREL_CHECK_OPTIONAL)
#undef KETREL_CHECK_OPTIONAL
  return all;
}
bool FramebufferObjectsAvailable() {
  bool all = true;
#define KETREL_CHECK_FRAMEBUFFER(ret, name, params, args, fmt) all = all && gl.name != nullptr;
  KETREL_GL_FRAMEBUFFER_FUNCTIONS(KETREL_CHECK_FRAMEBUFFER)
#undef KETREL_CHECK_FRAMEBUFFER
  return all;
}
bool ExtensionEntryPointsReady() { return gExtensionsReady; }

bool StencilWrapSupported() { return VersionAtLeast(1, 4) || HasExtension("GL_EXT_stencil_wrap"); }

}  // namespace ketrel2
