// The windowing layer over SDL2. The window object exists from CreateWindowEx
// on (the SDL video subsystem is started there); the SDL window itself is
// created when the pixel format is set, because SDL takes the GL buffer
// sizes as attributes before a GL window is created. SDL events become
// queued messages when the queue is read; timers are checked at the same
// moment, so everything happens on the one thread between frames.
#include <SDL.h>
#include <time.h>  // clock_gettime

#include <algorithm>  // std::min
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "ketrel2/render/gl.h"
#include "window/message_queue.h"
#include "ketrel2/io/printable.h"
#include "window/sdl_events.h"
#include "window/sdl_message_box.h"
#include "window/window_system.h"

namespace ketrel2 {

// What an HDC points to: a link back to the one window that holds it. It lives inside
// TWindowObject, so it is never allocated or freed on its own and becomes invalid together with
// the window.
struct TDeviceContextObject {
  HWND window = nullptr;
};

// What an HWND points to. CreateWindowEx allocates it and DestroyWindow deletes it. The field
// `sdl` stays null from creation until SetPixelFormat succeeds, so code that touches the SDL
// window must check it first; the caption, style and size kept here are what SetPixelFormat later
// builds that window from.
struct TWindowObject {
  WNDPROC procedure = nullptr;
  std::string className;
  std::string caption;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  SDL_Window* sdl = nullptr;
  bool visible = false;
  TDeviceContextObject deviceContext;  // the class has its own device context
};

// What an HGLRC points to: the SDL context and the window it was made for. MakeCurrent compares
// `window` with that of the device context, so a context cannot be bound through another window.
// CreateContext allocates it and DeleteContext frees both the SDL context and this object.
struct TRenderingContextObject {
  SDL_GLContext context = nullptr;
  HWND window = nullptr;
};

// Empty types: only the addresses of their two instances matter, as non-null handles that a caller
// can store and pass back.
struct TModuleObject {};
struct TCursorObject {};

namespace {

TModuleObject gModule;
TCursorObject gArrowCursor;

// Keeps one window, one message queue and the state around them. The calls build on each other:
// RegisterClass, CreateWindowEx, GetDC, SetPixelFormat (which makes the SDL window),
// CreateContext, MakeCurrent. Input then goes from SDL through PumpEvents and PostEvent into
// `queue_`, comes out by PeekMessage, and reaches the window procedure through DispatchMessage.
// Methods that take a handle compare it with the live window before following it.
class TSdlPlatform final : public TPlatform {
 public:
  HINSTANCE GetModuleHandle() override { return &gModule; }
  HCURSOR LoadArrowCursor() override { return &gArrowCursor; }

  // Returns 0 for a missing name, a missing procedure or a name already registered, and otherwise
  // a new nonzero number. Windows are created by class name, not by this number.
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
    // The live window keeps its own copy of the procedure and the name, but its class must stay
    // registered until DestroyWindow, as Win32 requires.
    if (window_ && window_->className == className) return false;  // still in use
    classes_.erase(found);
    return true;
  }

