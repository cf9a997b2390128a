// Opening the viewer's window through the platform, its procedure and its
// frame loop.
#include "apps/viewer/viewer_window.h"

#include <chrono>  // the benchmark's clock: finer than the platform's milliseconds
#include <cmath>   // std::lround
#include <cstring>

#include <cstdio>

#include "ketrel2/render/gl.h"
#include "apps/viewer/offscreen_target.h"
#include "apps/viewer/viewer_scene.h"
#include "window/message_pump.h"

namespace ketrel2 {

namespace {

// Opens one window with an OpenGL context, draws a scene into it and turns window messages into
// camera moves, key presses and redraw requests. Messages reach the open instance through a
// process-wide pointer; their handler mostly records state such as the size, the held buttons and
// the redraw and quit flags, which the loops read between messages. Drawing goes straight to the
// back buffer, or through a multisampled target that follows the window's size. Open must succeed
// before a scene is run, benchmarked or read back, and Close undoes it in reverse order.
constexpr const char* kClassName = "ketrel2-view";
constexpr std::uintptr_t kRateTimerId = 1;
constexpr std::uint32_t kRateIntervalMs = 1000;

// The procedure has no user data: the one open window is found here.
TViewerWindow* gOpenWindow = nullptr;

// The key-state bit of the button a button message is about.
WPARAM ButtonOf(std::uint32_t message) {
  // Meant for the six button messages alone: whatever is not left or right falls to the default
  // and counts as the middle button.
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: return MK_LBUTTON;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: return MK_RBUTTON;
    default: return MK_MBUTTON;
  }
}

// Coordinates are signed 16-bit halves. During a captured drag the mouse can be left of or above
// the client area: a low word of 0xFFFB must read as -5, not 65531, or the drag would jump.
int SignedLow(LPARAM value) { return static_cast<std::int16_t>(LOWORD(value)); }
int SignedHigh(LPARAM value) { return static_cast<std::int16_t>(HIWORD(value)); }

PIXELFORMATDESCRIPTOR PixelFormatRequest() {
  PIXELFORMATDESCRIPTOR request{};
  // The size in bytes of the Win32 structure. Fields not set here stay zero from the
  // initialisation above.
  request.nSize = 40;
  request.nVersion = 1;
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  request.iPixelType = PFD_TYPE_RGBA;
  request.cColorBits = 32;
  request.cDepthBits = 24;
  request.cStencilBits = 8;
  request.iLayerType = PFD_MAIN_PLANE;
  return request;
}

}  // namespace

// Defined here, not in the header, because the header merely forward-declares TOffscreenTarget and
// the unique_ptr member needs the complete type to delete it.
TViewerWindow::TViewerWindow() = default;
TViewerWindow::~TViewerWindow() { Close(); }

int TViewerWindow::SamplesInUse() const { return target_ ? target_->Samples() : 0; }

void TViewerWindow::DrawFrame() {
  // A resize shows up here as a target whose size differs from the window's, so a drag of the
  // frame costs one rebuild per frame drawn, not one per WM_SIZE.
  if (samples_ > 0 && (!target_ || target_->Width() != width_ || target_->Height() != height_)) {
    if (!target_) target_ = std::make_unique<TOffscreenTarget>();
    std::string error;
    if (!target_->Create(width_, height_, samples_, error) || target_->Samples() == 0) {
      // Drawn without anti-aliasing from now on, said once.
      std::fprintf(stderr, "ketrel2-view: no anti-aliasing: %s\n",
                   error.empty() ? "the OpenGL driver offers no multisampling" : error.c_str());
      // Clearing samples_ as well keeps the condition above false for later frames, so creation is
      // not tried again and the message is not repeated. With no target, this frame already goes
      // straight to the window.
      target_.reset();
      samples_ = 0;
    }
  }
  if (target_) target_->Bind();
  scene_->Render(width_, height_, Seconds());
  if (target_) target_->ResolveToWindow();
}

