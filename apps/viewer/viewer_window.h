// The viewer's window and loop, on the window system the demo runs on
// (window/window_system.h): a window class with its procedure, a device
// context with the demo's pixel format (RGBA, 24-bit depth, 8-bit
// stencil, double-buffered), a GL context, the non-blocking message loop
// that draws a frame only when something changed (a message that moved the
// camera or changed what is shown, a new size, a playing skeleton or the
// circling light, a hook's news) and otherwise sleeps until the next
// message, and a timer that puts the frame rate into the caption once a
// second while frames are drawn.
//
// Input: left drag orbits the camera about the model's centre, right or
// middle drag pans, the wheel zooms; keys go to TViewerScene::KeyPressed
// (F, L, S, W) and Esc or closing the window ends the loop. For
// screenshots the window is opened hidden, possibly on the platform's
// offscreen driver, one frame is drawn and read back.
//
// Failures are reported on standard error (no message boxes: the viewer
// also runs in batch jobs); one window per process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "window/window_system.h"

namespace ketrel2 {

class TOffscreenTarget;
class TViewerScene;

struct TViewerWindowRequest {
  std::string Caption;  // also the base of the frame-rate caption
  int Width = 1024;
  int Height = 768;
  bool Shown = true;       // false: hidden, for reading back a frame
  bool Offscreen = false;  // ask the platform for its offscreen driver
  // Samples a pixel for anti-aliasing (0: none). Frames are drawn into a
  // multisampled framebuffer and resolved into the window, or into the
  // picture that RenderAndRead reads; without framebuffer objects the
  // viewer draws without.
  int Samples = 0;
};

class TViewerWindow {
 public:
  TViewerWindow();
  ~TViewerWindow();
  TViewerWindow(const TViewerWindow&) = delete;
  TViewerWindow& operator=(const TViewerWindow&) = delete;

  // Opens the window and its context, made current, with the GL entry
  // points resolved. False with `error` set after releasing what was made.
  bool Open(const TViewerWindowRequest& request, std::string& error);
  // Releases context, window and class; safe to call more than once.
  void Close();

  // Handles messages and draws frames of `scene` until Esc or the window is
  // closed. A frame is drawn at the start and then only when there is a
  // cause: a key that meant something, a mouse gesture, a new size, a
  // moving scene (TViewerScene::Moving), Redraw(). Between them the loop
  // waits for messages (TPlatform::WaitMessage) and uses no processor.
  // Returns 0.
  int Run(TViewerScene& scene);
  // The scene drawn from now on (a hook may hand over a new one).
  void SetScene(TViewerScene& scene) {
    scene_ = &scene;
    redraw_ = true;
  }
  // Asks for a frame at the next turn of the loop.
  void Redraw() { redraw_ = true; }
  // Keys looked at before the scene's (for instance Page Down, R); true
  // when the key meant something, which draws a frame.
  std::function<bool(int virtualKey)> KeyHook;
  // Called every `IdlePeriodMs` milliseconds of waiting (and after every
  // message); true asks for a frame. Without a hook the loop waits without
  // a time limit.
  std::function<bool()> IdleHook;
  std::uint32_t IdlePeriodMs = 250;
  // Frames drawn by Run and Benchmark so far.
  long FramesDrawn() const { return framesDrawn_; }
  // Draws one frame of `scene` off the screen (a framebuffer object with the
  // samples asked for, else the back buffer) and reads it: RGBA rows, top
  // row first. Empty, with `error` set, when no picture could be made.
  std::vector<unsigned char> RenderAndRead(TViewerScene& scene, std::string& error);
  // The samples a pixel the frames are drawn with (0 until a frame was
  // drawn with them, or when the driver has none).
  int SamplesInUse() const;

  // Draws `frames` frames of `scene` as fast as they come (swap interval 0
  // where the platform can set it), after one frame that is not counted
  // (it carries the first-use costs: the driver's compilation of its state,
  // the arrays' upload). Messages are handled between frames; Esc or
  // closing the window stops early. The frames drawn and the seconds they
  // took, up to the end of the last one (glFinish).
  struct TBenchmarkResult {
    int Frames = 0;
    double Seconds = 0;
  };
  TBenchmarkResult Benchmark(TViewerScene& scene, int frames);

  // A new caption (and base of the frame-rate caption), shown at once.
  void SetCaption(const std::string& caption);

  int Width() const { return width_; }
  int Height() const { return height_; }

  // The caption with the frame rate: "<caption>   [<rate> FPS]".
  static std::string FrameRateCaption(const std::string& caption, int frames, std::uint32_t milliseconds);
  // The caption with the animation's status (when there is one) before the
  // frame rate: "<caption> - frame 3 of 1-40 (playing)   [<rate> FPS]".
  static std::string StatusCaption(const std::string& caption, const std::string& status);

 private:
  static LRESULT Procedure(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);
  double Seconds();
  // One frame of the scene shown, through the multisampled framebuffer
  // when there is one; then the window's back buffer holds it.
  void DrawFrame();

  HWND window_ = nullptr;
  HDC deviceContext_ = nullptr;
  HGLRC context_ = nullptr;
  HINSTANCE instance_ = nullptr;
  bool classRegistered_ = false;
  std::string caption_;
  std::string status_;     // the animation's, as last shown in the caption
  std::string rateShown_;  // the frame-rate part last shown, "" before the first
  void ShowCaption();
  int width_ = 0;
  int height_ = 0;
  bool quit_ = false;
  int frames_ = 0;
  long framesDrawn_ = 0;
  bool redraw_ = true;
  int samples_ = 0;
  std::unique_ptr<TOffscreenTarget> target_;
  std::uint32_t rateStart_ = 0;
  std::uint32_t clockStart_ = 0;
  // The mouse gesture in progress: the buttons held and the last position.
  WPARAM buttons_ = 0;
  int mouseX_ = 0, mouseY_ = 0;
  TViewerScene* scene_ = nullptr;  // while Run or RenderAndRead draws it
};

}  // namespace ketrel2