  // Switches nothing when a mode is asked for: it only finds and remembers the mode, and
  // SetPixelFormat applies it when it creates a WS_POPUP window. Only a null `mode` acts at once,
  // taking an existing SDL window out of full screen.
  std::int32_t ChangeDisplaySettings(const DEVMODEA* mode, std::uint32_t flags) override {
    if (!mode) {
      fullScreenWanted_ = false;
      if (window_ && window_->sdl) SDL_SetWindowFullscreen(window_->sdl, 0);
      return DISP_CHANGE_SUCCESSFUL;
    }
    if (!(flags & CDS_FULLSCREEN)) return DISP_CHANGE_SUCCESSFUL;
    // SDL counts the starts and stops of a subsystem, so this start and the SDL_QuitSubSystem
    // below leave a window that already runs on video untouched. Without the pair no display could
    // be queried before CreateWindowEx.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return DISP_CHANGE_FAILED;
    // The refresh rate stays zero, which lets SDL fall back to the desktop's. A request for 800 x
    // 600 at 16 bits becomes w = 800, h = 600 in RGB565; at 32 bits, or with no depth given, it
    // becomes RGB888.
    SDL_DisplayMode want{};
    want.w = (mode->dmFields & DM_PELSWIDTH) ? static_cast<int>(mode->dmPelsWidth) : 0;
    want.h = (mode->dmFields & DM_PELSHEIGHT) ? static_cast<int>(mode->dmPelsHeight) : 0;
    want.format = (mode->dmFields & DM_BITSPERPEL) && mode->dmBitsPerPel <= 16 ? SDL_PIXELFORMAT_RGB565
                                                                               : SDL_PIXELFORMAT_RGB888;
    SDL_DisplayMode closest{};
    bool found = SDL_GetClosestDisplayMode(0, &want, &closest) != nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!found) return DISP_CHANGE_FAILED;
    // Stored before the flag is raised and only on success: `fullScreenMode_` holds a usable mode
    // whenever `fullScreenWanted_` is true, and a failed request leaves the earlier choice in
    // place.
    fullScreenMode_ = closest;
    fullScreenWanted_ = true;
    return DISP_CHANGE_SUCCESSFUL;
  }

  // Counts like Win32 instead of switching: the cursor shows while the count is 0 or more.
  // Starting at 0, two hide calls give -2, and it takes two show calls to see the cursor again.
  int ShowCursor(bool show) override {
    cursorCount_ += show ? 1 : -1;
    ApplyCursor();
    return cursorCount_;
  }

  // Makes the window object and tells its procedure, but no SDL window yet. Each failure after
  // video was started has to stop it again, directly or through DestroyWindow, to keep SDL's count
  // balanced.
  HWND CreateWindowEx(std::uint32_t exStyle, const char* className, const char* caption, std::uint32_t style, int x,
                      int y, int width, int height, HWND, HINSTANCE) override {
    if (!className || window_) return nullptr;  // one window per process
    auto found = classes_.find(className);
    if (found == classes_.end()) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
      return nullptr;
    }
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
    // Set before the first Send, because the procedure may call back into this class during
    // WM_CREATE, and the methods refuse a handle that is not `window_`.
    window_ = window;
    // ShowCursor calls made before video was running changed only the count; this brings SDL in
    // line with it.
    ApplyCursor();
    // The procedure can refuse the window by returning -1; it then still gets WM_DESTROY from
    // DestroyWindow. Both parameters are 0, so a procedure must not expect a creation structure in
    // lParam.
    if (Send(window, WM_CREATE, 0, 0) == -1) {
      DestroyWindow(window);
      return nullptr;
    }
    // No SDL window exists yet to report a size, so the first one is sent by hand. For 640 x 480,
    // lParam is 0x01E00280: the width in the low word, the height in the high word.
    Send(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    return window;
  }

  // The order matters. WM_DESTROY goes first, while the window, its device context and the SDL
  // window still exist for the procedure to clean up with. The queue and the mouse capture then
  // let go of the handle before it is deleted, and video is stopped last, matching the start in
  // CreateWindowEx.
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

