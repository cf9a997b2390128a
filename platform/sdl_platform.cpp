// The windowing layer over SDL2. The window object exists from CreateWindowEx
// on (the SDL video subsystem is started there); the SDL window itself is
// created when the pixel format is set, because SDL takes the GL buffer
// sizes as attributes before a GL window is created. SDL events become
// queued messages when the queue is read; timers are checked at the same
// moment, so everything happens on the one thread between frames.
#include <SDL.h>
#include <time.h>  // clock_gettime

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/gl.h"
#include "platform/message_queue.h"
#include "platform/printable.h"
#include "platform/sdl_events.h"
#include "platform/window_system.h"

// What an HDC points to. It is embedded in its window object, so the handle is just the address of
// that member: nothing is allocated for it, and it stops being valid when DestroyWindow deletes
// the window.
struct TDeviceContextObject {
  HWND window = nullptr;
};

// What an HWND points to. CreateWindowEx allocates it and DestroyWindow deletes it; in between,
// the stored procedure receives the window's messages through Send.
struct TWindowObject {
  WNDPROC procedure = nullptr;
  std::string className;
  std::string caption;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  // Stays null from CreateWindowEx until SetPixelFormat succeeds, so code that touches the SDL
  // window has to test it first.
  SDL_Window* sdl = nullptr;
  bool visible = false;
  TDeviceContextObject deviceContext;  // the class has its own device context
};

// What an HGLRC points to: the SDL context together with the window it was created for, which
// MakeCurrent compares with the device context's window. CreateContext allocates it and
// DeleteContext frees it.
struct TRenderingContextObject {
  SDL_GLContext context = nullptr;
  HWND window = nullptr;
};

// These two types carry no data; the addresses of the single objects below serve as non-null
// handles.
struct TModuleObject {};
struct TCursorObject {};

namespace {

TModuleObject gModule;
TCursorObject gArrowCursor;

// Keeps the state of one window and its message queue. The calls build on each other:
// RegisterClass, CreateWindowEx, GetDC, SetPixelFormat (which makes the SDL window),
// CreateContext, then MakeCurrent. Handles passed in are compared with the one live window, and a
// call with a foreign handle reports failure or does nothing.
class TSdlPlatform final : public TPlatform {
 public:
  HINSTANCE GetModuleHandle() override { return &gModule; }
  HCURSOR LoadArrowCursor() override { return &gArrowCursor; }

  // Returns 0 for a missing name or procedure and for a name already registered. The structure is
  // copied, but the name pointer inside the copy still refers to the caller's text, so lookups go
  // by the map's own string key.
  std::uint16_t RegisterClass(const WNDCLASSA& windowClass) override {
    if (!windowClass.lpszClassName || !windowClass.lpfnWndProc) return 0;
    std::string name = windowClass.lpszClassName;
    if (classes_.count(name)) return 0;
    classes_[name] = windowClass;
    return nextAtom_++;
  }

  bool UnregisterClass(const char* className, HINSTANCE) override {
    if (!className) return false;
    auto found = classes_.find(className);
    if (found == classes_.end()) return false;
    if (window_ && window_->className == className) return false;  // still in use
    classes_.erase(found);
    return true;
  }

