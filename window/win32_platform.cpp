// The windowing layer on Windows: every operation of TPlatform is the
// Win32, GDI or WGL call of the same name, made through the table of
// win32_api.h. Windows itself sends the messages synchronously (creation,
// showing, caption change, destruction), queues input and timer messages
// and closes a window on Alt+F4; the GL entry points come from
// opengl32.dll, glu32.dll and wglGetProcAddress (render/gl.cpp).
#ifdef _WIN32

#include <cstdio>
#include <string>

#include "ketrel2/render/gl.h"
#include "ketrel2/io/printable.h"
#include "window/win32_api.h"
#include "window/window_system.h"

namespace ketrel2 {

TWin32Api& Win32Api() {
  static TWin32Api api;
  return api;
}

namespace {

using TSwapIntervalFn = BOOL(WINAPI*)(int);

class TWin32Platform final : public TPlatform {
 public:
  HINSTANCE GetModuleHandle() override { return Win32Api().GetModuleHandleA(nullptr); }
  HCURSOR LoadArrowCursor() override { return Win32Api().LoadCursorA(nullptr, IDC_ARROW); }
  std::uint16_t RegisterClass(const WNDCLASSA& windowClass) override { return Win32Api().RegisterClassA(&windowClass); }
  bool UnregisterClass(const char* className, HINSTANCE instance) override {
    return Win32Api().UnregisterClassA(className, instance) != FALSE;
  }

  std::int32_t ChangeDisplaySettings(const DEVMODEA* mode, std::uint32_t flags) override {
    // The call takes a writable record but does not change it.
    return Win32Api().ChangeDisplaySettingsA(const_cast<DEVMODEA*>(mode), flags);
  }
  int ShowCursor(bool show) override { return Win32Api().ShowCursor(show ? TRUE : FALSE); }

  HWND CreateWindowEx(std::uint32_t exStyle, const char* className, const char* caption, std::uint32_t style, int x,
                      int y, int width, int height, HWND parent, HINSTANCE instance) override {
    HWND window = Win32Api().CreateWindowExA(exStyle, className, caption, style, x, y, width, height, parent, nullptr,
                                             instance, nullptr);
    if (window && offscreenRequested_) hidden_ = window;
    return window;
  }
  void OuterSizeForClient(std::uint32_t style, std::uint32_t exStyle, int& width, int& height) override {
    RECT frame{0, 0, width, height};
    if (!Win32Api().AdjustWindowRectEx(&frame, style, FALSE, exStyle)) return;
    width = frame.right - frame.left;
    height = frame.bottom - frame.top;
  }
  bool DestroyWindow(HWND window) override {
    if (window == hidden_) hidden_ = nullptr;
    return Win32Api().DestroyWindow(window) != FALSE;
  }
  bool ShowWindow(HWND window, int command) override {
    // A window asked for without a screen stays hidden: it draws and reads
    // back its frames, and nobody sees it.
    if (window && window == hidden_) return false;
    return Win32Api().ShowWindow(window, command) != FALSE;
  }
  bool SetForegroundWindow(HWND window) override {
    if (window && window == hidden_) return false;
    return Win32Api().SetForegroundWindow(window) != FALSE;
  }
  HWND SetFocus(HWND window) override {
    if (window && window == hidden_) return nullptr;
    return Win32Api().SetFocus(window);
  }
  bool SetWindowText(HWND window, const char* text) override { return Win32Api().SetWindowTextA(window, text) != FALSE; }
  HWND SetCapture(HWND window) override { return Win32Api().SetCapture(window); }
  bool ReleaseCapture() override { return Win32Api().ReleaseCapture() != FALSE; }

