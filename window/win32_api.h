// The Win32, GDI and WGL functions the Windows back end calls, as one table
// of function pointers. The back end calls nothing else of the window
// system, so a test that puts recording functions into the table sees
// every call the back end makes, in order, with no window ever created.
#pragma once

#ifndef _WIN32
#error "win32_api.h is for Windows builds only"
#endif

#include "ketrel2/io/windows_api.h"

namespace ketrel2 {

struct TWin32Api {
  HMODULE(WINAPI* GetModuleHandleA)(LPCSTR) = ::GetModuleHandleA;
  HCURSOR(WINAPI* LoadCursorA)(HINSTANCE, LPCSTR) = ::LoadCursorA;
  ATOM(WINAPI* RegisterClassA)(const WNDCLASSA*) = ::RegisterClassA;
  BOOL(WINAPI* UnregisterClassA)(LPCSTR, HINSTANCE) = ::UnregisterClassA;
  LONG(WINAPI* ChangeDisplaySettingsA)(DEVMODEA*, DWORD) = ::ChangeDisplaySettingsA;
  int(WINAPI* ShowCursor)(BOOL) = ::ShowCursor;
  HWND(WINAPI* CreateWindowExA)(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE,
                                LPVOID) = ::CreateWindowExA;
  BOOL(WINAPI* AdjustWindowRectEx)(LPRECT, DWORD, BOOL, DWORD) = ::AdjustWindowRectEx;
  BOOL(WINAPI* DestroyWindow)(HWND) = ::DestroyWindow;
  BOOL(WINAPI* ShowWindow)(HWND, int) = ::ShowWindow;
  BOOL(WINAPI* SetForegroundWindow)(HWND) = ::SetForegroundWindow;
  HWND(WINAPI* SetFocus)(HWND) = ::SetFocus;
  BOOL(WINAPI* SetWindowTextA)(HWND, LPCSTR) = ::SetWindowTextA;
  HWND(WINAPI* SetCapture)(HWND) = ::SetCapture;
  BOOL(WINAPI* ReleaseCapture)() = ::ReleaseCapture;
  HDC(WINAPI* GetDC)(HWND) = ::GetDC;
  int(WINAPI* ReleaseDC)(HWND, HDC) = ::ReleaseDC;
  int(WINAPI* ChoosePixelFormat)(HDC, const PIXELFORMATDESCRIPTOR*) = ::ChoosePixelFormat;
  BOOL(WINAPI* SetPixelFormat)(HDC, int, const PIXELFORMATDESCRIPTOR*) = ::SetPixelFormat;
  HGLRC(WINAPI* wglCreateContext)(HDC) = ::wglCreateContext;
  BOOL(WINAPI* wglMakeCurrent)(HDC, HGLRC) = ::wglMakeCurrent;
  BOOL(WINAPI* wglDeleteContext)(HGLRC) = ::wglDeleteContext;
  PROC(WINAPI* wglGetProcAddress)(LPCSTR) = ::wglGetProcAddress;
  BOOL(WINAPI* SwapBuffers)(HDC) = ::SwapBuffers;
  BOOL(WINAPI* PeekMessageA)(LPMSG, HWND, UINT, UINT, UINT) = ::PeekMessageA;
  BOOL(WINAPI* TranslateMessage)(const MSG*) = ::TranslateMessage;
  LRESULT(WINAPI* DispatchMessageA)(const MSG*) = ::DispatchMessageA;
  void(WINAPI* PostQuitMessage)(int) = ::PostQuitMessage;
  LRESULT(WINAPI* SendMessageA)(HWND, UINT, WPARAM, LPARAM) = ::SendMessageA;
  LRESULT(WINAPI* DefWindowProcA)(HWND, UINT, WPARAM, LPARAM) = ::DefWindowProcA;
  UINT_PTR(WINAPI* SetTimer)(HWND, UINT_PTR, UINT, TIMERPROC) = ::SetTimer;
  BOOL(WINAPI* KillTimer)(HWND, UINT_PTR) = ::KillTimer;
  int(WINAPI* MessageBoxA)(HWND, LPCSTR, LPCSTR, UINT) = ::MessageBoxA;
  DWORD(WINAPI* GetTickCount)() = ::GetTickCount;
};

// The table the back end calls through: Windows' own functions unless a
// test has put others in place.
TWin32Api& Win32Api();

}  // namespace ketrel2