  // Does not switch the display itself. It finds and remembers a mode, which SetPixelFormat
  // applies when it creates the SDL window, so a full-screen request has to come before that call.
  // A null mode withdraws the request and takes an existing SDL window out of full screen at once.
  std::int32_t ChangeDisplaySettings(const DEVMODEA* mode, std::uint32_t flags) override {
    if (!mode) {
      fullScreenWanted_ = false;
      if (window_ && window_->sdl) SDL_SetWindowFullscreen(window_->sdl, 0);
      return DISP_CHANGE_SUCCESSFUL;
    }
    if (!(flags & CDS_FULLSCREEN)) return DISP_CHANGE_SUCCESSFUL;
    // This may run before any window exists, so the video subsystem is started just for the query.
    // SDL counts these starts, so the matching quit below does not shut down video under a window
    // that is already open.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return DISP_CHANGE_FAILED;
    SDL_DisplayMode want{};
    want.w = (mode->dmFields & DM_PELSWIDTH) ? static_cast<int>(mode->dmPelsWidth) : 0;
    want.h = (mode->dmFields & DM_PELSHEIGHT) ? static_cast<int>(mode->dmPelsHeight) : 0;
    // A request for 16 bits or fewer looks for a 5-6-5 mode; 32 bits, or no depth given, looks for
    // 8 bits a channel. The refresh rate stays 0, which SDL takes as the desktop's rate.
    want.format = (mode->dmFields & DM_BITSPERPEL) && mode->dmBitsPerPel <= 16 ? SDL_PIXELFORMAT_RGB565
                                                                               : SDL_PIXELFORMAT_RGB888;
    SDL_DisplayMode closest{};
    bool found = SDL_GetClosestDisplayMode(0, &want, &closest) != nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!found) return DISP_CHANGE_FAILED;
    fullScreenMode_ = closest;
    fullScreenWanted_ = true;
    return DISP_CHANGE_SUCCESSFUL;
  }

  // A counter, not a switch: it starts at 0 and the cursor shows while it is 0 or more. Hiding
  // twice gives -2, and two calls with true are then needed before the cursor appears again.
  int ShowCursor(bool show) override {
    cursorCount_ += show ? 1 : -1;
    ApplyCursor();
    return cursorCount_;
  }

  HWND CreateWindowEx(std::uint32_t exStyle, const char* className, const char* caption, std::uint32_t style, int x,
                      int y, int width, int height, HWND, HINSTANCE) override {
    if (!className || window_) return nullptr;  // one window per process
    auto found = classes_.find(className);
    if (found == classes_.end()) return nullptr;
    // This start is paired with one SDL_QuitSubSystem, either in the refusal just below or in
    // DestroyWindow. An unpaired return after this point would keep video running.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
      return nullptr;
    }
    // Which driver SDL settled on is known only after the start above, so the check cannot come
    // earlier.
    if (!OnADisplay(offscreenRequested_)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return nullptr;
    }
    auto* window = new TWindowObject;
    window->procedure = found->second.lpfnWndProc;
    window->className = className;
    window->caption = caption ? caption : "";
    window->style = style;
    window->exStyle = exStyle;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    window->deviceContext.window = window;
    // Has to be set before WM_CREATE is sent: the window procedure may call GetDC or
    // SetPixelFormat from there, and those accept only the window stored here.
    window_ = window;
    ApplyCursor();
    // The procedure refuses the window by answering -1. The window then goes through the full
    // DestroyWindow path, so the procedure still receives WM_DESTROY.
    if (Send(window, WM_CREATE, 0, 0) == -1) {
      DestroyWindow(window);
      return nullptr;
    }
    // No SDL window needs to exist yet, so the first size message is made here from the requested
    // size instead of coming from an SDL event.
    Send(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    return window;
  }

  // The order matters. WM_DESTROY goes out while the handle is still valid, so the procedure can
  // release its rendering context and device context; then the queue and the mouse capture let go
  // of the window, and only after that are the SDL window and the object freed. Video is released
  // last because SDL_DestroyWindow needs it.
  bool DestroyWindow(HWND window) override {
    if (!window || window != window_) return false;
    Send(window, WM_DESTROY, 0, 0);
    queue_.ForgetWindow(window);
    if (capture_ == window) ReleaseCapture();
    if (window->sdl) SDL_DestroyWindow(window->sdl);
    delete window;
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
  }

