// The render window and the main loop: opening and closing the window with
// its OpenGL context, fitting viewport and projection to its size, the
// message-and-frame loop, the window procedure with the held-key table and
// the frame-rate caption, and the entry point's body.
#pragma once

#include <cstdint>
#include <string>

#include "window/window_system.h"

namespace ketrel2 {

// The scene entry points the shell calls (apps/demo/glapp.h by default). Tests put
// their own in place to watch the order of the calls.
struct TSceneEntryPoints {
  void (*Setup)();
  void (*Render)();
  void (*Release)();
  void (*TimerHook)();
  void (*KeysHook)();
  void (*FrameHook1)();
  void (*FrameHook2)();
};
extern TSceneEntryPoints Scene;
TSceneEntryPoints DefaultSceneEntryPoints();

// The window state; null when none is held.
extern HWND RenderWindowHandle;
extern HDC RenderDeviceContext;
extern HGLRC RenderingContext;
extern HINSTANCE RenderInstance;

// The held-key table, indexed by virtual-key code, and the frames drawn since
// the last frame-rate caption.
extern bool KeyDown[256];
extern std::int32_t FrameCount;
// Set by a WM_KEYDOWN of Escape: a press whose key-up arrives before the next
// frame (a quick tap while frames are slow) still ends the run after that
// frame, as a held Escape does.
extern bool EscapePressed;

// Opens window and context and runs the scene set-up; true on success. On
// false everything acquired has been released and an error box was shown.
bool OpenRenderWindow(std::int32_t width, std::int32_t height, bool fullScreen, std::int32_t colourBits);
// Releases context, device context, window and class (display mode first
// when `fullScreen`). Safe with any subset of the handles held.
void CloseRenderWindow(bool fullScreen);
// Viewport and perspective projection for a client area of that size.
void ApplyViewportSize(std::int32_t width, std::int32_t height);

// Opens the window, handles messages and draws frames until the window is
// closed or Escape is held after a frame, then releases scene and window.
// Returns the wParam of the last message taken (0 when opening failed).
std::int32_t RunMainLoop(HINSTANCE instance, HINSTANCE previousInstance, const std::string& commandLine,
                         std::int32_t showCommand);

// The window procedure of the render window's class.
LRESULT RenderWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);

// "<WindowCaption>   [<rate> FPS]" with rate = frames × 1000 / interval,
// rounded to the nearest integer, halves to even.
std::string FrameRateCaption(std::int32_t frameCount, std::int32_t intervalMs);

// The entry point's body: assigns the caption and the window mode, runs the
// main loop and gives the process exit code: 0, or 1 after an error that
// nothing caught (shown in an "Application Error" box).
int RunApplication();
// Reports an error that nothing caught: the "Application Error" box (the text
// also on standard error).
void ReportUncaughtError(const std::string& message);

}  // namespace ketrel2