  // Returns whether the window was visible before, as Win32 does, not whether the call worked.
  // WM_SHOWWINDOW is sent only on a real change, and before the flag and the SDL window follow.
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
    focus_ = Known(window) ? window : nullptr;
    return previous;
  }

  // Goes through the window procedure instead of setting the caption here. The text changes only
  // if the procedure passes WM_SETTEXT on to DefWindowProc, whose return value of 1 is what counts
  // as success.
  bool SetWindowText(HWND window, const char* text) override {
    if (!Known(window)) return false;
    return Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
  }

  // Returns the previous holder in either case; an unknown window leaves the capture as it was.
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

  // Hands out the address of a member, so repeated calls give the same handle and nothing is
  // allocated. ReleaseDC accordingly frees nothing and only checks that the pair belongs together.
  HDC GetDC(HWND window) override { return Known(window) ? &window->deviceContext : nullptr; }

  bool ReleaseDC(HWND window, HDC deviceContext) override {
    return Known(window) && deviceContext == &window->deviceContext;
  }

  // Returns 1 or 0, where 0 means no match. The request must ask for drawing to a window with
  // OpenGL and for RGBA pixels; the depths are not judged here, since SetPixelFormat passes them
  // on to SDL.
  int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR& request) override {
    if (!KnownDc(deviceContext)) return 0;
    const std::uint32_t needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if ((request.dwFlags & needed) != needed || request.iPixelType != PFD_TYPE_RGBA) return 0;
    return 1;  // the one format this layer offers: what the request names
  }

  // Creates the SDL window. It must come after CreateWindowEx and before CreateContext, which
  // refuses a window without one. If SDL fails, `sdl` stays null, so another call with a different
  // request may follow.
  bool SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR& request) override {
    if (!KnownDc(deviceContext) || format != 1) return false;
    HWND window = deviceContext->window;
    if (window->sdl) return false;  // a window's pixel format is set once
    // Colour depths up to 16 bits ask for 5, 6 and 5 bits of red, green and blue; deeper ones,
    // such as 24 or 32, ask for 8 each.
    int channel = request.cColorBits <= 16 ? 5 : 8;
    // SDL keeps these attributes globally between windows, so they are reset before the new
    // request is written. They are read when the window and its context are created, so they must
    // be set before SDL_CreateWindow.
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
    // Created hidden, whatever `visible` says; a later ShowWindow brings it onto the screen.
    std::uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (window->style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    if (window->style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    // Both are needed: a mode chosen through ChangeDisplaySettings and a WS_POPUP window. A window
    // of any other style stays an ordinary one even while full screen is wanted.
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

  // The caller owns the returned handle and gives it back through DeleteContext. It returns null
  // until SetPixelFormat has succeeded on the window.
  HGLRC CreateContext(HDC deviceContext) override {
    if (!KnownDc(deviceContext) || !deviceContext->window->sdl) return nullptr;
    // SDL makes a new context current at once; MakeCurrent follows anyway.
    SDL_GLContext context = SDL_GL_CreateContext(deviceContext->window->sdl);
    if (!context) {
      std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
      return nullptr;
    }
    // The context recorded here is no longer the one SDL has current, so the record is dropped;
    // MakeCurrent sets it to the new handle. Until then SetSwapInterval returns false.
    current_ = nullptr;
    return new TRenderingContextObject{context, deviceContext->window};
  }

  bool MakeCurrent(HDC deviceContext, HGLRC context) override {
    if (!context) {
      // Leaving no context current always works, also when none was.
      if (current_) SDL_GL_MakeCurrent(nullptr, nullptr);
      current_ = nullptr;
      return true;
    }
    if (!KnownDc(deviceContext) || deviceContext->window != context->window || !context->window->sdl) return false;
    // `current_` is changed only after SDL has agreed, so a failed switch keeps the earlier
    // record.
    if (SDL_GL_MakeCurrent(context->window->sdl, context->context) != 0) return false;
    current_ = context;
    return true;
  }

  bool DeleteContext(HGLRC context) override {
    if (!context) return false;
    // A current context is released first, so that neither SDL nor `current_` refers to it once it
    // is deleted.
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
    // On the offscreen driver the swap is one of an EGL pbuffer, which
    // waits for nothing: Mesa then queues every frame drawn faster than it
    // is rasterised, and holds its memory (900 MB after 2,000 small frames).
    // Waiting for the frames every few swaps keeps that queue short.
    const char* driver = SDL_GetCurrentVideoDriver();
    // The counter stands behind the driver test, so only offscreen swaps are counted. With a limit
    // of 4, glFinish runs on swaps 4, 8, 12 and so on. The entry point is tested as well, because
    // it is a loaded pointer that may be null.
    if (driver && std::strcmp(driver, "offscreen") == 0 && ++offscreenSwaps_ % kOffscreenFramesInFlight == 0 &&
        gl.Finish)
      gl.Finish();
    return true;
  }

  // The interval belongs to the current context in SDL, so without one the call fails before SDL
  // is asked.
  bool SetSwapInterval(int interval) override { return current_ && SDL_GL_SetSwapInterval(interval) == 0; }

  bool LoadGlLibraries(const char* glLibrary, const char* gluLibrary) override {
    // The namespace must be written out here and in the methods below: inside the class the bare
    // name finds the member itself, which would call itself without end.
    return ketrel2::LoadGlLibraries(glLibrary, gluLibrary);
  }
  bool ResolveCoreEntryPoints() override { return ketrel2::ResolveCoreEntryPoints(); }
  std::string MissingGlEntryPoints() override { return GlLoaderProblem(); }
  bool ResolveExtensionEntryPoints() override { return ketrel2::ResolveExtensionEntryPoints(); }
  bool CoreEntryPointsReady() override { return ketrel2::CoreEntryPointsReady(); }
  bool ExtensionEntryPointsReady() override { return ketrel2::ExtensionEntryPointsReady(); }

  // Takes one message if there is one. SDL is read first so that new input can be returned by the
  // same call. The queue is still read without a window, since PostQuitMessage does not need one.
  bool PeekMessage(MSG& message) override {
    if (window_) PumpEvents();
    return queue_.Take(GetTickCount(), message);
  }

  // Sleeps until something may be ready to read, and returns nothing: the caller goes on to
  // PeekMessage. It can return with no message waiting, for instance when the timeout runs out, so
  // callers must not count on one.
  void WaitMessage(std::uint32_t timeoutMs) override {
    if (!window_) return;
    PumpEvents();
    const std::uint32_t now = GetTickCount();
    // Checked after pumping and before sleeping; otherwise a message already in the queue would
    // lie there until the next SDL event or the timeout.
    if (queue_.Waiting(now)) return;
    // Wake for the next timer too: its tick is a message.
    const std::uint32_t wait = std::min(timeoutMs, queue_.UntilNextTimer(now));
    SDL_Event event;
    // SDL takes the timeout as a signed int, so longer waits are cut to 0x7FFFFFFF instead of
    // turning negative.
    const bool got = wait == kWaitForever ? SDL_WaitEvent(&event) == 1
                                          : SDL_WaitEventTimeout(&event, static_cast<int>(std::min<std::uint32_t>(wait, 0x7FFFFFFF))) == 1;
    // SDL_WaitEvent has already removed this event from SDL's queue, so it would be lost if it
    // were not posted here.
    if (got) PostEvent(event);
  }

  bool TranslateMessage(const MSG&) override {
    // Nothing in the system reads character messages, so none are made.
    return false;
  }

  // A message whose window is gone, or that has none, is dropped with result 0, so the procedure
  // is never looked up through a deleted window.
  LRESULT DispatchMessage(const MSG& message) override {
    if (!Known(message.hwnd)) return 0;
    return Send(message.hwnd, message.message, message.wParam, message.lParam);
  }

  void PostQuitMessage(int exitCode) override { queue_.PostQuit(exitCode); }

  LRESULT SendMessage(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) override {
    return Known(window) ? Send(window, message, wParam, lParam) : 0;
  }

  // Where window procedures send what they do not handle. The shared DefaultWindowAction gets the
  // first chance; only what it declines reaches the switch, which needs this class's own window
  // data.
  LRESULT DefWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) override {
    if (DefaultWindowAction(*this, window, message, wParam, lParam)) return 0;
    switch (message) {
      case WM_SETTEXT:
        if (!Known(window)) return 0;
        // The text travels as a pointer in lParam and is copied into the caption. Before the SDL
        // window exists only this copy changes, and SetPixelFormat uses it as the title.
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
    // Flushed before the box opens, since that call blocks until the box is dismissed.
    std::fflush(stderr);
    ShowSdlErrorBox(caption, text, Known(owner) ? owner->sdl : nullptr);
  }

  // Must be called before video is started, because SDL reads the hint at that moment. The flag
  // also makes OnADisplay accept the offscreen driver.
  bool RequestOffscreenDisplay() override {
    // A driver named in SDL_VIDEODRIVER still wins: the hint is only the
    // default SDL falls back to.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    offscreenRequested_ = true;
    return true;
  }

  // Milliseconds from a clock that does not jump when the system time is changed. The sum is made
  // in 64 bits and cut to 32, so it wraps to 0 after 4,294,967,296 ms, about 49.7 days; compare
  // times by unsigned difference, not by size.
  std::uint32_t GetTickCount() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
  }

 private:
  // SDL falls back to drivers without any screen when it reaches no display;
  // a window there would be invisible and could not be closed. Those drivers
  // are taken only when SDL_VIDEODRIVER names them, or the offscreen one when
  // the program asked for it (RequestOffscreenDisplay).
  static bool OnADisplay(bool offscreenRequested) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
    if (offscreenRequested && std::strcmp(driver, "offscreen") == 0) return true;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && SDL_strcasecmp(asked, driver) == 0) return true;
    std::fprintf(stderr, "SDL: no display to open a window on (video driver %s)\n", driver);
    return false;
  }

  // Compares the pointers without following them, so a handle to a deleted window can be tested.
  // Callers rely on this before they read any field of the handle.
  bool Known(HWND window) const { return window && window == window_; }
  bool KnownDc(HDC deviceContext) const { return deviceContext && window_ && deviceContext == &window_->deviceContext; }

  // Calls the procedure at once, past the queue, and returns its answer. It follows `window`
  // unchecked, so callers must have tested it or just created it.
  LRESULT Send(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    return window->procedure(window, message, wParam, lParam);
  }

  // Does nothing while video is stopped; the count keeps the wish, which is why CreateWindowEx and
  // SetPixelFormat call this again.
  void ApplyCursor() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(cursorCount_ >= 0 ? SDL_ENABLE : SDL_DISABLE);
  }

  // Turns the waiting SDL events into queued messages for the window.
  void PumpEvents() {
    SDL_Event event;
    while (window_ && SDL_PollEvent(&event)) PostEvent(event);
  }

  // Translates one event and queues it, without calling the window procedure. Events that have no
  // counterpart among the messages are dropped here.
  void PostEvent(const SDL_Event& event) {
    MSG message{};
    bool isClose = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
    // Closing the last window brings SDL_QUIT right after the close event;
    // one WM_CLOSE is enough.
    bool duplicate = event.type == SDL_QUIT && closePosted_;
    // Renewed on each event, so only an SDL_QUIT directly after the close event is swallowed. The
    // swallowed one clears the flag too, and a further SDL_QUIT becomes a WM_CLOSE of its own.
    closePosted_ = isClose;
    if (duplicate || !MessageFromSdlEvent(event, window_, message)) return;
    message.time = GetTickCount();
    queue_.Post(message);
  }

  std::map<std::string, WNDCLASSA> classes_;
  // Starts above 0 because RegisterClass uses 0 to report failure.
  std::uint16_t nextAtom_ = 0xC000;
  HWND window_ = nullptr;
  HWND capture_ = nullptr;
  HWND focus_ = nullptr;
  // The context last made current through MakeCurrent, or null. It is not an owner: DeleteContext
  // frees the object.
  HGLRC current_ = nullptr;
  int cursorCount_ = 0;
  bool fullScreenWanted_ = false;
  bool closePosted_ = false;
  bool offscreenRequested_ = false;
  // Frames an offscreen surface may have queued before a swap waits for
  // them.
  static constexpr unsigned kOffscreenFramesInFlight = 4;
  unsigned offscreenSwaps_ = 0;
  SDL_DisplayMode fullScreenMode_{};
  TMessageQueue queue_;
};

}  // namespace

