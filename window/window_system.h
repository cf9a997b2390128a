// The windowing layer the shell runs on: the message identifiers, virtual-key
// codes, handle types and request records the window code speaks, and
// TPlatform, the interface of every operation the window, context, main loop
// and error reporting need from the operating system, with the registry of
// the platform in use (Platform, SetPlatform). Nothing here names a back
// end: the one linked in (SDL2, window/sdl_platform.cpp; on Windows the
// system's own windows and WGL, window/win32_platform.cpp) provides
// DefaultPlatform; tests install a stand-in with SetPlatform.
//
// The vocabulary follows the desktop windowing model the shell was designed
// for (a window class with a window procedure, a queue of messages read by a
// non-blocking peek, messages sent synchronously by creation, showing,
// caption change and destruction, timers that arrive as queued messages).
#pragma once

#include <cstdint>
#include <string>

#ifdef _WIN32
// On Windows the vocabulary is Windows' own: handles, messages, key codes,
// styles and records come from <windows.h>.
#include "ketrel2/io/windows_api.h"
#endif

namespace ketrel2 {

#ifndef _WIN32
// Handles. Opaque to the callers; null means "none".
struct TWindowObject;
struct TDeviceContextObject;
struct TRenderingContextObject;
struct TModuleObject;
struct TCursorObject;
using HWND = TWindowObject*;
using HDC = TDeviceContextObject*;
using HGLRC = TRenderingContextObject*;
using HINSTANCE = TModuleObject*;
using HCURSOR = TCursorObject*;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using WNDPROC = LRESULT (*)(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);

constexpr std::uint16_t LOWORD(LPARAM value) { return static_cast<std::uint16_t>(static_cast<std::uintptr_t>(value) & 0xFFFF); }
constexpr std::uint16_t HIWORD(LPARAM value) {
  return static_cast<std::uint16_t>((static_cast<std::uintptr_t>(value) >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(low) & 0xFFFF) | ((static_cast<std::uint32_t>(high) & 0xFFFF) << 16));
}

// Message identifiers.
constexpr std::uint32_t WM_NULL = 0x0000;
constexpr std::uint32_t WM_CREATE = 0x0001;
constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_SIZE = 0x0005;
constexpr std::uint32_t WM_SETFOCUS = 0x0007;
constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
constexpr std::uint32_t WM_SETTEXT = 0x000C;
constexpr std::uint32_t WM_PAINT = 0x000F;  // part of the window must be drawn again
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_QUIT = 0x0012;
constexpr std::uint32_t WM_SHOWWINDOW = 0x0018;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_CHAR = 0x0102;
constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
constexpr std::uint32_t WM_TIMER = 0x0113;
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;

// WM_SIZE kinds (wParam).
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// Mouse-message key state (wParam).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Virtual-key codes. Letters and digits are their upper-case ASCII codes.
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;  // Alt
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
constexpr int VK_NUMPAD0 = 0x60;  // to VK_NUMPAD9 = 0x69
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;  // to VK_F24 = 0x87
constexpr int VK_F4 = 0x73;
constexpr int VK_F10 = 0x79;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_OEM_1 = 0xBA;  // ;
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;  // /
constexpr int VK_OEM_3 = 0xC0;  // `
constexpr int VK_OEM_4 = 0xDB;  // [
constexpr int VK_OEM_5 = 0xDC;  // backslash
constexpr int VK_OEM_6 = 0xDD;  // ]
constexpr int VK_OEM_7 = 0xDE;  // '
// Keys that the platform codes by their position when the layout's key code
// has no code of its own.
constexpr int VK_OEM_102 = 0xE2;        // the ISO key left of Z
constexpr int VK_OEM_NEC_EQUAL = 0x92;  // keypad =
constexpr int VK_MEDIA_NEXT_TRACK = 0xB0;
constexpr int VK_VOLUME_UP = 0xAF;
constexpr int VK_CONVERT = 0x1C;
constexpr int VK_CANCEL = 0x03;
constexpr int VK_HANGUL = 0x15;  // also VK_KANA
constexpr int VK_HANJA = 0x19;
constexpr int VK_NONCONVERT = 0x1D;
constexpr int VK_SELECT = 0x29;
constexpr int VK_EXECUTE = 0x2B;
constexpr int VK_HELP = 0x2F;
constexpr int VK_SLEEP = 0x5F;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_BROWSER_BACK = 0xA6;
constexpr int VK_BROWSER_FORWARD = 0xA7;
constexpr int VK_BROWSER_REFRESH = 0xA8;
constexpr int VK_BROWSER_STOP = 0xA9;
constexpr int VK_BROWSER_SEARCH = 0xAA;
constexpr int VK_BROWSER_FAVORITES = 0xAB;
constexpr int VK_BROWSER_HOME = 0xAC;
constexpr int VK_VOLUME_MUTE = 0xAD;
constexpr int VK_VOLUME_DOWN = 0xAE;
constexpr int VK_MEDIA_PREV_TRACK = 0xB1;
constexpr int VK_MEDIA_STOP = 0xB2;
constexpr int VK_MEDIA_PLAY_PAUSE = 0xB3;
constexpr int VK_LAUNCH_MAIL = 0xB4;
constexpr int VK_LAUNCH_MEDIA_SELECT = 0xB5;
constexpr int VK_LAUNCH_APP1 = 0xB6;
constexpr int VK_LAUNCH_APP2 = 0xB7;
constexpr int VK_ABNT_C1 = 0xC1;
constexpr int VK_CRSEL = 0xF7;
constexpr int VK_EXSEL = 0xF8;

// Window class styles.
constexpr std::uint32_t CS_VREDRAW = 0x0001;
constexpr std::uint32_t CS_HREDRAW = 0x0002;
constexpr std::uint32_t CS_DBLCLKS = 0x0008;
constexpr std::uint32_t CS_OWNDC = 0x0020;

// Window styles.
constexpr std::uint32_t WS_OVERLAPPED = 0x00000000;
constexpr std::uint32_t WS_POPUP = 0x80000000;
constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr std::uint32_t WS_CAPTION = 0x00C00000;
constexpr std::uint32_t WS_SYSMENU = 0x00080000;
constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr std::uint32_t WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr std::uint32_t WS_EX_WINDOWEDGE = 0x00000100;
constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

// Message boxes.
constexpr std::uint32_t MB_OK = 0x00000000;
constexpr std::uint32_t MB_ICONERROR = 0x00000010;

// Display-mode switching.
constexpr std::uint32_t CDS_FULLSCREEN = 0x00000004;
constexpr std::int32_t DISP_CHANGE_SUCCESSFUL = 0;
constexpr std::int32_t DISP_CHANGE_FAILED = -1;
constexpr std::uint32_t DM_BITSPERPEL = 0x00040000;
constexpr std::uint32_t DM_PELSWIDTH = 0x00080000;
constexpr std::uint32_t DM_PELSHEIGHT = 0x00100000;

// Pixel formats.
constexpr std::uint32_t PFD_DOUBLEBUFFER = 0x00000001;
constexpr std::uint32_t PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr std::uint32_t PFD_SUPPORT_OPENGL = 0x00000020;
constexpr std::uint8_t PFD_TYPE_RGBA = 0;
constexpr std::uint8_t PFD_MAIN_PLANE = 0;

// A queued message.
struct MSG {
  HWND hwnd = nullptr;
  std::uint32_t message = WM_NULL;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::uint32_t time = 0;
};

// A window class: its style, procedure, module, cursor and name.
struct WNDCLASSA {
  std::uint32_t style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HCURSOR hCursor = nullptr;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
};

// The pixel format a device context is asked for.
struct PIXELFORMATDESCRIPTOR {
  std::uint16_t nSize = 0;
  std::uint16_t nVersion = 0;
  std::uint32_t dwFlags = 0;
  std::uint8_t iPixelType = 0;
  std::uint8_t cColorBits = 0;
  std::uint8_t cRedBits = 0, cRedShift = 0, cGreenBits = 0, cGreenShift = 0, cBlueBits = 0, cBlueShift = 0;
  std::uint8_t cAlphaBits = 0, cAlphaShift = 0;
  std::uint8_t cAccumBits = 0, cAccumRedBits = 0, cAccumGreenBits = 0, cAccumBlueBits = 0, cAccumAlphaBits = 0;
  std::uint8_t cDepthBits = 0;
  std::uint8_t cStencilBits = 0;
  std::uint8_t cAuxBuffers = 0;
  std::uint8_t iLayerType = 0;
  std::uint8_t bReserved = 0;
  std::uint32_t dwLayerMask = 0, dwVisibleMask = 0, dwDamageMask = 0;
};

// A display mode request: only the fields named in dmFields count.
struct DEVMODEA {
  std::uint16_t dmSize = 0;
  std::uint32_t dmFields = 0;
  std::uint32_t dmBitsPerPel = 0;
  std::uint32_t dmPelsWidth = 0;
  std::uint32_t dmPelsHeight = 0;
};

#endif  // _WIN32

// Key-message lParam bits beside the repeat count (bits 0-15).
constexpr LPARAM KF_ALTDOWN_BIT = LPARAM{1} << 29;
constexpr LPARAM KF_REPEAT_BIT = LPARAM{1} << 30;
constexpr LPARAM KF_UP_BIT = LPARAM{1} << 31;

// The size the display mode request declares for itself.
constexpr std::uint16_t DEVMODE_SIZE = 156;

// Every operation the shell needs from the windowing system, the GL context
// and the GL entry-point loader. One thread calls all of them.
class TPlatform {
 public:
  virtual ~TPlatform() = default;