bool TViewerWindow::Open(const TViewerWindowRequest& request, std::string& error) {
  TPlatform& platform = Platform();
  // Usable at whatever stage Open has reached, since Close tests each handle before releasing it.
  // The text is copied into `error` first, so it may come from a temporary string.
  auto fail = [&](const char* text) {
    error = text;
    Close();
    return false;
  };
  if (window_ != nullptr || gOpenWindow != nullptr) return fail("a window is already open");
  if (request.Offscreen && !platform.RequestOffscreenDisplay()) return fail("no offscreen display available");
  platform.LoadGlLibraries(kGlLibraryName, kGluLibraryName);

  instance_ = platform.GetModuleHandle();
  WNDCLASSA windowClass{};
  // CS_OWNDC gives the window a device context of its own, which lets deviceContext_ be held from
  // Open to Close with its pixel format and GL context.
  windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
  windowClass.lpfnWndProc = &TViewerWindow::Procedure;
  windowClass.hInstance = instance_;
  windowClass.hCursor = platform.LoadArrowCursor();
  windowClass.lpszClassName = kClassName;
  if (platform.RegisterClass(windowClass) == 0) return fail("cannot register the window class");
  classRegistered_ = true;

  caption_ = request.Caption;
  // One sample a pixel is no anti-aliasing, so 1 becomes 0 and skips the offscreen target; 4 stays
  // 4.
  samples_ = request.Samples > 1 ? request.Samples : 0;
  width_ = request.Width;
  height_ = request.Height;
  // Set before the window is created, so that messages sent during creation already reach Handle.
  // The size is stored earlier for the same reason: a WM_SIZE may then replace it.
  gOpenWindow = this;
  // A resizable frame (WS_THICKFRAME is part of the overlapped style).
  const std::uint32_t style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  const std::uint32_t exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
  // The asked size is the client area's (the picture's, for a screenshot).
  int outerWidth = request.Width, outerHeight = request.Height;
  platform.OuterSizeForClient(style, exStyle, outerWidth, outerHeight);
  window_ = platform.CreateWindowEx(exStyle, kClassName, caption_.c_str(), style, 0, 0, outerWidth, outerHeight,
                                    nullptr, instance_);
  if (window_ == nullptr) return fail("cannot open a window (is there a display?)");
  deviceContext_ = platform.GetDC(window_);
  if (deviceContext_ == nullptr) return fail("cannot get a device context");
  const PIXELFORMATDESCRIPTOR format = PixelFormatRequest();
  const int index = platform.ChoosePixelFormat(deviceContext_, format);
  // The pixel format has to be set before the context is created, because a context takes its
  // format from the device context.
  if (index == 0 || !platform.SetPixelFormat(deviceContext_, index, format))
    return fail("no pixel format with 24 depth and 8 stencil bits");
  context_ = platform.CreateContext(deviceContext_);
  if (context_ == nullptr) return fail("cannot create an OpenGL context");
  if (!platform.MakeCurrent(deviceContext_, context_)) return fail("cannot make the OpenGL context current");
  // Entry points are resolved with the context current, as Windows requires for extensions. Both
  // calls run before either result is tested, so a failure of the first does not skip the second.
  const bool core = platform.ResolveCoreEntryPoints();
  const bool extensions = platform.ResolveExtensionEntryPoints();
  if (!core || !extensions) {
    const std::string missing = platform.MissingGlEntryPoints();
    const std::string text = "the OpenGL driver lacks entry points the viewer needs (OpenGL 1.3)";
    return fail((missing.empty() ? text : text + ": " + missing).c_str());
  }

  // ChoosePixelFormat returns the closest match, which may offer less than was asked, so the
  // stencil depth is read from the context itself.
  GLint stencilBits = 0;
  gl.GetIntegerv(GL_STENCIL_BITS, &stencilBits);
  if (stencilBits < 8) return fail("the OpenGL context has no 8-bit stencil buffer");

  clockStart_ = rateStart_ = platform.GetTickCount();
  if (request.Shown) {
    // A hidden window gets no timer, and so no frame rate in its caption.
    platform.SetTimer(window_, kRateTimerId, kRateIntervalMs);
    platform.ShowWindow(window_, SW_SHOW);
    platform.SetForegroundWindow(window_);
    platform.SetFocus(window_);
  }
  return true;
}

// The order matters: GL objects need the current context, the context needs its device context,
// and that belongs to the window. A class can be unregistered once its window is gone. Handles are
// nulled on release, so a second call finds nothing to do.
void TViewerWindow::Close() {
  TPlatform& platform = Platform();
  target_.reset();  // its framebuffers go while the context is current
  if (context_ != nullptr) {
    platform.MakeCurrent(deviceContext_, nullptr);
    platform.DeleteContext(context_);
    context_ = nullptr;
  }
  if (deviceContext_ != nullptr) {
    platform.ReleaseDC(window_, deviceContext_);
    deviceContext_ = nullptr;
  }
  if (window_ != nullptr) {
    platform.DestroyWindow(window_);
    window_ = nullptr;
  }
  if (classRegistered_) {
    platform.UnregisterClass(kClassName, instance_);
    classRegistered_ = false;
  }
  // Cleared last, so messages sent while the window is destroyed still find this object. The test
  // keeps an instance that did not open from clearing another's pointer.
  if (gOpenWindow == this) gOpenWindow = nullptr;
}

