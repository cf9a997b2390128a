// The back-end-neutral part of the windowing layer: the registry of the
// platform in use and the default handling of closing keys and messages.
#include "window/window_system.h"

namespace ketrel2 {

namespace {

TPlatform* gInstalled = nullptr;  // a test's stand-in, or null

}  // namespace

TPlatform& Platform() { return gInstalled ? *gInstalled : DefaultPlatform(); }

TPlatform* SetPlatform(TPlatform* platform) {
  TPlatform* previous = gInstalled;
  gInstalled = platform;
  return previous;
}

bool DefaultWindowAction(TPlatform& platform, HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSKEYDOWN:
      if (wParam == static_cast<WPARAM>(VK_F4) && (lParam & KF_ALTDOWN_BIT)) platform.SendMessage(window, WM_CLOSE, 0, 0);
      return true;
    case WM_CLOSE:
      platform.DestroyWindow(window);
      return true;
    default:
      return false;
  }
}

}  // namespace ketrel2
