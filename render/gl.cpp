// The run-time GL loader: libGL and libGLU are opened by name with dlopen;
// core and GLU entry points come from dlsym, the multitexture entry points
// and the optional buffer-object ones from glXGetProcAddressARB once a
// context is current (Mesa hands out a pointer for any name, so support is
// decided from GL_VERSION and GL_EXTENSIONS, not from the pointer). A failed
// load or core resolution keeps what was missing for the error message and
// leaves the tables as they were.
//
// On Windows the libraries are opened with LoadLibraryA and searched with
// GetProcAddress (opengl32.dll exports OpenGL 1.1 only); everything newer
// comes from wglGetProcAddress with the context current.
#include "ketrel2/render/gl.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include "ketrel2/io/windows_api.h"  // LoadLibraryA, GetProcAddress, wglGetProcAddress
#else
#include <dlfcn.h>  // dlopen, dlsym
#include <link.h>   // dl_iterate_phdr
#endif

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

#ifdef _WIN32
void* FindSymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

// The context's own entry points. wglGetProcAddress answers 1, 2, 3 or -1
// instead of null on some drivers when it has nothing.
void* WglProcAddress(const GLubyte* name) {
  PROC address = ::wglGetProcAddress(reinterpret_cast<const char*>(name));
  const auto value = reinterpret_cast<std::intptr_t>(address);
  if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) return nullptr;
  return reinterpret_cast<void*>(address);
}

GetProcAddressFn ContextProcAddress(void*) { return WglProcAddress; }

void* OpenShared(const char* name, std::string& reason) {
  HMODULE module = ::LoadLibraryA(name);
  if (!module) {
    char text[256] = {};
    const DWORD error = ::GetLastError();
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                    text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
    reason = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
  }
  return module;
}

// Windows keeps a loaded driver mapped until the process ends.
void PinDriverLibraries() {}
#else
void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }

GetProcAddressFn ContextProcAddress(void* library) {
  return reinterpret_cast<GetProcAddressFn>(dlsym(library, "glXGetProcAddressARB"));
}

void* OpenShared(const char* name, std::string& reason) {
  void* handle = dlopen(name, RTLD_NOW | RTLD_GLOBAL);
  if (!handle) {
    const char* said = dlerror();
    reason = said ? said : "unknown reason";
  }
  return handle;
}
#endif

template <typename Fn>
bool Resolve(void* library, const char* name, Fn& slot) {
  void* address = library ? FindSymbol(library, name) : nullptr;
  slot = reinterpret_cast<Fn>(address);
  return address != nullptr;
}

template <typename Fn>
bool ResolveExtension(GetProcAddressFn getProc, const char* name, const char* arbName, bool useArb, Fn& slot) {
  const char* chosen = useArb ? arbName : name;
  void* address = nullptr;
  if (gGlLibrary) address = FindSymbol(gGlLibrary, chosen);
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

#ifndef _WIN32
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

void PinDriverLibraries() { dl_iterate_phdr(&PinDriverLibrary, nullptr); }
#endif

// Opens a library once; what stopped it is kept for the error message.
void OpenLibrary(const char* name, void*& handle, std::string& keptName) {
  if (handle) return;
  keptName = name;
  std::string reason;
  handle = OpenShared(name, reason);
  if (!handle && gProblem.empty()) gProblem = std::string(name) + " cannot be loaded: " + reason;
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
  if (gGlLibrary) getProc = ContextProcAddress(gGlLibrary);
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
  PinDriverLibraries();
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