void TViewerWindow::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (window_ != nullptr) Platform().SetWindowText(window_, caption_.c_str());
}

double TViewerWindow::Seconds() {
  // The 32-bit unsigned difference survives a wrap of the tick counter: from 0xFFFFFF00 to
  // 0x00000100 it is 0x200, or 0.512 seconds.
  return static_cast<double>(static_cast<std::uint32_t>(Platform().GetTickCount() - clockStart_)) / 1000.0;
}

int TViewerWindow::Run(TViewerScene& scene) {
  TPlatform& platform = Platform();
  scene_ = &scene;
  quit_ = false;
  redraw_ = true;
  MSG message{};
  while (!quit_) {
    const TPumped pumped = PumpMessage(platform, message);
    if (pumped == TPumped::Quit) quit_ = true;
    // The queue is emptied before drawing, so a burst of mouse moves ends in one frame. After Quit
    // the same `continue` leaves through the loop's condition.
    if (pumped != TPumped::Nothing) continue;
    if (IdleHook && IdleHook()) redraw_ = true;
    if (!redraw_ && !scene_->Moving()) {
      platform.WaitMessage(IdleHook ? IdlePeriodMs : TPlatform::kWaitForever);
      continue;
    }
    // Cleared before drawing, so a request made while the frame is drawn is kept for the next
    // turn.
    redraw_ = false;
    DrawFrame();
    platform.SwapBuffers(deviceContext_);
    // frames_ restarts with each rate interval; framesDrawn_ keeps the running total.
    ++frames_;
    ++framesDrawn_;
    // The frame shown changes at the animation's rate, not every frame.
    if (scene_->Animation.Status() != status_) {
      status_ = scene_->Animation.Status();
      ShowCaption();
    }
  }
  // The scene belongs to the caller; with the pointer null, later key and mouse messages leave it
  // alone.
  scene_ = nullptr;
  return 0;
}

TViewerWindow::TBenchmarkResult TViewerWindow::Benchmark(TViewerScene& scene, int frames) {
  TPlatform& platform = Platform();
  platform.SetSwapInterval(0);
  scene_ = &scene;
  quit_ = false;
  DrawFrame();
  platform.SwapBuffers(deviceContext_);
  // Waits for the uncounted frame to finish, so none of its work falls into the measured time.
  gl.Finish();

  TBenchmarkResult result;
  const auto start = std::chrono::steady_clock::now();
  MSG message{};
  while (result.Frames < frames && !quit_) {
    // Starting from Handled makes the inner loop pump at least once a frame; it goes on until the
    // queue is empty or a quit arrives.
    TPumped pumped = TPumped::Handled;
    while (!quit_ && pumped == TPumped::Handled) {
      pumped = PumpMessage(platform, message);
      if (pumped == TPumped::Quit) quit_ = true;
    }
    if (quit_) break;
    DrawFrame();
    platform.SwapBuffers(deviceContext_);
    ++result.Frames;
    ++frames_;
    ++framesDrawn_;
  }
  gl.Finish();
  result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  scene_ = nullptr;
  return result;
}