// The one instance, built on the first call and kept until the program ends. Callers get a
// reference and must not delete it.
TPlatform& DefaultPlatform() {
  static TSdlPlatform platform;
  return platform;
}

namespace {

// Builds the key flags of a mouse message. The buttons come from the caller, but Shift and Ctrl
// are read from SDL at the time of translation. Left button and Shift held give MK_LBUTTON |
// MK_SHIFT.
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

namespace {

constexpr int kKeyWithoutCode = 0xFF;

// Scan codes (key positions, named after the US layout) and the virtual-key
// code a US layout gives the key there. Positions whose key has no
// virtual-key code (power, undo, keypad extras, ...) are not listed.
struct TScancodeKey {
  int Scancode;
  int VirtualKey;
};
constexpr TScancodeKey kScancodeKeys[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN}, {SDL_SCANCODE_ESCAPE, VK_ESCAPE}, {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB}, {SDL_SCANCODE_SPACE, VK_SPACE}, {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS}, {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4}, {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5}, {SDL_SCANCODE_NONUSHASH, VK_OEM_5}, {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7}, {SDL_SCANCODE_GRAVE, VK_OEM_3}, {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD}, {SDL_SCANCODE_SLASH, VK_OEM_2}, {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL}, {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_INSERT, VK_INSERT}, {SDL_SCANCODE_HOME, VK_HOME}, {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_DELETE, VK_DELETE}, {SDL_SCANCODE_END, VK_END}, {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_RIGHT, VK_RIGHT}, {SDL_SCANCODE_LEFT, VK_LEFT}, {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_UP, VK_UP}, {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK}, {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY}, {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT}, {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN}, {SDL_SCANCODE_KP_0, VK_NUMPAD0}, {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102}, {SDL_SCANCODE_APPLICATION, VK_APPS},
    {SDL_SCANCODE_KP_EQUALS, VK_OEM_NEC_EQUAL}, {SDL_SCANCODE_KP_EQUALSAS400, VK_OEM_NEC_EQUAL},
    {SDL_SCANCODE_EXECUTE, VK_EXECUTE}, {SDL_SCANCODE_HELP, VK_HELP},
    {SDL_SCANCODE_SELECT, VK_SELECT}, {SDL_SCANCODE_MUTE, VK_VOLUME_MUTE},
    {SDL_SCANCODE_VOLUMEUP, VK_VOLUME_UP}, {SDL_SCANCODE_VOLUMEDOWN, VK_VOLUME_DOWN},
    {SDL_SCANCODE_KP_COMMA, VK_SEPARATOR}, {SDL_SCANCODE_INTERNATIONAL1, VK_ABNT_C1},
    {SDL_SCANCODE_INTERNATIONAL4, VK_CONVERT}, {SDL_SCANCODE_INTERNATIONAL5, VK_NONCONVERT},
    {SDL_SCANCODE_LANG1, VK_HANGUL}, {SDL_SCANCODE_LANG2, VK_HANJA},
    {SDL_SCANCODE_CANCEL, VK_CANCEL}, {SDL_SCANCODE_CLEAR, VK_CLEAR}, {SDL_SCANCODE_RETURN2, VK_RETURN},
    {SDL_SCANCODE_CRSEL, VK_CRSEL}, {SDL_SCANCODE_EXSEL, VK_EXSEL},
    {SDL_SCANCODE_LCTRL, VK_CONTROL}, {SDL_SCANCODE_LSHIFT, VK_SHIFT}, {SDL_SCANCODE_LALT, VK_MENU},
    {SDL_SCANCODE_LGUI, VK_LWIN}, {SDL_SCANCODE_RCTRL, VK_CONTROL}, {SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_RALT, VK_MENU}, {SDL_SCANCODE_RGUI, VK_RWIN},
    {SDL_SCANCODE_AUDIONEXT, VK_MEDIA_NEXT_TRACK}, {SDL_SCANCODE_AUDIOPREV, VK_MEDIA_PREV_TRACK},
    {SDL_SCANCODE_AUDIOSTOP, VK_MEDIA_STOP}, {SDL_SCANCODE_AUDIOPLAY, VK_MEDIA_PLAY_PAUSE},
    {SDL_SCANCODE_AUDIOMUTE, VK_VOLUME_MUTE}, {SDL_SCANCODE_MEDIASELECT, VK_LAUNCH_MEDIA_SELECT},
    {SDL_SCANCODE_MAIL, VK_LAUNCH_MAIL}, {SDL_SCANCODE_CALCULATOR, VK_LAUNCH_APP2},
    {SDL_SCANCODE_COMPUTER, VK_LAUNCH_APP1}, {SDL_SCANCODE_AC_SEARCH, VK_BROWSER_SEARCH},
    {SDL_SCANCODE_AC_HOME, VK_BROWSER_HOME}, {SDL_SCANCODE_WWW, VK_BROWSER_HOME},
    {SDL_SCANCODE_AC_BACK, VK_BROWSER_BACK}, {SDL_SCANCODE_AC_FORWARD, VK_BROWSER_FORWARD},
    {SDL_SCANCODE_AC_STOP, VK_BROWSER_STOP}, {SDL_SCANCODE_AC_REFRESH, VK_BROWSER_REFRESH},
    {SDL_SCANCODE_AC_BOOKMARKS, VK_BROWSER_FAVORITES}, {SDL_SCANCODE_SLEEP, VK_SLEEP},
    {SDL_SCANCODE_APP1, VK_LAUNCH_APP1}, {SDL_SCANCODE_APP2, VK_LAUNCH_APP2},
};

// The table above by scan code, with the runs of letters, digits, function
// keys and keypad digits filled in.
constexpr std::array<std::uint8_t, SDL_NUM_SCANCODES> kVirtualKeyByScancode = [] {
  // Starts out all zero, and 0 stays as the mark for a position without a code. Because the table
  // is built at compile time, an entry outside its bounds stops the build instead of writing past
  // the end.
  std::array<std::uint8_t, SDL_NUM_SCANCODES> table{};
  for (int k = 0; k < 26; ++k) table[SDL_SCANCODE_A + k] = static_cast<std::uint8_t>('A' + k);
  for (int k = 0; k < 9; ++k) table[SDL_SCANCODE_1 + k] = static_cast<std::uint8_t>('1' + k);
  // SDL orders the digit row 1 to 9 and then 0, while the character codes begin with '0', so zero
  // cannot be part of the run above.
  table[SDL_SCANCODE_0] = '0';
  for (int k = 0; k < 12; ++k) table[SDL_SCANCODE_F1 + k] = static_cast<std::uint8_t>(VK_F1 + k);
  // SDL numbers F13 to F24 apart from F1 to F12, whereas the virtual-key codes run on: VK_F1 + 12
  // is F13. That takes two loops for one run of codes.
  for (int k = 0; k < 12; ++k) table[SDL_SCANCODE_F13 + k] = static_cast<std::uint8_t>(VK_F1 + 12 + k);
  for (int k = 0; k < 9; ++k) table[SDL_SCANCODE_KP_1 + k] = static_cast<std::uint8_t>(VK_NUMPAD0 + 1 + k);
  for (const TScancodeKey& key : kScancodeKeys) table[static_cast<size_t>(key.Scancode)] = static_cast<std::uint8_t>(key.VirtualKey);
  return table;
}();

}  // namespace