  // Module, class and cursor.
  virtual HINSTANCE GetModuleHandle() = 0;
  virtual HCURSOR LoadArrowCursor() = 0;
  virtual std::uint16_t RegisterClass(const WNDCLASSA& windowClass) = 0;  // 0 on failure
  virtual bool UnregisterClass(const char* className, HINSTANCE instance) = 0;

  // Display mode: a request with CDS_FULLSCREEN switches, null goes back to
  // the desktop mode. DISP_CHANGE_FAILED on failure.
  virtual std::int32_t ChangeDisplaySettings(const DEVMODEA* mode, std::uint32_t flags) = 0;
  // Raises (true) or lowers (false) the cursor's display count; the cursor
  // shows over the window while the count is 0 or more. Returns the count.
  virtual int ShowCursor(bool show) = 0;

  // Window. CreateWindowEx sends WM_CREATE and then WM_SIZE to the class's
  // procedure before it returns; ShowWindow sends WM_SHOWWINDOW;
  // SetWindowText sends WM_SETTEXT; DestroyWindow sends WM_DESTROY.
  virtual HWND CreateWindowEx(std::uint32_t exStyle, const char* className, const char* caption, std::uint32_t style,
                              int x, int y, int width, int height, HWND parent, HINSTANCE instance) = 0;
  // Turns the client size a program wants into the outer size that
  // CreateWindowEx takes for a window of these styles. The back ends whose
  // windows are sized by their client area (SDL2) change nothing.
  virtual void OuterSizeForClient(std::uint32_t style, std::uint32_t exStyle, int& width, int& height) {
    (void)style;
    (void)exStyle;
    (void)width;
    (void)height;
  }
  virtual bool DestroyWindow(HWND window) = 0;
  virtual bool ShowWindow(HWND window, int command) = 0;
  virtual bool SetForegroundWindow(HWND window) = 0;
  virtual HWND SetFocus(HWND window) = 0;
  virtual bool SetWindowText(HWND window, const char* text) = 0;
  virtual HWND SetCapture(HWND window) = 0;
  virtual bool ReleaseCapture() = 0;

