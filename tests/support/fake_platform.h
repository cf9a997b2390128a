// A stand-in for the windowing layer. While a TFakePlatform lives it is the
// platform in use: every operation is appended to Calls as text (e.g.
// "CreateWindowEx(OpenGL, Ketrel2 Demo, 0, 0, 800, 600)",
// "send WM_SIZE 0 800 600", "MessageBox(Error: Unable to create window!)"),
// operations named in Fail report failure, error boxes are kept in Boxes,
// and messages, timers and the clock are simulated: tests post messages,
// move Now, and may act after each buffer swap through OnSwap.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "window/message_queue.h"
#include "window/window_system.h"

namespace ketrel2 {

class TFakePlatform : public TPlatform {
 public:
  TFakePlatform();   // installs itself
  ~TFakePlatform() override;  // puts the previous platform back
  TFakePlatform(const TFakePlatform&) = delete;
  TFakePlatform& operator=(const TFakePlatform&) = delete;

  struct TBox {
    std::string Caption;
    std::string Text;
  };

  std::vector<std::string> Calls;
  std::vector<TBox> Boxes;
  // Operation names that fail: "RegisterClass", "ChangeDisplaySettings",
  // "CreateWindowEx", "GetDC", "ChoosePixelFormat", "SetPixelFormat",
  // "CreateContext", "MakeCurrent" (with a context), "MakeCurrentNull",
  // "ResolveCoreEntryPoints", "DeleteContext", "ReleaseDC", "DestroyWindow",
  // "UnregisterClass".
  std::set<std::string> Fail;
  // What MissingGlEntryPoints reports.
  std::string MissingEntryPoints;
  std::uint32_t Now = 0;       // the tick count
  bool CoreReady = false;      // readiness flags, raised by the resolve calls
  bool ExtensionsReady = false;
  int CursorCount = 0;
  HWND Capture = nullptr;
  std::string Caption;         // the window's caption
  int Swaps = 0;
  // Runs after every SwapBuffers with the number of swaps so far. A run that
  // swaps 100000 times without ending gets a WM_CLOSE so a faulty loop ends.
  std::function<void(int swaps)> OnSwap;
  // Runs when the program waits for messages (WaitMessage), with the number
  // of waits so far. Then, when still nothing is waiting, the clock moves on
  // as the sleep would: to the next timer, or by the timeout; a wait with
  // neither (it would never end) gets a WM_CLOSE, as do 100000 waits.
  std::function<void(int waits, std::uint32_t timeoutMs)> OnWait;
  int Waits = 0;

  HWND Window() const { return window_; }
  // Queues a message for the window, as input would.
  void Post(std::uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0);
  // The calls whose text starts with `prefix`, in order.
  std::vector<std::string> Only(const std::string& prefix) const;
  // The texts of the boxes, in order.
  std::vector<std::string> BoxTexts() const;

  HINSTANCE GetModuleHandle() override;
  HCURSOR LoadArrowCursor() override;
  std::uint16_t RegisterClass(const WNDCLASSA& windowClass) override;
  bool UnregisterClass(const char* className, HINSTANCE instance) override;
  std::int32_t ChangeDisplaySettings(const DEVMODEA* mode, std::uint32_t flags) override;
  int ShowCursor(bool show) override;
  HWND CreateWindowEx(std::uint32_t exStyle, const char* className, const char* caption, std::uint32_t style, int x,
                      int y, int width, int height, HWND parent, HINSTANCE instance) override;
  bool DestroyWindow(HWND window) override;
  bool ShowWindow(HWND window, int command) override;
  bool SetForegroundWindow(HWND window) override;
  HWND SetFocus(HWND window) override;
  bool SetWindowText(HWND window, const char* text) override;
  HWND SetCapture(HWND window) override;
  bool ReleaseCapture() override;
  HDC GetDC(HWND window) override;
  bool ReleaseDC(HWND window, HDC deviceContext) override;
  int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR& request) override;
  bool SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR& request) override;
  HGLRC CreateContext(HDC deviceContext) override;
  bool MakeCurrent(HDC deviceContext, HGLRC context) override;
  bool DeleteContext(HGLRC context) override;
  bool SwapBuffers(HDC deviceContext) override;
  bool LoadGlLibraries(const char* glLibrary, const char* gluLibrary) override;
  bool ResolveCoreEntryPoints() override;
  bool ResolveExtensionEntryPoints() override;
  bool CoreEntryPointsReady() override { return CoreReady; }
  bool ExtensionEntryPointsReady() override { return ExtensionsReady; }
  std::string MissingGlEntryPoints() override { return MissingEntryPoints; }
  bool PeekMessage(MSG& message) override;
  void WaitMessage(std::uint32_t timeoutMs) override;
  bool TranslateMessage(const MSG& message) override;
  LRESULT DispatchMessage(const MSG& message) override;
  void PostQuitMessage(int exitCode) override;
  LRESULT SendMessage(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) override;
  std::uintptr_t SetTimer(HWND window, std::uintptr_t id, std::uint32_t periodMs) override;
  bool KillTimer(HWND window, std::uintptr_t id) override;
  void MessageBox(HWND owner, const char* text, const char* caption, std::uint32_t type) override;
  std::uint32_t GetTickCount() override { return Now; }

  PIXELFORMATDESCRIPTOR PixelFormat{};  // the last request set
  DEVMODEA DisplayMode{};               // the last mode requested

 private:
  bool Fails(const char* operation) const { return Fail.count(operation) != 0; }
  void Record(std::string call) { Calls.push_back(std::move(call)); }

  TPlatform* previous_;
  TMessageQueue queue_;
  WNDPROC procedure_ = nullptr;
  bool registered_ = false;
  HWND window_ = nullptr;
  HDC deviceContext_ = nullptr;
  HGLRC context_ = nullptr;
  // Distinct addresses that serve as handles.
  char windowToken_ = 0, dcToken_ = 0, contextToken_ = 0, moduleToken_ = 0, cursorToken_ = 0;
};

// The name of a message identifier ("WM_SIZE"), or its number in hexadecimal.
std::string MessageName(std::uint32_t message);

}  // namespace ketrel2