std::vector<unsigned char> TViewerWindow::RenderAndRead(TViewerScene& scene, std::string& error) {
  scene_ = &scene;
  std::vector<unsigned char> picture;
  if (FramebufferObjectsAvailable()) {
    if (!target_) target_ = std::make_unique<TOffscreenTarget>();
    if (!target_->Create(width_, height_, samples_, error)) {
      target_.reset();
      scene_ = nullptr;
      return picture;
    }
    // Time is fixed at 0, so the picture does not depend on when it is taken.
    scene.Render(width_, height_, 0.0);
    picture = target_->ResolveAndRead();
    target_.reset();
  } else {
    // No framebuffer objects: the back buffer as it is (no anti-aliasing;
    // the alpha the window's pixel format has).
    scene.Render(width_, height_, 0.0);
    gl.Finish();
    std::vector<unsigned char> rows(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
    gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL's first row is the bottom one.
    const size_t stride = static_cast<size_t>(width_) * 4;
    picture.resize(rows.size());
    // Rows are copied in reverse: with a height of 3, picture row 0 comes from GL row 2 and row 2
    // from GL row 0.
    for (int y = 0; y < height_; ++y)
      std::memcpy(&picture[static_cast<size_t>(y) * stride], &rows[static_cast<size_t>(height_ - 1 - y) * stride],
                  stride);
  }
  scene_ = nullptr;
  return picture;
}

std::string TViewerWindow::FrameRateCaption(const std::string& caption, int frames, std::uint32_t milliseconds) {
  // Uses the time measured, since a timer may fire late: 30 frames in 1016 ms is 29.5, shown as
  // 30. An interval of zero gives 0 instead of a division by zero.
  const long rate = milliseconds > 0 ? std::lround(frames * 1000.0 / milliseconds) : 0;
  return caption + "   [" + std::to_string(rate) + " FPS]";
}

std::string TViewerWindow::StatusCaption(const std::string& caption, const std::string& status) {
  return status.empty() ? caption : caption + " - " + status;
}

void TViewerWindow::ShowCaption() {
  // Built afresh from the bare caption_, so old status and rate parts do not pile up.
  if (window_ != nullptr) Platform().SetWindowText(window_, (StatusCaption(caption_, status_) + rateShown_).c_str());
}

LRESULT TViewerWindow::Procedure(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (gOpenWindow != nullptr) return gOpenWindow->Handle(window, message, wParam, lParam);
  return Platform().DefWindowProc(window, message, wParam, lParam);
}

LRESULT TViewerWindow::Handle(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  TPlatform& platform = Platform();
  switch (message) {
    case WM_SIZE:
      // A minimised window keeps its last size; the viewport follows the
      // client area otherwise.
      if (wParam != SIZE_MINIMIZED && LOWORD(lParam) > 0 && HIWORD(lParam) > 0) {
        width_ = LOWORD(lParam);
        height_ = HIWORD(lParam);
        redraw_ = true;
      }
      return 0;
    case WM_CLOSE:
      // Ends the loop without destroying the window, which the default handling would do; window
      // and context last until Close.
      platform.PostQuitMessage(0);
      return 0;
    case WM_PAINT:
      redraw_ = true;
      return 0;
    case WM_KEYDOWN:
      if (wParam == static_cast<WPARAM>(VK_ESCAPE)) {
        quit_ = true;
        platform.PostQuitMessage(0);
      } else if (scene_ != nullptr && !(lParam & KF_REPEAT_BIT)) {
        const int key = static_cast<int>(wParam);
        // A key the hook accepts is not passed to the scene. Auto-repeats are dropped above, so a
        // held key acts once.
        if ((KeyHook && KeyHook(key)) || scene_->KeyPressed(key)) redraw_ = true;
      }
      return 0;
    case WM_TIMER:
      if (wParam == kRateTimerId) {
        const std::uint32_t now = platform.GetTickCount();
        // A still picture has no frame rate: the part goes until frames
        // are drawn again.
        const std::string shown = frames_ > 0 ? FrameRateCaption("", frames_, now - rateStart_) : "";
        // The title is set again when the text differs, not at each tick.
        if (shown != rateShown_) {
          rateShown_ = shown;
          ShowCaption();
        }
        frames_ = 0;
        rateStart_ = now;
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      platform.ReleaseCapture();
      // Capture keeps moves and the release coming here when the drag leaves the window.
      platform.SetCapture(window);
      buttons_ |= ButtonOf(message);
      mouseX_ = SignedLow(lParam);
      mouseY_ = SignedHigh(lParam);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      buttons_ &= ~ButtonOf(message);
      // With two buttons held, the capture lasts until the second is let go.
      if (buttons_ == 0) platform.ReleaseCapture();
      return 0;
    case WM_MOUSEMOVE: {
      const int x = SignedLow(lParam), y = SignedHigh(lParam);
      const int dx = x - mouseX_, dy = y - mouseY_;
      // Stored even without a scene or a held button, so the next difference covers just the
      // latest move.
      mouseX_ = x;
      mouseY_ = y;
      if (scene_ == nullptr) return 0;
      // The buttons pressed in this window, from its own button messages (a
      // press that began outside the window is no gesture of the viewer's).
      if ((dx != 0 || dy != 0) && (buttons_ & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) redraw_ = true;
      // Left wins when several buttons are held: the camera orbits and does not pan.
      if (buttons_ & MK_LBUTTON)
        scene_->Camera.Orbit(dx, dy);
      else if (buttons_ & (MK_RBUTTON | MK_MBUTTON))
        scene_->Camera.Pan(dx, dy, height_);
      return 0;
    }
    case WM_MOUSEWHEEL:
      if (scene_ != nullptr) {
        // The wheel delta is the signed high word, 120 a notch: 0xFF88 is -120 and gives -1.0,
        // while a fine wheel's 60 gives 0.5.
        scene_->Camera.Zoom(static_cast<std::int16_t>(HIWORD(static_cast<LPARAM>(wParam))) / 120.0);
        redraw_ = true;
      }
      return 0;
    default:
      return platform.DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace ketrel2