  // Device context, pixel format and rendering context.
  virtual HDC GetDC(HWND window) = 0;
  virtual bool ReleaseDC(HWND window, HDC deviceContext) = 0;
  virtual int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR& request) = 0;  // 0 on failure
  virtual bool SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR& request) = 0;
  virtual HGLRC CreateContext(HDC deviceContext) = 0;
  virtual bool MakeCurrent(HDC deviceContext, HGLRC context) = 0;  // null context: none current
  virtual bool DeleteContext(HGLRC context) = 0;
  virtual bool SwapBuffers(HDC deviceContext) = 0;
  // How many display refreshes a swap waits for, for the current context
  // (0: none, as fast as frames come). False where the platform cannot set
  // it; nothing else changes then.
  virtual bool SetSwapInterval(int interval) {
    (void)interval;
    return false;
  }

  // GL entry points (render/gl.h): the libraries by file name, then, with a
  // context current, the core and the extension functions. The readiness
  // flags start false and are never cleared.
  virtual bool LoadGlLibraries(const char* glLibrary, const char* gluLibrary) = 0;
  virtual bool ResolveCoreEntryPoints() = 0;
  virtual bool ResolveExtensionEntryPoints() = 0;
  virtual bool CoreEntryPointsReady() = 0;
  virtual bool ExtensionEntryPointsReady() = 0;
  // After a failed ResolveCoreEntryPoints: the library that did not load or
  // the first entry point that is missing, with its library; empty when
  // nothing is known.
  virtual std::string MissingGlEntryPoints() { return {}; }

  // Messages. PeekMessage never waits: it takes the next message (queued
  // input and posted messages first, then the quit message, then due
  // timers) and returns false when there is none.
  virtual bool PeekMessage(MSG& message) = 0;
  // Sleeps until a message is there to take (input, a posted message, the
  // quit message or a due timer) or `timeoutMs` have passed, whichever
  // comes first; returns at once when one is waiting. kWaitForever waits
  // without a time limit. A platform that cannot wait returns at once, so a
  // loop built on it still runs, only busily.
  static constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;
  virtual void WaitMessage(std::uint32_t timeoutMs) { (void)timeoutMs; }
  virtual bool TranslateMessage(const MSG& message) = 0;
  virtual LRESULT DispatchMessage(const MSG& message) = 0;
  virtual void PostQuitMessage(int exitCode) = 0;
  // Calls the window's procedure at once and returns its result.
  virtual LRESULT SendMessage(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) = 0;
  // What a window procedure leaves to the system: see DefaultWindowAction.
  virtual LRESULT DefWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) = 0;
  // Starts (or restarts) a timer: every `periodMs` a WM_TIMER with wParam =
  // id becomes due for the window. Returns the id, 0 on failure.
  virtual std::uintptr_t SetTimer(HWND window, std::uintptr_t id, std::uint32_t periodMs) = 0;
  virtual bool KillTimer(HWND window, std::uintptr_t id) = 0;

  // A modal box with an OK button and the error icon; the text goes to
  // standard error as well.
  virtual void MessageBox(HWND owner, const char* text, const char* caption, std::uint32_t type) = 0;

  // Milliseconds since an arbitrary fixed start (system start where the
  // platform knows it), wrapping at 2^32.
  virtual std::uint32_t GetTickCount() = 0;

  // Drawing with no display at all: asks that the next window be made on
  // the platform's offscreen driver (a GL context and buffers, nothing on a
  // screen), which is otherwise refused because such a window could be
  // neither seen nor closed. For programs that only read back what they
  // draw; the demo never asks. False when the platform has no such driver.
  virtual bool RequestOffscreenDisplay() { return false; }
};

// The default handling that does not depend on the windowing back end:
// Alt+F4 (a WM_SYSKEYDOWN of VK_F4 with the Alt bit) sends WM_CLOSE, and
// WM_CLOSE destroys the window. True when `message` was one of these.
bool DefaultWindowAction(TPlatform& platform, HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);

// The platform in use: the installed one, else the back end's default.
TPlatform& Platform();
// Installs `platform` (null: back to the default). Returns the previous one.
TPlatform* SetPlatform(TPlatform* platform);

// The back end's own platform, made on first use. Defined by the windowing
// back end linked into the program (window/sdl_platform.cpp).
TPlatform& DefaultPlatform();

}  // namespace ketrel2
