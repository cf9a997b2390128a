// The viewer's window and loop, on the window system the demo runs on
// (window/window_system.h): a window class with its procedure, a device
// context with the demo's pixel format (RGBA, 24-bit depth, 8-bit
// stencil, double-buffered), a GL context, the non-blocking message loop
// that draws whenever the queue is empty, and a timer that puts the frame
// rate into the caption once a second.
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
#include <string>
#include <vector>

#include "window/window_system.h"

namespace ketrel2 {

class TViewerScene;

struct TViewerWindowRequest {
  std::string Caption;  // also the base of the frame-rate caption
  int Width = 1024;
  int Height = 768;
  bool Shown = true;       // false: hidden, for reading back a frame
  bool Offscreen = false;  // ask the platform for its offscreen driver
};

class TViewerWindow {
 public:
  TViewerWindow() = default;
  ~TViewerWindow() { Close(); }
  TViewerWindow(const TViewerWindow&) = delete;
  TViewerWindow& operator=(const TViewerWindow&) = delete;

  // Opens the window and its context, made current, with the GL entry
  // points resolved. False with `error` set after releasing what was made.
  bool Open(const TViewerWindowRequest& request, std::string& error);
  // Releases context, window and class; safe to call more than once.
  void Close();

  // Handles messages and draws frames of `scene` until Esc or the window is
  // closed. Returns 0.
  int Run(TViewerScene& scene);
  // Draws one frame of `scene` into the back buffer and reads it: RGB rows,
  // top row first.
  std::vector<unsigned char> RenderAndRead(TViewerScene& scene);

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
  std::uint32_t rateStart_ = 0;
  std::uint32_t clockStart_ = 0;
  // The mouse gesture in progress: the buttons held and the last position.
  WPARAM buttons_ = 0;
  int mouseX_ = 0, mouseY_ = 0;
  TViewerScene* scene_ = nullptr;  // while Run or RenderAndRead draws it
};

}  // namespace ketrel2
