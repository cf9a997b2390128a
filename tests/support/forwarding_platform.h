// A platform that hands every operation to another one (the platform that
// was in use when it was made), so a test can change one or two operations of
// the real SDL2 layer: TQuietPlatform keeps error boxes from blocking a test
// run and records them instead.
#pragma once

#include <string>
#include <vector>

#include "window/window_system.h"

namespace ketrel2 {

// Base for wrappers that change a few operations and leave the others to the target. An override
// takes effect only for calls that arrive through the wrapper: when the target calls one of its
// own methods, it gets its own version. With a TFakePlatform as target, for instance, the
// WM_CREATE sent during CreateWindowEx goes through the fake's SendMessage and not through an
// override here.
class TForwardingPlatform : public TPlatform {
 public:
  // The target is fetched before this object is installed. In the other order Platform() would
  // return the wrapper itself, and each forwarded call would recurse without end.
  TForwardingPlatform() : target_(&Platform()) { previous_ = SetPlatform(this); }
  // Wrappers must be destroyed in reverse order of construction, so that each one puts back a
  // platform that still exists.
  ~TForwardingPlatform() override { SetPlatform(previous_); }
  // A copy would run the destructor's SetPlatform a second time and could reinstall a platform at
  // the wrong moment.
  TForwardingPlatform(const TForwardingPlatform&) = delete;
  TForwardingPlatform& operator=(const TForwardingPlatform&) = delete;

  // Lets a derived class or a test reach the unwrapped operation, for example to do extra work and
  // then call the original.
  TPlatform& Target() { return *target_; }

  // Handles come from the target and pass through unchanged, so one obtained here is equally valid
  // in a direct call on Target().
  HINSTANCE GetModuleHandle() override { return Target().GetModuleHandle(); }
  HCURSOR LoadArrowCursor() override { return Target().LoadArrowCursor(); }
  std::uint16_t RegisterClass(const WNDCLASSA& windowClass) override { return Target().RegisterClass(windowClass); }
  bool UnregisterClass(const char* className, HINSTANCE instance) override {
    return Target().UnregisterClass(className, instance);
  }
  std::int32_t ChangeDisplaySettings(const DEVMODEA* mode, std::uint32_t flags) override {
    return Target().ChangeDisplaySettings(mode, flags);
  }
  int ShowCursor(bool show) override { return Target().ShowCursor(show); }
  HWND CreateWindowEx(std::uint32_t exStyle, const char* className, const char* caption, std::uint32_t style, int x,
                      int y, int width, int height, HWND parent, HINSTANCE instance) override {
    return Target().CreateWindowEx(exStyle, className, caption, style, x, y, width, height, parent, instance);
  }
  // Width and height are references handed straight on, so what the target writes lands in the
  // caller's variables.
  void OuterSizeForClient(std::uint32_t style, std::uint32_t exStyle, int& width, int& height) override {
    Target().OuterSizeForClient(style, exStyle, width, height);
  }
  bool DestroyWindow(HWND window) override { return Target().DestroyWindow(window); }
  bool ShowWindow(HWND window, int command) override { return Target().ShowWindow(window, command); }
  bool SetForegroundWindow(HWND window) override { return Target().SetForegroundWindow(window); }
  HWND SetFocus(HWND window) override { return Target().SetFocus(window); }
  bool SetWindowText(HWND window, const char* text) override { return Target().SetWindowText(window, text); }
  HWND SetCapture(HWND window) override { return Target().SetCapture(window); }
  bool ReleaseCapture() override { return Target().ReleaseCapture(); }
  HDC GetDC(HWND window) override { return Target().GetDC(window); }
  bool ReleaseDC(HWND window, HDC deviceContext) override { return Target().ReleaseDC(window, deviceContext); }
  int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR& request) override {
    return Target().ChoosePixelFormat(deviceContext, request);
  }
  bool SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR& request) override {
    return Target().SetPixelFormat(deviceContext, format, request);
  }
  HGLRC CreateContext(HDC deviceContext) override { return Target().CreateContext(deviceContext); }
  bool MakeCurrent(HDC deviceContext, HGLRC context) override { return Target().MakeCurrent(deviceContext, context); }
  bool DeleteContext(HGLRC context) override { return Target().DeleteContext(context); }
  bool SwapBuffers(HDC deviceContext) override { return Target().SwapBuffers(deviceContext); }
  bool SetSwapInterval(int interval) override { return Target().SetSwapInterval(interval); }
  bool LoadGlLibraries(const char* glLibrary, const char* gluLibrary) override {
    return Target().LoadGlLibraries(glLibrary, gluLibrary);
  }
  bool ResolveCoreEntryPoints() override { return Target().ResolveCoreEntryPoints(); }
  bool ResolveExtensionEntryPoints() override { return Target().ResolveExtensionEntryPoints(); }
  // Readiness is asked of the target each time and not cached, so it is current even if the entry
  // points were resolved without going through this wrapper.
  bool CoreEntryPointsReady() override { return Target().CoreEntryPointsReady(); }
  bool ExtensionEntryPointsReady() override { return Target().ExtensionEntryPointsReady(); }
  std::string MissingGlEntryPoints() override { return Target().MissingGlEntryPoints(); }
  // The target fills in the caller's message itself; its content counts only when the result is
  // true.
  bool PeekMessage(MSG& message) override { return Target().PeekMessage(message); }
  bool TranslateMessage(const MSG& message) override { return Target().TranslateMessage(message); }
  LRESULT DispatchMessage(const MSG& message) override { return Target().DispatchMessage(message); }
  void PostQuitMessage(int exitCode) override { Target().PostQuitMessage(exitCode); }
  // wParam and lParam are passed as they are, since lParam may carry a pointer, as it does for
  // WM_SETTEXT.
  LRESULT SendMessage(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) override {
    return Target().SendMessage(window, message, wParam, lParam);
  }
  LRESULT DefWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) override {
    return Target().DefWindowProc(window, message, wParam, lParam);
  }
  std::uintptr_t SetTimer(HWND window, std::uintptr_t id, std::uint32_t periodMs) override {
    return Target().SetTimer(window, id, periodMs);
  }
  bool KillTimer(HWND window, std::uintptr_t id) override { return Target().KillTimer(window, id); }
  void MessageBox(HWND owner, const char* text, const char* caption, std::uint32_t type) override {
    Target().MessageBox(owner, text, caption, type);
  }
  // The time is the target's, so it agrees with the clock that drives the target's timers.
  std::uint32_t GetTickCount() override { return Target().GetTickCount(); }

 private:
  // Not owned: the target has to outlive this object, because both the forwarded calls and the
  // destructor rely on it.
  TPlatform* target_;
  TPlatform* previous_;
};

// The real platform with its error boxes recorded, not shown.
class TQuietPlatform : public TForwardingPlatform {
 public:
  // Filled in the order the boxes were raised; nothing here empties it, so it covers the object's
  // whole life.
  std::vector<std::string> Boxes;  // "caption: text"
  // Does not call the target, which is what keeps a box from appearing and waiting for a click.
  // Caption "Error" with text "No window" is stored as "Error: No window"; owner and type are
  // dropped. Both strings must be non-null.
  void MessageBox(HWND, const char* text, const char* caption, std::uint32_t) override {
    Boxes.push_back(std::string(caption) + ": " + text);
  }
};

}  // namespace ketrel2
