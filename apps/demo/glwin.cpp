/*
 * Opens an OpenGL window, runs the message and frame loop in it, and closes it again.
 * RunApplication enters RunMainLoop, which opens the window, draws through Scene when the pump
 * reports no message, and on quit or Escape releases the scene before the window. The window
 * procedure and the loop share globals: key messages set KeyDown and EscapePressed, which the loop
 * reads, and a timer turns the loop's FrameCount into the caption. The window handles are globals
 * too, filled while opening and set to null while closing.
 */
#include "apps/demo/glwin.h"

#include <exception>

#include "apps/demo/glapp.h"
#include "apps/demo/glwinvar.h"
#include "ketrel2/render/gl.h"
#include "ketrel2/io/text.h"  // RoundHalfEven
#include "window/message_pump.h"

namespace ketrel2 {

TSceneEntryPoints DefaultSceneEntryPoints() {
  return TSceneEntryPoints{SetupScene,    RenderFrame,     ReleaseScene,   SceneTimerHook,
                           SceneKeysHook, SceneFrameHook1, SceneFrameHook2};
}
TSceneEntryPoints Scene = DefaultSceneEntryPoints();

HWND RenderWindowHandle = nullptr;
HDC RenderDeviceContext = nullptr;
HGLRC RenderingContext = nullptr;
HINSTANCE RenderInstance = nullptr;

bool KeyDown[256] = {};
std::int32_t FrameCount = 0;
bool EscapePressed = false;

namespace {

constexpr const char* kWindowClassName = "OpenGL";

void ShowError(const char* text) { Platform().MessageBox(nullptr, text, "Error", MB_OK | MB_ICONERROR); }

// A failed step of opening: tear down what exists, then report.
bool FailOpen(bool fullScreen, const char* text) {
  // CloseRenderWindow skips a null window or device context, so this serves each failing step once
  // the class is registered.
  CloseRenderWindow(fullScreen);
  ShowError(text);
  return false;
}

PIXELFORMATDESCRIPTOR PixelFormatRequest(std::int32_t colourBits) {
  PIXELFORMATDESCRIPTOR request{};
  request.nSize = 40;
  request.nVersion = 1;
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  request.iPixelType = PFD_TYPE_RGBA;
  request.cColorBits = static_cast<std::uint8_t>(colourBits);
  request.cDepthBits = 24;
  // The shadow passes count in the stencil buffer and compare under the mask 0xFF, which takes
  // eight bits.
  request.cStencilBits = 8;
  request.iLayerType = PFD_MAIN_PLANE;
  return request;
}

// The timer that leads here was set with the same FpsIntervalMs, so the count covers one interval;
// clearing it starts the next from 0.
void UpdateFrameRateCaption(HWND window) {
  std::string caption = FrameRateCaption(FrameCount, FpsIntervalMs);
  Platform().SetWindowText(window, caption.c_str());
  FrameCount = 0;
}

}  // namespace

bool OpenRenderWindow(std::int32_t width, std::int32_t height, bool fullScreen, std::int32_t colourBits) {
  TPlatform& platform = Platform();
  // 1. The GL libraries; whether they loaded shows when the entry points are
  // resolved (step 9).
  platform.LoadGlLibraries(kGlLibraryName, kGluLibraryName);

  // 2. The window class.
  RenderInstance = platform.GetModuleHandle();
  WNDCLASSA windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
  windowClass.lpfnWndProc = RenderWindowProc;
  windowClass.hInstance = RenderInstance;
  windowClass.hCursor = platform.LoadArrowCursor();
  windowClass.lpszClassName = kWindowClassName;
  if (platform.RegisterClass(windowClass) == 0) {
    // No class or window exists yet, so there is nothing to tear down; later steps that end the
    // opening go through FailOpen.
    ShowError("Failed to register the window class!");
    return false;
  }

  // 3. Full screen: a failed switch is not fatal, the window opens windowed.
  if (fullScreen) {
    DEVMODEA mode{};
    mode.dmSize = DEVMODE_SIZE;
    mode.dmPelsWidth = static_cast<std::uint32_t>(width);
    mode.dmPelsHeight = static_cast<std::uint32_t>(height);
    mode.dmBitsPerPel = static_cast<std::uint32_t>(colourBits);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    if (platform.ChangeDisplaySettings(&mode, CDS_FULLSCREEN) == DISP_CHANGE_FAILED) {
      ShowError("Unable to switch to fullscreen!");
      // Step 4 now picks the windowed style, and FailOpen will not try to restore a display mode
      // that was never changed.
      fullScreen = false;
    }
  }

  // 4. Styles and cursor.
  std::uint32_t style, exStyle;
  if (fullScreen) {
    style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    exStyle = WS_EX_APPWINDOW;
    platform.ShowCursor(false);
  } else {
    style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
    platform.ShowCursor(ShowMouseCursor);
  }

  // 5. The window, hidden until step 11.
  RenderWindowHandle = platform.CreateWindowEx(exStyle, kWindowClassName, WindowCaption.c_str(), style, 0, 0, width,
                                               height, nullptr, RenderInstance);
  if (!RenderWindowHandle) return FailOpen(fullScreen, "Unable to create window!");

  // 6.-8. Device context, pixel format, rendering context.
  RenderDeviceContext = platform.GetDC(RenderWindowHandle);
  if (!RenderDeviceContext) return FailOpen(fullScreen, "Unable to get a device context!");
  PIXELFORMATDESCRIPTOR request = PixelFormatRequest(colourBits);
  int format = platform.ChoosePixelFormat(RenderDeviceContext, request);
  if (format == 0) return FailOpen(fullScreen, "Unable to find a suitable pixel format");
  // The format has to be set before the context is created, which takes it from the device
  // context. Windows lets a window's pixel format be set only once.
  if (!platform.SetPixelFormat(RenderDeviceContext, format, request))
    return FailOpen(fullScreen, "Unable to set the pixel format");
  RenderingContext = platform.CreateContext(RenderDeviceContext);
  if (!RenderingContext) return FailOpen(fullScreen, "Unable to create an OpenGL rendering context");
  if (!platform.MakeCurrent(RenderDeviceContext, RenderingContext))
    return FailOpen(fullScreen, "Unable to activate OpenGL rendering context");

  // 9. Entry points. Without the core ones every later GL call would go
  // through an empty table, so that ends the opening too.
  bool core = platform.ResolveCoreEntryPoints();
  // Extension functions can be looked up only while a context is current, so this must follow
  // MakeCurrent. Only the core result decides whether the opening goes on.
  platform.ResolveExtensionEntryPoints();
  if (!core) {
    // Named, so that the user knows which library or function to look for.
    std::string missing = platform.MissingGlEntryPoints();
    std::string text = "Unable to load the OpenGL entry points";
    if (!missing.empty()) text += ": " + missing;
    return FailOpen(fullScreen, text.c_str());
  }

  // 10.-11. The frame-rate timer; bring the window up.
  platform.SetTimer(RenderWindowHandle, FpsTimerId, static_cast<std::uint32_t>(FpsIntervalMs));
  platform.ShowWindow(RenderWindowHandle, SW_SHOW);
  platform.SetForegroundWindow(RenderWindowHandle);
  platform.SetFocus(RenderWindowHandle);

  // 12. The requested size, not the client area: the next WM_SIZE refits.
  ApplyViewportSize(width, height);

  // 13. The scene, with the clock and the window's timers at its disposal.
  ScenePlatform.TickCount = [] { return Platform().GetTickCount(); };
  ScenePlatform.SetTimer = [](std::uint32_t timerId, std::uint32_t milliseconds) {
    Platform().SetTimer(RenderWindowHandle, timerId, milliseconds);
  };
  // Comes last because the scene makes GL calls and starts its timer through the function set just
  // above.
  Scene.Setup();
  return true;
}

// The order follows what depends on what: the context is made not current before it is deleted,
// the device context is released before its window is destroyed, and the class goes last, since
// Windows refuses to unregister it while one of its windows exists. A failed step is reported and
// the rest still run.
void CloseRenderWindow(bool fullScreen) {
  TPlatform& platform = Platform();
  if (fullScreen) platform.ChangeDisplaySettings(nullptr, 0);
  platform.ShowCursor(true);
  if (!platform.MakeCurrent(RenderDeviceContext, nullptr)) ShowError("Release of DC and RC failed!");
  // A released handle is forgotten as well as one whose release failed, so
  // that nothing is released twice.
  if (!platform.DeleteContext(RenderingContext)) ShowError("Release of rendering context failed!");
  RenderingContext = nullptr;
  if (RenderDeviceContext) {
    if (!platform.ReleaseDC(RenderWindowHandle, RenderDeviceContext)) ShowError("Release of device context failed!");
    RenderDeviceContext = nullptr;
  }
  if (RenderWindowHandle) {
    if (!platform.DestroyWindow(RenderWindowHandle)) ShowError("Unable to destroy window!");
    RenderWindowHandle = nullptr;
  }
  if (!platform.UnregisterClass(kWindowClassName, RenderInstance)) ShowError("Unable to unregister window class!");
  RenderInstance = nullptr;
}

void ApplyViewportSize(std::int32_t width, std::int32_t height) {
  // Avoids dividing by zero in the aspect ratio below; 800 by 600 gives about 1.33.
  if (height == 0) height = 1;
  gl.Viewport(0, 0, width, height);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  glu.Perspective(45.0, static_cast<double>(width) / static_cast<double>(height), 1.0, 100.0);
  // RenderFrame changes the current matrix without choosing one, so the model-view matrix must be
  // left selected.
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
}

std::int32_t RunMainLoop(HINSTANCE, HINSTANCE, const std::string&, std::int32_t) {
  TPlatform& platform = Platform();
  bool loopDone = false;
  EscapePressed = false;
  if (!OpenRenderWindow(WindowWidth, WindowHeight, FullScreen, ColourBits)) return 0;
  MSG message{};
  while (!loopDone) {
    // Each turn pumps once, and a frame is drawn only when the pump reports Nothing, so pending
    // messages go before drawing.
    const TPumped pumped = PumpMessage(platform, message);
    if (pumped == TPumped::Quit) {
      loopDone = true;
    } else if (pumped == TPumped::Nothing) {
      ++FrameCount;
      Scene.Render();
      platform.SwapBuffers(RenderDeviceContext);
      // EscapePressed catches a quick press: the key-up clears KeyDown, perhaps before this test,
      // but leaves EscapePressed set.
      if (KeyDown[VK_ESCAPE] || EscapePressed) {
        loopDone = true;
      } else {
        Scene.KeysHook();
        Scene.FrameHook1();
        Scene.FrameHook2();
      }
    }
  }
  // Must precede CloseRenderWindow, which deletes the context that the model's textures belong to.
  Scene.Release();
  CloseRenderWindow(FullScreen);
  return static_cast<std::int32_t>(message.wParam);
}

LRESULT RenderWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  TPlatform& platform = Platform();
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_SIZE:
      // Sizes sent while the window is being created come before any GL
      // entry point exists.
      if (platform.CoreEntryPointsReady() && platform.ExtensionEntryPointsReady())
        ApplyViewportSize(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_CLOSE:
      platform.PostQuitMessage(0);
      return 0;
    case WM_KEYDOWN:
      // The table has 256 entries; a larger code is ignored rather than written past its end.
      if (wParam < 256) KeyDown[wParam] = true;
      if (wParam == static_cast<WPARAM>(VK_ESCAPE)) EscapePressed = true;
      return 0;
    case WM_KEYUP:
      if (wParam < 256) KeyDown[wParam] = false;
      return 0;
    case WM_TIMER:
      if (wParam == FpsTimerId) UpdateFrameRateCaption(window);
      if (wParam == SceneTimerId) Scene.TimerHook();
      return 0;
    case WM_MOUSEMOVE:
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      platform.ReleaseCapture();
      // With the mouse captured, the button's release reaches this window even when the pointer
      // has left it, and ends the capture.
      platform.SetCapture(window);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      platform.ReleaseCapture();
      return 0;
    default:
      return platform.DefWindowProc(window, message, wParam, lParam);
  }
}

