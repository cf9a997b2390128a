// The real OpenGL context of the tests on Windows: a hidden window of a
// class of its own with the demo's pixel format and a WGL context, made
// current, with the `gl` and `glu` tables loaded from opengl32.dll and
// glu32.dll.
#ifdef _WIN32

#include "tests/support/gl_context.h"

namespace ketrel2 {

namespace {

constexpr const char* kClassName = "Ketrel2TestContext";

bool RegisterTestClass() {
  static const bool registered = [] {
    WNDCLASSA windowClass{};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = ::DefWindowProcA;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClassName;
    return ::RegisterClassA(&windowClass) != 0;
  }();
  return registered;
}

}  // namespace

TGlContext::TGlContext(int width, int height) : savedGl_(gl), savedGlu_(glu), width_(width), height_(height) {
  if (!RegisterTestClass()) {
    error_ = "RegisterClassA failed";
    return;
  }
  // No frame: the client area is the whole requested size.
  window_ = ::CreateWindowExA(0, kClassName, "test", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                              ::GetModuleHandleA(nullptr), nullptr);
  if (!window_) {
    error_ = "CreateWindowExA failed";
    return;
  }
  deviceContext_ = ::GetDC(window_);
  PIXELFORMATDESCRIPTOR request{};
  request.nSize = sizeof request;
  request.nVersion = 1;
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  request.iPixelType = PFD_TYPE_RGBA;
  request.cColorBits = 32;
  request.cDepthBits = 24;
  request.cStencilBits = 8;
  const int format = deviceContext_ ? ::ChoosePixelFormat(deviceContext_, &request) : 0;
  if (format == 0 || !::SetPixelFormat(deviceContext_, format, &request)) {
    error_ = "no pixel format with 24 depth and 8 stencil bits";
    return;
  }
  HGLRC context = ::wglCreateContext(deviceContext_);
  if (!context || !::wglMakeCurrent(deviceContext_, context)) {
    error_ = "wglCreateContext or wglMakeCurrent failed";
    if (context) ::wglDeleteContext(context);
    return;
  }
  if (!LoadGlLibraries(kGlLibraryName, kGluLibraryName) || !ResolveCoreEntryPoints() ||
      !ResolveExtensionEntryPoints()) {
    error_ = "could not resolve the GL entry points: " + GlLoaderProblem();
    ::wglMakeCurrent(nullptr, nullptr);
    ::wglDeleteContext(context);
    return;
  }
  context_ = context;
  gl.Viewport(0, 0, width, height);
  gl.ReadBuffer(GL_BACK);
}

TGlContext::~TGlContext() {
  if (context_) {
    ::wglMakeCurrent(nullptr, nullptr);
    ::wglDeleteContext(context_);
  }
  if (deviceContext_) ::ReleaseDC(window_, deviceContext_);
  if (window_) ::DestroyWindow(window_);
  gl = savedGl_;
  glu = savedGlu_;
}

}  // namespace ketrel2

#endif  // _WIN32
