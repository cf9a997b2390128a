/*
 * Simulates a windowing platform in memory, so that window code can run in a test without a
 * display. Most operations append a line to Calls first, then consult Fail or the handles they
 * were given, so refused calls are logged too. RegisterClass supplies the window procedure, and
 * CreateWindowEx refuses until that has happened; later calls compare their window with window_.
 * Messages reach the procedure by two paths: posted ones wait in queue_ until PeekMessage takes
 * them and DispatchMessage passes them on, while SendMessage calls it at once. Time is the field
 * Now, which WaitMessage moves forward.
 */
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>  // std::min
#include <cstdio>

namespace ketrel2 {

namespace {

// Turns the address of a member into a handle that is non-null and distinct from the other tokens.
// The address belongs to the fake, so a window created again gets the same handle value as the one
// before it.
template <typename Handle>
Handle HandleOf(char& token) {
  return reinterpret_cast<Handle>(&token);
}

std::string Hex(std::uint32_t value) {
  // The longest text is "0x" plus eight digits and the terminator, 11 characters, so 16 are
  // enough.
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

}  // namespace

std::string MessageName(std::uint32_t message) {
  switch (message) {
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_SIZE: return "WM_SIZE";
    case WM_SETFOCUS: return "WM_SETFOCUS";
    case WM_KILLFOCUS: return "WM_KILLFOCUS";
    case WM_SETTEXT: return "WM_SETTEXT";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_QUIT: return "WM_QUIT";
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP: return "WM_SYSKEYUP";
    case WM_TIMER: return "WM_TIMER";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP: return "WM_RBUTTONUP";
    case WM_MBUTTONDOWN: return "WM_MBUTTONDOWN";
    case WM_MBUTTONUP: return "WM_MBUTTONUP";
    // An identifier outside the list stays readable in the log: 1024 becomes "0x400".
    default: return Hex(message);
  }
}

TFakePlatform::TFakePlatform() : previous_(SetPlatform(this)) {}

// Fakes that overlap in time must be destroyed in reverse order of construction, or a platform
// that is already gone is put back.
TFakePlatform::~TFakePlatform() { SetPlatform(previous_); }

void TFakePlatform::Post(std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  // Before CreateWindowEx window_ is null, and the message is queued that way; PeekMessage fills
  // in the window when it is taken.
  queue_.Post(MSG{window_, message, wParam, lParam, Now});
}

std::vector<std::string> TFakePlatform::Only(const std::string& prefix) const {
  std::vector<std::string> out;
  // A match must begin at position 0, so "MakeCurrent" finds both "MakeCurrent(null)" and
  // "MakeCurrent(context)", and an empty prefix returns all calls.
  for (const std::string& call : Calls)
    if (call.rfind(prefix, 0) == 0) out.push_back(call);
  return out;
}

std::vector<std::string> TFakePlatform::BoxTexts() const {
  std::vector<std::string> out;
  for (const TBox& box : Boxes) out.push_back(box.Text);
  return out;
}

HINSTANCE TFakePlatform::GetModuleHandle() {
  Record("GetModuleHandle");
  return HandleOf<HINSTANCE>(moduleToken_);
}

HCURSOR TFakePlatform::LoadArrowCursor() {
  Record("LoadArrowCursor");
  return HandleOf<HCURSOR>(cursorToken_);
}

std::uint16_t TFakePlatform::RegisterClass(const WNDCLASSA& windowClass) {
  Record(std::string("RegisterClass(") + (windowClass.lpszClassName ? windowClass.lpszClassName : "null") + ", " +
         Hex(windowClass.style) + (windowClass.hCursor ? ", arrow" : ", no cursor") + ")");
  // Leaving here keeps procedure_ and registered_ as they were, so CreateWindowEx goes on refusing
  // if nothing was registered earlier.
  if (Fails("RegisterClass")) return 0;
  procedure_ = windowClass.lpfnWndProc;
  registered_ = true;
  return 0xC001;
}

bool TFakePlatform::UnregisterClass(const char* className, HINSTANCE) {
  Record(std::string("UnregisterClass(") + (className ? className : "null") + ")");
  if (Fails("UnregisterClass") || !registered_) return false;
  // Only the flag is cleared. procedure_ stays, so a window that still exists keeps receiving
  // messages.
  registered_ = false;
  return true;
}

std::int32_t TFakePlatform::ChangeDisplaySettings(const DEVMODEA* mode, std::uint32_t flags) {
  if (mode) {
    // Stored before Fail is consulted, so a test can inspect a mode that was refused. A null mode
    // leaves the last one in place.
    DisplayMode = *mode;
    Record("ChangeDisplaySettings(" + std::to_string(mode->dmPelsWidth) + "x" + std::to_string(mode->dmPelsHeight) +
           "x" + std::to_string(mode->dmBitsPerPel) + ", " + Hex(flags) + ")");
  } else {
    Record("ChangeDisplaySettings(null, " + Hex(flags) + ")");
  }
  return Fails("ChangeDisplaySettings") ? DISP_CHANGE_FAILED : DISP_CHANGE_SUCCESSFUL;
}

int TFakePlatform::ShowCursor(bool show) {
  Record(show ? "ShowCursor(true)" : "ShowCursor(false)");
  // Counts as Win32 does instead of holding a flag: from 0, two hides and one show give -1.
  CursorCount += show ? 1 : -1;
  return CursorCount;
}

HWND TFakePlatform::CreateWindowEx(std::uint32_t exStyle, const char* className, const char* caption,
                                   std::uint32_t style, int x, int y, int width, int height, HWND, HINSTANCE) {
  Record(std::string("CreateWindowEx(") + Hex(exStyle) + ", " + (className ? className : "null") + ", " +
         (caption ? caption : "null") + ", " + Hex(style) + ", " + std::to_string(x) + ", " + std::to_string(y) +
         ", " + std::to_string(width) + ", " + std::to_string(height) + ")");
  if (Fails("CreateWindowEx") || !registered_) return nullptr;
  // Must be set before the two sends below, because SendMessage ignores any window other than
  // window_.
  window_ = HandleOf<HWND>(windowToken_);
  Caption = caption ? caption : "";
  SendMessage(window_, WM_CREATE, 0, 0);
  // For 800 by 600 this is logged as "send WM_SIZE 0 800 600", after WM_CREATE and whatever its
  // handler recorded.
  SendMessage(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  return window_;
}

bool TFakePlatform::DestroyWindow(HWND window) {
  Record("DestroyWindow");
  if (Fails("DestroyWindow") || !window || window != window_) return false;
  // Sent while window_ is still set, so the handler can use the window, for example to release its
  // device context; afterwards calls with this handle are refused.
  SendMessage(window, WM_DESTROY, 0, 0);
  queue_.ForgetWindow(window);
  window_ = nullptr;
  return true;
}

bool TFakePlatform::ShowWindow(HWND window, int command) {
  Record("ShowWindow(" + std::to_string(command) + ")");
  if (window != window_ || !window) return false;
  SendMessage(window, WM_SHOWWINDOW, command != SW_HIDE, 0);
  return false;
}

bool TFakePlatform::SetForegroundWindow(HWND window) {
  Record("SetForegroundWindow");
  return window && window == window_;
}

HWND TFakePlatform::SetFocus(HWND) {
  // No WM_SETFOCUS follows; a test that needs one posts or sends it.
  Record("SetFocus");
  return nullptr;
}

bool TFakePlatform::SetWindowText(HWND window, const char* text) {
  Record(std::string("SetWindowText(") + (text ? text : "") + ")");
  if (!window || window != window_) return false;
  // The text travels as a pointer in lParam, which works because the send finishes before this
  // returns. Caption changes only if the procedure hands the message to DefWindowProc.
  return SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

HWND TFakePlatform::SetCapture(HWND window) {
  // The second test keeps a null argument from matching a null window_ and being logged as the
  // window.
  Record(window == window_ && window ? "SetCapture(window)" : "SetCapture(other)");
  HWND previous = Capture;
  Capture = window;
  return previous;
}

bool TFakePlatform::ReleaseCapture() {
  Record("ReleaseCapture");
  Capture = nullptr;
  return true;
}

HDC TFakePlatform::GetDC(HWND window) {
  Record("GetDC");
  if (Fails("GetDC") || !window || window != window_) return nullptr;
  deviceContext_ = HandleOf<HDC>(dcToken_);
  return deviceContext_;
}

bool TFakePlatform::ReleaseDC(HWND, HDC deviceContext) {
  Record("ReleaseDC");
  if (Fails("ReleaseDC") || !deviceContext || deviceContext != deviceContext_) return false;
  // Clearing the handle makes a second release of the same device context return false.
  deviceContext_ = nullptr;
  return true;
}

int TFakePlatform::ChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR&) {
  Record("ChoosePixelFormat");
  // Zero means failure, so any other number would do; a caller that passes it on is logged as
  // "SetPixelFormat(7)".
  return Fails("ChoosePixelFormat") ? 0 : 7;
}

bool TFakePlatform::SetPixelFormat(HDC, int format, const PIXELFORMATDESCRIPTOR& request) {
  Record("SetPixelFormat(" + std::to_string(format) + ")");
  PixelFormat = request;
  return !Fails("SetPixelFormat");
}

HGLRC TFakePlatform::CreateContext(HDC deviceContext) {
  Record("CreateContext");
  if (Fails("CreateContext") || !deviceContext) return nullptr;
  context_ = HandleOf<HGLRC>(contextToken_);
  return context_;
}

bool TFakePlatform::MakeCurrent(HDC, HGLRC context) {
  if (!context) {
    Record("MakeCurrent(null)");
    // Has a key of its own in Fail, so a test can make the release at shutdown fail while
    // activation still works.
    return !Fails("MakeCurrentNull");
  }
  Record("MakeCurrent(context)");
  return !Fails("MakeCurrent") && context == context_;
}

bool TFakePlatform::DeleteContext(HGLRC context) {
  Record(context ? "DeleteContext(context)" : "DeleteContext(null)");
  if (Fails("DeleteContext") || !context || context != context_) return false;
  context_ = nullptr;
  return true;
}

bool TFakePlatform::SwapBuffers(HDC deviceContext) {
  Record("SwapBuffers");
  ++Swaps;
  if (OnSwap) OnSwap(Swaps);
  // Tested for equality so that the failure is reported once, although more frames may be swapped
  // before the loop handles WM_CLOSE.
  if (Swaps == 100000) {
    ADD_FAILURE() << "the loop ran 100000 frames without ending";
    Post(WM_CLOSE);
  }
  return deviceContext != nullptr;
}

bool TFakePlatform::LoadGlLibraries(const char* glLibrary, const char* gluLibrary) {
  Record(std::string("LoadGlLibraries(") + glLibrary + ", " + gluLibrary + ")");
  return true;
}

bool TFakePlatform::ResolveCoreEntryPoints() {
  Record("ResolveCoreEntryPoints");
  if (Fails("ResolveCoreEntryPoints")) return false;
  CoreReady = true;
  return true;
}

bool TFakePlatform::ResolveExtensionEntryPoints() {
  Record("ResolveExtensionEntryPoints");
  ExtensionsReady = true;
  return true;
}

bool TFakePlatform::PeekMessage(MSG& message) {
  bool taken = queue_.Take(Now, message);
  // Input posted before the window existed is meant for it.
  if (taken && !message.hwnd && message.message != WM_QUIT) message.hwnd = window_;
  // An empty queue records nothing, so an idle loop does not fill Calls.
  if (taken) Record("peek " + MessageName(message.message));
  return taken;
}

void TFakePlatform::WaitMessage(std::uint32_t timeoutMs) {
  ++Waits;
  Record(timeoutMs == kWaitForever ? "WaitMessage(forever)" : "WaitMessage(" + std::to_string(timeoutMs) + ")");
  if (OnWait) OnWait(Waits, timeoutMs);
  // OnWait may have posted something; the wait then ends at once and the clock stands still.
  if (queue_.Waiting(Now)) return;
  // The shorter limit wins: with a timeout of 50 and a timer due in 20, Now advances by 20.
  const std::uint32_t sleep = std::min(timeoutMs, queue_.UntilNextTimer(Now));
  if (sleep == kWaitForever || Waits >= 100000) {
    Post(WM_CLOSE);
    return;
  }
  Now += sleep;
}

bool TFakePlatform::TranslateMessage(const MSG&) { return false; }

LRESULT TFakePlatform::DispatchMessage(const MSG& message) {
  // Drops messages without a window, such as WM_QUIT, and those whose window has since been
  // destroyed.
  if (!message.hwnd || message.hwnd != window_) return 0;
  return procedure_(message.hwnd, message.message, message.wParam, message.lParam);
}

void TFakePlatform::PostQuitMessage(int exitCode) {
  Record("PostQuitMessage(" + std::to_string(exitCode) + ")");
  queue_.PostQuit(exitCode);
}

LRESULT TFakePlatform::SendMessage(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (!window || window != window_ || !procedure_) return 0;
  std::string text = "send " + MessageName(message) + " " + std::to_string(wParam);
  if (message == WM_SIZE) text += " " + std::to_string(LOWORD(lParam)) + " " + std::to_string(HIWORD(lParam));
  // Recorded before the procedure runs, so calls made by the handler appear after the message that
  // caused them.
  Record(text);
  return procedure_(window, message, wParam, lParam);
}

LRESULT TFakePlatform::DefWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  Record("DefWindowProc(" + MessageName(message) + ")");
  // The shared default handling goes first; only messages it declines reach the caption code
  // below.
  if (DefaultWindowAction(*this, window, message, wParam, lParam)) return 0;
  if (message == WM_SETTEXT) {
    Caption = lParam ? reinterpret_cast<const char*>(lParam) : "";
    // A nonzero result is what SetWindowText reports as success, provided the procedure returns it
    // unchanged.
    return 1;
  }
  return 0;
}

std::uintptr_t TFakePlatform::SetTimer(HWND window, std::uintptr_t id, std::uint32_t periodMs) {
  Record("SetTimer(" + std::to_string(id) + ", " + std::to_string(periodMs) + ")");
  if (!window || window != window_) return 0;
  queue_.SetTimer(window, id, periodMs, Now);
  return id;
}

bool TFakePlatform::KillTimer(HWND window, std::uintptr_t id) {
  Record("KillTimer(" + std::to_string(id) + ")");
  return queue_.KillTimer(window, id);
}

void TFakePlatform::MessageBox(HWND, const char* text, const char* caption, std::uint32_t type) {
  // An unexpected type alters the logged text, so a test that compares the whole line notices it.
  Record(std::string("MessageBox(") + caption + ": " + text + (type == (MB_OK | MB_ICONERROR) ? ")" : ", odd type)"));
  Boxes.push_back(TBox{caption, text});
}

}  // namespace ketrel2