  // Returns the earlier visibility, not success. WM_SHOWWINDOW is sent only when the state
  // changes, but the SDL call is made each time. SetPixelFormat creates the SDL window hidden, so
  // a call after it is needed to bring the window onto the screen.
  bool ShowWindow(HWND window, int command) override {
    if (!Known(window)) return false;
    bool wasVisible = window->visible;
    bool show = command != SW_HIDE;
    if (show != wasVisible) Send(window, WM_SHOWWINDOW, show ? 1 : 0, 0);
    window->visible = show;
    if (window->sdl) {
      if (show)
        SDL_ShowWindow(window->sdl);
      else
        SDL_HideWindow(window->sdl);
    }
    return wasVisible;
  }

  bool SetForegroundWindow(HWND window) override {
    if (!Known(window) || !window->sdl) return false;
    SDL_RaiseWindow(window->sdl);
    return true;
  }

  HWND SetFocus(HWND window) override {
    // SDL_RaiseWindow (SetForegroundWindow) already asks for the input
    // focus; here the focus window is only remembered.
    HWND previous = focus_;
    // A null or unknown handle clears the remembered focus.
    focus_ = Known(window) ? window : nullptr;
    return previous;
  }

  // Changes nothing directly: the text travels as WM_SETTEXT through the window procedure, and the
  // title changes once the procedure hands that message to DefWindowProc, whose answer of 1
  // becomes true here.
  bool SetWindowText(HWND window, const char* text) override {
    if (!Known(window)) return false;
    return Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
  }

  // An unknown or null handle leaves the current capture in place; ending it takes ReleaseCapture.
  HWND SetCapture(HWND window) override {
    HWND previous = capture_;
    if (!Known(window)) return previous;
    capture_ = window;
    SDL_CaptureMouse(SDL_TRUE);  // not every video driver can; then this does nothing
    return previous;
  }

  bool ReleaseCapture() override {
    if (capture_) SDL_CaptureMouse(SDL_FALSE);
    capture_ = nullptr;
    return true;
  }

  HDC GetDC(HWND window) override { return Known(window) ? &window->deviceContext : nullptr; }

  // There is nothing to free, since the device context lives inside the window; the result only
  // says whether the two handles belong together.
  bool ReleaseDC(HWND window, HDC deviceContext) override {
    return Known(window) && deviceContext == &window->deviceContext;
  }