// Looks a key up by position, whatever the layout. Numbers outside the table give 0, the same
// answer as a position without a code.
int VirtualKeyFromSdlScancode(int scancode) {
  return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? kVirtualKeyByScancode[static_cast<size_t>(scancode)] : 0;
}

// Translates one SDL event for `window`. It returns true with `message` filled in, or false with
// it left as WM_NULL, for events that are not passed on. The time stays 0; PostEvent adds it.
bool MessageFromSdlEvent(const SDL_Event& event, HWND window, MSG& message) {
  message = MSG{window, WM_NULL, 0, 0, 0};
  // Fills in the message and returns true, so that each case below can end in a single return.
  auto set = [&](std::uint32_t id, WPARAM wParam, LPARAM lParam) {
    message.message = id;
    message.wParam = wParam;
    message.lParam = lParam;
    return true;
  };
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Every key is tracked: a key code without a virtual-key code of its
      // own (non-US layouts: "<", "+", "#", letters with accents) takes the
      // one of its position, and a key known to neither gets 0xFF, the code
      // keys without one of their own share.
      int key = VirtualKeyFromSdlKey(event.key.keysym.sym);
      if (key == 0) key = VirtualKeyFromSdlScancode(event.key.keysym.scancode);
      if (key == 0) key = kKeyWithoutCode;
      bool down = event.type == SDL_KEYDOWN;
      // The key itself is tested too, because the modifier state may no longer contain Alt when
      // Alt is released; press and release then both come as system keys.
      bool alt = (event.key.keysym.mod & KMOD_ALT) != 0 || key == VK_MENU;
      // F10 counts as a system key even without Alt, as in Win32.
      bool system = alt || key == VK_F10;
      // The low word is the repeat count, always 1; the scan code goes into bits 16 to 23. It is
      // SDL's number, not the keyboard's: A is 4 in SDL, which gives 0x00040001 for a first press.
      LPARAM lParam = 1 | (static_cast<LPARAM>(event.key.keysym.scancode & 0xFF) << 16);
      if (alt) lParam |= KF_ALTDOWN_BIT;
      // Marks that the key was down before this message, which holds for an automatic repeat and
      // for each release.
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
      // The event names only the button that changed, so the set of held buttons is asked from
      // SDL.
      std::uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
      switch (event.button.button) {
        case SDL_BUTTON_LEFT: id = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: id = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: id = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        // Extra buttons have no message here and are dropped.
        default: return false;
      }
      return set(id, MouseKeyState(buttons), MAKELPARAM(event.button.x, event.button.y));
    }
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      std::uint32_t buttons = SDL_GetMouseState(&x, &y);
      // One wheel step is 120 units, signed. One step down is -120, stored as 0xFF88 in the high
      // word of wParam. The cast to 16 unsigned bits keeps the sign from spilling over the bits
      // above when it is widened and shifted.
      auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(event.wheel.y * 120));
      return set(WM_MOUSEWHEEL, MouseKeyState(buttons) | (static_cast<WPARAM>(delta) << 16), MAKELPARAM(x, y));
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: return set(WM_CLOSE, 0, 0);
        // SDL sends this for each change of size, whether by the user or by the program, so
        // SDL_WINDOWEVENT_RESIZED, which accompanies some of them, needs no case of its own.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          return set(WM_SIZE, SIZE_RESTORED, MAKELPARAM(event.window.data1, event.window.data2));
        case SDL_WINDOWEVENT_MINIMIZED: return set(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
        case SDL_WINDOWEVENT_RESTORED: {
          int w = 0, h = 0;
          // Unlike a size change, this event carries no size, so it is asked from the window.
          if (SDL_Window* sdl = SDL_GetWindowFromID(event.window.windowID)) SDL_GetWindowSize(sdl, &w, &h);
          return set(WM_SIZE, SIZE_RESTORED, MAKELPARAM(w, h));
        }
        case SDL_WINDOWEVENT_EXPOSED: return set(WM_PAINT, 0, 0);
        case SDL_WINDOWEVENT_FOCUS_GAINED: return set(WM_SETFOCUS, 0, 0);
        case SDL_WINDOWEVENT_FOCUS_LOST: return set(WM_KILLFOCUS, 0, 0);
        default: return false;
      }
    case SDL_QUIT:
      // A request to end the program becomes an ordinary WM_CLOSE, so the window procedure decides
      // what happens, just as for the close button.
      return set(WM_CLOSE, 0, 0);
    default:
      return false;
  }
}

// Maps a key by the symbol the layout gives it, so it follows the letters wherever they lie: the
// key that types Z gives 'Z' on any Latin layout. It returns 0 for a symbol it does not know,
// which makes MessageFromSdlEvent try the position.
int VirtualKeyFromSdlKey(std::int32_t sdlKey) {
  if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return 'A' + (sdlKey - SDLK_a);
  if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return '0' + (sdlKey - SDLK_0);
  if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return VK_F1 + (sdlKey - SDLK_F1);
  if (sdlKey >= SDLK_F13 && sdlKey <= SDLK_F24) return VK_F1 + 12 + (sdlKey - SDLK_F13);
  // The keypad digits run from 1 to 9 in SDL with 0 after them, so 0 has its own case below.
  // Keypad 5 gives VK_NUMPAD0 + 1 + 4, which is VK_NUMPAD5.
  if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (sdlKey - SDLK_KP_1);
  switch (sdlKey) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_CLEAR: return VK_CLEAR;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_KP_ENTER: return VK_RETURN;
    // Left and right share one code here, so a window procedure cannot tell them apart by wParam;
    // the two GUI keys below do keep separate codes.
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

}  // namespace ketrel2