// Scales the count to one second: 30 frames in 500 ms give 30 * 1000 / 500 = 60. An interval of 0
// or less gives a rate of 0. The product is formed in 64 bits, since from 2,147,484 frames on it
// would not fit in 32.
std::string FrameRateCaption(std::int32_t frameCount, std::int32_t intervalMs) {
  std::int32_t rate = 0;
  if (intervalMs > 0)
    rate = RoundHalfEven(static_cast<double>(static_cast<long long>(frameCount) * 1000) / static_cast<double>(intervalMs));
  return WindowCaption + "   [" + std::to_string(rate) + " FPS]";
}

void ReportUncaughtError(const std::string& message) {
  Platform().MessageBox(nullptr, message.c_str(), "Application Error", MB_OK | MB_ICONERROR);
}

// Returns 1 only when an exception was caught. The result of RunMainLoop is not passed on, so a
// window that could not be opened, already reported in a message box, gives 0.
int RunApplication() {
  try {
    WindowCaption = "Ketrel2 Demo";
    FullScreen = false;
    RunMainLoop(Platform().GetModuleHandle(), nullptr, "", SW_SHOW);
    return 0;
  } catch (const std::exception& error) {
    ReportUncaughtError(error.what());
  } catch (...) {
    ReportUncaughtError("Unknown error");
  }
  return 1;
}

}  // namespace ketrel2