  HDC GetDC(HWND window) override { return Win32Api().GetDC(window); }
  bool ReleaseDC(HWND window, HDC deviceContext) override { return Win32Api().ReleaseDC(window, deviceContext) != 0; }
  int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR& request) override {
    return Win32Api().ChoosePixelFormat(deviceContext, &request);
  }
  bool SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR& request) override {
    return Win32Api().SetPixelFormat(deviceContext, format, &request) != FALSE;
  }
  HGLRC CreateContext(HDC deviceContext) override { return Win32Api().wglCreateContext(deviceContext); }
  bool MakeCurrent(HDC deviceContext, HGLRC context) override {
    const bool done = Win32Api().wglMakeCurrent(deviceContext, context) != FALSE;
    if (done) current_ = context;
    return done;
  }
  bool DeleteContext(HGLRC context) override {
    if (context && context == current_) current_ = nullptr;
    return Win32Api().wglDeleteContext(context) != FALSE;
  }
  bool SwapBuffers(HDC deviceContext) override { return Win32Api().SwapBuffers(deviceContext) != FALSE; }
  bool SetSwapInterval(int interval) override {
    if (!current_) return false;
    // WGL_EXT_swap_control, where the driver has it.
    PROC address = Win32Api().wglGetProcAddress("wglSwapIntervalEXT");
    const auto value = reinterpret_cast<std::intptr_t>(address);
    if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) return false;
    return reinterpret_cast<TSwapIntervalFn>(reinterpret_cast<void*>(address))(interval) != FALSE;
  }

  bool LoadGlLibraries(const char* glLibrary, const char* gluLibrary) override {
    return ketrel2::LoadGlLibraries(glLibrary, gluLibrary);
  }
  bool ResolveCoreEntryPoints() override { return ketrel2::ResolveCoreEntryPoints(); }
  std::string MissingGlEntryPoints() override { return GlLoaderProblem(); }
  bool ResolveExtensionEntryPoints() override { return ketrel2::ResolveExtensionEntryPoints(); }
  bool CoreEntryPointsReady() override { return ketrel2::CoreEntryPointsReady(); }
  bool ExtensionEntryPointsReady() override { return ketrel2::ExtensionEntryPointsReady(); }

  bool PeekMessage(MSG& message) override {
    return Win32Api().PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != FALSE;
  }
  bool TranslateMessage(const MSG& message) override { return Win32Api().TranslateMessage(&message) != FALSE; }
  LRESULT DispatchMessage(const MSG& message) override { return Win32Api().DispatchMessageA(&message); }
  void PostQuitMessage(int exitCode) override { Win32Api().PostQuitMessage(exitCode); }
  LRESULT SendMessage(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) override {
    return Win32Api().SendMessageA(window, message, wParam, lParam);
  }
  LRESULT DefWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) override {
    return Win32Api().DefWindowProcA(window, message, wParam, lParam);
  }
  std::uintptr_t SetTimer(HWND window, std::uintptr_t id, std::uint32_t periodMs) override {
    return Win32Api().SetTimer(window, id, periodMs, nullptr);
  }
  bool KillTimer(HWND window, std::uintptr_t id) override { return Win32Api().KillTimer(window, id) != FALSE; }

  void MessageBox(HWND owner, const char* text, const char* caption, std::uint32_t type) override {
    // The copy on standard error is escaped: the text may hold names from a
    // model file. The box shows the text itself.
    std::fprintf(stderr, "%s: %s\n", PrintableText(caption ? caption : "").c_str(), PrintableText(text ? text : "").c_str());
    std::fflush(stderr);
    Win32Api().MessageBoxA(owner, text, caption, type);
  }

  std::uint32_t GetTickCount() override { return Win32Api().GetTickCount(); }

  // Windows needs no display server: the next window is made hidden and
  // stays so, and draws all the same.
  bool RequestOffscreenDisplay() override {
    offscreenRequested_ = true;
    return true;
  }

 private:
  HGLRC current_ = nullptr;
  HWND hidden_ = nullptr;
  bool offscreenRequested_ = false;
};

}  // namespace

TPlatform& DefaultPlatform() {
  static TWin32Platform platform;
  return platform;
}

}  // namespace ketrel2

#endif  // _WIN32