  int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR& request) override {
    if (!KnownDc(deviceContext)) return 0;
    const std::uint32_t needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    // Both flags must be present, so the masked value is compared with the whole mask and not
    // merely with zero.
    if ((request.dwFlags & needed) != needed || request.iPixelType != PFD_TYPE_RGBA) return 0;
    return 1;  // the one format this layer offers: what the request names
  }

  // Creates the SDL window. The GL attributes have to be set before SDL_CreateWindow, because SDL
  // chooses the window's pixel format from them.
  bool SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR& request) override {
    if (!KnownDc(deviceContext) || format != 1) return false;
    HWND window = deviceContext->window;
    if (window->sdl) return false;  // a window's pixel format is set once
    // A request of 16 colour bits gives 5-6-5 for red, green and blue; 24 or 32 gives 8-8-8.
    int channel = request.cColorBits <= 16 ? 5 : 8;
    // The attributes are global to SDL, so values left by an earlier window are cleared first.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, request.cColorBits <= 16 ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, request.cAlphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.cDepthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request.cStencilBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, request.cAccumRedBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, request.cAccumGreenBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, request.cAccumBlueBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, request.cAccumAlphaBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (request.dwFlags & PFD_DOUBLEBUFFER) ? 1 : 0);
    // Hidden until ShowWindow, so the window does not appear while the context is still being set
    // up.
    std::uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (window->style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    if (window->style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    // A remembered display mode is used for popup-style windows only; a window with a normal frame
    // stays windowed even when full screen was requested.
    bool fullScreen = fullScreenWanted_ && (window->style & WS_POPUP);
    if (fullScreen) flags |= SDL_WINDOW_FULLSCREEN;
    window->sdl = SDL_CreateWindow(window->caption.c_str(), window->x, window->y, window->width, window->height, flags);
    if (!window->sdl) {
      std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
      return false;
    }
    if (fullScreen) SDL_SetWindowDisplayMode(window->sdl, &fullScreenMode_);
    ApplyCursor();
    return true;
  }

  HGLRC CreateContext(HDC deviceContext) override {
    if (!KnownDc(deviceContext) || !deviceContext->window->sdl) return nullptr;
    // SDL makes a new context current at once; MakeCurrent follows anyway.
    SDL_GLContext context = SDL_GL_CreateContext(deviceContext->window->sdl);
    if (!context) {
      std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
      return nullptr;
    }
    // The new SDL context has just replaced whichever was current, so the old handle would be
    // wrong here. Until MakeCurrent is called with the new handle, SetSwapInterval reports
    // failure.
    current_ = nullptr;
    return new TRenderingContextObject{context, deviceContext->window};
  }

  // A null context is handled before the device context is looked at, so releasing works with any
  // device context, even after the window is gone.
  bool MakeCurrent(HDC deviceContext, HGLRC context) override {
    if (!context) {
      // Leaving no context current always works, also when none was.
      if (current_) SDL_GL_MakeCurrent(nullptr, nullptr);
      current_ = nullptr;
      return true;
    }
    // A context is only made current on the window it was created for, and only while that window
    // is the live one.
    if (!KnownDc(deviceContext) || deviceContext->window != context->window || !context->window->sdl) return false;
    if (SDL_GL_MakeCurrent(context->window->sdl, context->context) != 0) return false;
    current_ = context;
    return true;
  }

  bool DeleteContext(HGLRC context) override {
    if (!context) return false;
    // A current context is detached before it is deleted, and current_ is cleared so that it never
    // points to the freed object.
    if (current_ == context) {
      SDL_GL_MakeCurrent(nullptr, nullptr);
      current_ = nullptr;
    }
    SDL_GL_DeleteContext(context->context);
    delete context;
    return true;
  }

  bool SwapBuffers(HDC deviceContext) override {
    if (!KnownDc(deviceContext) || !deviceContext->window->sdl) return false;
    SDL_GL_SwapWindow(deviceContext->window->sdl);
    return true;
  }

  // SDL applies the interval to the current context, so without one the call fails before reaching
  // SDL.
  bool SetSwapInterval(int interval) override { return current_ && SDL_GL_SetSwapInterval(interval) == 0; }

  bool LoadGlLibraries(const char* glLibrary, const char* gluLibrary) override {
    // The leading :: selects the global function. Without it the name would resolve to this
    // member, which would call itself without end; the four forwards below need it for the same
    // reason.
    return ::LoadGlLibraries(glLibrary, gluLibrary);
  }
  bool ResolveCoreEntryPoints() override { return ::ResolveCoreEntryPoints(); }
  bool ResolveExtensionEntryPoints() override { return ::ResolveExtensionEntryPoints(); }
  bool CoreEntryPointsReady() override { return ::CoreEntryPointsReady(); }
  bool ExtensionEntryPointsReady() override { return ::ExtensionEntryPointsReady(); }

  // SDL events are collected only while a window exists, but the queue is read in either case, so
  // a quit message posted during or after DestroyWindow can still be fetched. The tick count is on
  // the same clock that SetTimer hands to the queue.
  bool PeekMessage(MSG& message) override {
    if (window_) PumpEvents();
    return queue_.Take(GetTickCount(), message);
  }

  bool TranslateMessage(const MSG&) override {
    // Nothing in the system reads character messages, so none are made.
    return false;
  }

  // A message whose window is null or already destroyed is dropped with result 0 instead of
  // calling a procedure through a dead handle.
  LRESULT DispatchMessage(const MSG& message) override {
    if (!Known(message.hwnd)) return 0;
    return Send(message.hwnd, message.message, message.wParam, message.lParam);
  }

  void PostQuitMessage(int exitCode) override { queue_.PostQuit(exitCode); }

  // Calls the procedure directly and returns its answer; the queue is not involved, so the message
  // overtakes anything waiting there.
  LRESULT SendMessage(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) override {
    return Known(window) ? Send(window, message, wParam, lParam) : 0;
  }

  LRESULT DefWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) override {
    // The shared default actions come first; a message they handle ends here with 0, and the
    // switch sees only what they leave.
    if (DefaultWindowAction(*this, window, message, wParam, lParam)) return 0;
    switch (message) {
      case WM_SETTEXT:
        if (!Known(window)) return 0;
        // lParam carries a pointer to the text, which is copied into the window's own string, so
        // the caller's buffer need only last for the call.
        window->caption = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if (window->sdl) SDL_SetWindowTitle(window->sdl, window->caption.c_str());
        return 1;
      default:
        return 0;
    }
  }

  std::uintptr_t SetTimer(HWND window, std::uintptr_t id, std::uint32_t periodMs) override {
    if (!Known(window)) return 0;
    queue_.SetTimer(window, id, periodMs, GetTickCount());
    return id;
  }

  bool KillTimer(HWND window, std::uintptr_t id) override { return queue_.KillTimer(window, id); }

  void MessageBox(HWND owner, const char* text, const char* caption, std::uint32_t) override {
    // The copy on standard error is escaped: the text may hold names from a
    // model file. The box shows the text itself.
    std::fprintf(stderr, "%s: %s\n", PrintableText(caption ? caption : "").c_str(), PrintableText(text ? text : "").c_str());
    std::fflush(stderr);
    // The box has no parent when the owner is unknown or its SDL window does not exist yet, so
    // errors can be shown before the window is complete.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, Known(owner) ? owner->sdl : nullptr);
  }

  // SDL reads the hint when video starts, so this has to be called before ChangeDisplaySettings or
  // CreateWindowEx starts it. The flag lets OnADisplay accept the driver later.
  bool RequestOffscreenDisplay() override {
    // A driver named in SDL_VIDEODRIVER still wins: the hint is only the
    // default SDL falls back to.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    offscreenRequested_ = true;
    return true;
  }

  std::uint32_t GetTickCount() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 5 s and 250,000,000 ns give 5250. The sum is made in 64 bits and then cut to
    // 32, so the count wraps to 0 after about 49.7 days; elapsed times must be taken as unsigned
    // differences, not by comparing two values. The monotonic clock ignores changes to the system
    // time.
    auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
  }

 private:
  // SDL falls back to drivers without any screen when it reaches no display;
  // a window there would be invisible and could not be closed. Those drivers
  // are taken only when SDL_VIDEODRIVER names them, or the offscreen one when
  // the program asked for it (RequestOffscreenDisplay).
  static bool OnADisplay(bool offscreenRequested) {
    // Null means that video is not running, so the caller must have started it.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
    if (offscreenRequested && std::strcmp(driver, "offscreen") == 0) return true;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // The driver that runs must be the one named. With SDL_VIDEODRIVER set to "dummy" the dummy
    // driver is accepted; with the variable unset, the same driver is a fallback and is refused.
    if (asked && SDL_strcasecmp(asked, driver) == 0) return true;
    std::fprintf(stderr, "SDL: no display to open a window on (video driver %s)\n", driver);
    return false;
  }

  // Only compares addresses and does not read through the handle, so it can be asked about a
  // window that has been destroyed.
  bool Known(HWND window) const { return window && window == window_; }
  bool KnownDc(HDC deviceContext) const { return deviceContext && window_ && deviceContext == &window_->deviceContext; }

  // Makes no check of its own; callers must pass a live window.
  LRESULT Send(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    return window->procedure(window, message, wParam, lParam);
  }

  // ShowCursor may be called while video is down. The count is kept then, and CreateWindowEx and
  // SetPixelFormat call this again to apply it.
  void ApplyCursor() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(cursorCount_ >= 0 ? SDL_ENABLE : SDL_DISABLE);
  }

  // Turns the waiting SDL events into queued messages for the window.
  void PumpEvents() {
    SDL_Event event;
    // Events are only queued here; the window procedure sees them later, through DispatchMessage.
    while (window_ && SDL_PollEvent(&event)) {
      MSG message{};
      bool isClose = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
      // Closing the last window brings SDL_QUIT right after the close event;
      // one WM_CLOSE is enough.
      bool duplicate = event.type == SDL_QUIT && closePosted_;
      // Updated after the duplicate test and for every event, so it covers just the event directly
      // before. Close then quit gives one WM_CLOSE and resets the flag; a quit on its own finds it
      // false and passes. It is a member because the two events may fall into different calls.
      closePosted_ = isClose;
      if (duplicate || !MessageFromSdlEvent(event, window_, message)) continue;
      // The time of collection, not the time SDL recorded for the event.
      message.time = GetTickCount();
      queue_.Post(message);
    }
  }

  std::map<std::string, WNDCLASSA> classes_;
  std::uint16_t nextAtom_ = 0xC000;
  HWND window_ = nullptr;
  HWND capture_ = nullptr;
  HWND focus_ = nullptr;
  // The context last selected through MakeCurrent; null while none is, and also right after
  // CreateContext.
  HGLRC current_ = nullptr;
  int cursorCount_ = 0;
  bool fullScreenWanted_ = false;
  bool closePosted_ = false;
  bool offscreenRequested_ = false;
  // Meaningful only while fullScreenWanted_ is true.
  SDL_DisplayMode fullScreenMode_{};
  TMessageQueue queue_;
};

}  // namespace

