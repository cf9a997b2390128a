/*
 * Fallback message handling: Alt+F4 turns into WM_CLOSE, and WM_CLOSE destroys the window.
 */
#include "platform/window_system.h"

bool DefaultWindowAction(TPlatform& platform, HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSKEYDOWN:
      // Other system keys do nothing here, yet still count as handled.
      if (wParam == static_cast<WPARAM>(VK_F4) && (lParam & KF_ALTDOWN_BIT)) platform.SendMessage(window, WM_CLOSE, 0, 0);
      return true;
    case WM_CLOSE:
      platform.DestroyWindow(window);
      return true;
    default:
      return false;
  }
}