// Built on the first call and shared by all callers for the rest of the program, so window, queue
// and cursor count exist once.
TPlatform& DefaultPlatform() {
  static TSdlPlatform platform;
  return platform;
}

namespace {

// Combines the given SDL button mask with Shift and Ctrl. The modifiers are read from SDL's state
// at the time of the call, not from the event being translated.
WPARAM MouseKeyState(std::uint32_t buttons) {
  SDL_Keymod mod = SDL_GetModState();
  WPARAM state = 0;
  if (buttons & SDL_BUTTON_LMASK) state |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) state |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) state |= MK_MBUTTON;
  if (mod & KMOD_SHIFT) state |= MK_SHIFT;
  if (mod & KMOD_CTRL) state |= MK_CONTROL;
  return state;
}

}  // namespace

bool MessageFromSdlEvent(const SDL_Event& event, HWND window, MSG& message) {
  // Reset first, so an event without a message leaves WM_NULL in it and no remains of an earlier
  // one.
  message = MSG{window, WM_NULL, 0, 0, 0};
  // Returns true so that a case can fill the message and leave the function in one statement.
  auto set = [&](std::uint32_t id, WPARAM wParam, LPARAM lParam) {
    message.message = id;
    message.wParam = wParam;
    message.lParam = lParam;
    return true;
  };
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int key = VirtualKeyFromSdlKey(event.key.keysym.sym);
      if (key == 0) return false;
      bool down = event.type == SDL_KEYDOWN;
      // The Alt key itself counts as Alt being held, because the modifier state may no longer
      // include it when its own release arrives.
      bool alt = (event.key.keysym.mod & KMOD_ALT) != 0 || key == VK_MENU;
      bool system = alt || key == VK_F10;
      // The scan code is SDL's, cut to 8 bits and placed in bits 16 to 23. A first press of A, SDL
      // scan code 4, gives 0x00040001.
      LPARAM lParam = 1 | (static_cast<LPARAM>(event.key.keysym.scancode & 0xFF) << 16);
      if (alt) lParam |= KF_ALTDOWN_BIT;
      // A released key was down before, so key-up sets this bit as well as auto-repeat.
      if (!down || event.key.repeat) lParam |= KF_REPEAT_BIT;
      if (!down) lParam |= KF_UP_BIT;
      std::uint32_t id = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
      return set(id, static_cast<WPARAM>(key), lParam);
    }
    case SDL_MOUSEMOTION:
      return set(WM_MOUSEMOVE, MouseKeyState(event.motion.state), MAKELPARAM(event.motion.x, event.motion.y));
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = event.type == SDL_MOUSEBUTTONDOWN;
      std::uint32_t id = 0;
      // A button event names only the button that changed, so the mask of all held buttons is
      // asked from SDL.
      std::uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
      switch (event.button.button) {
        case SDL_BUTTON_LEFT: id = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: id = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: id = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        default: return false;
      }
      return set(id, MouseKeyState(buttons), MAKELPARAM(event.button.x, event.button.y));
    }
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      std::uint32_t buttons = SDL_GetMouseState(&x, &y);
      // One notch is 120. A notch down is -120, which becomes 0xFF88 and fills the high word as
      // 0xFF880000. Passing through 16 unsigned bits keeps the sign from spreading into the bits
      // above when it is widened to WPARAM.
      auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(event.wheel.y * 120));
      return set(WM_MOUSEWHEEL, MouseKeyState(buttons) | (static_cast<WPARAM>(delta) << 16), MAKELPARAM(x, y));
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: return set(WM_CLOSE, 0, 0);
        // SDL sends this for every change of size, by the user or by the program. Its separate
        // resized event falls to the default below, so one change does not give two WM_SIZE
        // messages.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          return set(WM_SIZE, SIZE_RESTORED, MAKELPARAM(event.window.data1, event.window.data2));
        case SDL_WINDOWEVENT_MINIMIZED: return set(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
        // The restore event carries no size, so it is asked from the window; if the window is no
        // longer found, the message reports 0 by 0.
        case SDL_WINDOWEVENT_RESTORED: {
          int w = 0, h = 0;
          if (SDL_Window* sdl = SDL_GetWindowFromID(event.window.windowID)) SDL_GetWindowSize(sdl, &w, &h);
          return set(WM_SIZE, SIZE_RESTORED, MAKELPARAM(w, h));
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED: return set(WM_SETFOCUS, 0, 0);
        case SDL_WINDOWEVENT_FOCUS_LOST: return set(WM_KILLFOCUS, 0, 0);
        default: return false;
      }
    case SDL_QUIT:
      return set(WM_CLOSE, 0, 0);
    default:
      return false;
  }
}

// Returns 0 for a key without a code here, which makes MessageFromSdlEvent drop the event. The
// ranges rely on SDL numbering each run without gaps: SDLK_c is 2 past SDLK_a and gives 'C'.
int VirtualKeyFromSdlKey(std::int32_t sdlKey) {
  if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return 'A' + (sdlKey - SDLK_a);
  if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return '0' + (sdlKey - SDLK_0);
  if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return VK_F1 + (sdlKey - SDLK_F1);
  // SDL's codes for F13 to F24 do not follow F12, so they need a range of their own: F14 gives
  // VK_F1 + 13.
  if (sdlKey >= SDLK_F13 && sdlKey <= SDLK_F24) return VK_F1 + 12 + (sdlKey - SDLK_F13);
  // Keypad 0 is not in this range, because SDL numbers it after keypad 9; the switch handles it.
  if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (sdlKey - SDLK_KP_1);
  switch (sdlKey) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_CLEAR: return VK_CLEAR;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_KP_ENTER: return VK_RETURN;
    // Left and right keys share one code; the scan code in lParam still tells them apart.
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    // The punctuation keys are matched by the symbol the key gives in the active layout, not by
    // its position on the keyboard.
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
  }
}
