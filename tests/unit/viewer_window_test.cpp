// The viewer's window on the stand-in platform (with the GL recorder): what
// opening asks for and how its failures end, and how the messages of a run
// become camera gestures, key toggles, viewport sizes and the frame-rate
// caption.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "support/fake_platform.h"
#include "support/gl_recorder.h"
#include "support/model_builder.h"
#include "apps/viewer/viewer_scene.h"
#include "apps/viewer/viewer_window.h"

using namespace ketrel2;

namespace {

// Runs TViewerWindow against a fake platform that logs calls by name and a GL recorder that logs
// GL calls, so the tests check behaviour through those logs and the scene's camera. The fixture
// supplies a one-box model with its bounds computed and a standard request. A test opens the
// window, sets up a scene after that, then calls Run or RenderAndRead. Input is posted to the
// platform's queue before Run, or from the OnSwap callback when it has to arrive between two
// frames.
class ViewerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    AddBox(model, {0, 0, 0}, {1, 1, 1});
    model.CalcBounds();
  }

  TViewerWindowRequest Request() {
    TViewerWindowRequest request;
    request.Caption = "ketrel2-view - box.txt - 12 triangles";
    return request;
  }

  TAll3dsMesh model;
  TFakePlatform platform;
  TGlRecorder recorder;
};

}  // namespace

// Follows one window from Open to Close: each resource is looked up in the call log by name, and
// the counts of one show that it is neither skipped nor repeated.
TEST_F(ViewerWindow, OpensAResizableWindowWithTheDemosPixelFormat) {
  TViewerWindow window;
  std::string error;
  ASSERT_TRUE(window.Open(Request(), error)) << error;
  // The overlapped style (with its sizing frame, WS_THICKFRAME 0x40000),
  // clipping siblings and children.
  EXPECT_EQ(platform.Only("CreateWindowEx"),
            (std::vector<std::string>{
                "CreateWindowEx(0x40100, ketrel2-view, ketrel2-view - box.txt - 12 triangles, 0x6cf0000, 0, 0, 1024, 768)"}));
  EXPECT_EQ(platform.PixelFormat.cDepthBits, 24);
  EXPECT_EQ(platform.PixelFormat.cStencilBits, 8);
  EXPECT_TRUE(platform.PixelFormat.dwFlags & PFD_DOUBLEBUFFER);
  EXPECT_EQ(platform.Only("ShowWindow").size(), 1u);
  EXPECT_EQ(platform.Only("SetTimer").size(), 1u) << "the frame-rate timer";
  window.Close();
  // Close has to undo both steps of opening, the window and its class.
  EXPECT_EQ(platform.Only("DestroyWindow").size(), 1u);
  EXPECT_EQ(platform.Only("UnregisterClass").size(), 1u);
  EXPECT_TRUE(platform.Boxes.empty()) << "the viewer reports on standard error, not in boxes";
}

TEST_F(ViewerWindow, AHiddenWindowForScreenshotsIsNeverShown) {
  TViewerWindow window;
  std::string error;
  TViewerWindowRequest request = Request();
  request.Shown = false;
  request.Width = 200;
  request.Height = 100;
  ASSERT_TRUE(window.Open(request, error)) << error;
  EXPECT_TRUE(platform.Only("ShowWindow").empty());
  TViewerScene scene(model);
  scene.SetUp();
  recorder.Clear();
  std::string readError;
  EXPECT_EQ(window.RenderAndRead(scene, readError).size(), 200u * 100u * 4u) << readError;
  EXPECT_EQ(recorder.Only({"glViewport"}), (std::vector<std::string>{"glViewport(0, 0, 200, 100)"}));
  EXPECT_EQ(recorder.Only({"glReadPixels"}),
            (std::vector<std::string>{"glReadPixels(0, 0, 200, 100, GL_RGBA, GL_UNSIGNED_BYTE)"}));
}

// Screenshots are drawn into a framebuffer of their own: multisampled and
// resolved before reading when samples are asked for and the driver has
// them, single-sampled otherwise, and the window's back buffer only where
// there are no framebuffer objects at all.
struct TScreenshotTargetCase {
  const char* Name;
  int Asked;
  GLint DriverMost;
  bool Framebuffers;
  std::vector<std::string> Storage;  // the renderbuffers made, in order
  bool Blit;
  const char* ReadBuffer;
};

class ViewerScreenshotTarget : public ViewerWindow, public ::testing::WithParamInterface<TScreenshotTargetCase> {};

TEST_P(ViewerScreenshotTarget, DrawsAndReadsWhereItShould) {
  const TScreenshotTargetCase& c = GetParam();
  recorder.MaxSamples = c.DriverMost;
  if (!c.Framebuffers) gl.BlitFramebuffer = nullptr;
  TViewerWindow window;
  std::string error;
  TViewerWindowRequest request = Request();
  request.Shown = false;
  request.Width = 64;
  request.Height = 32;
  request.Samples = c.Asked;
  ASSERT_TRUE(window.Open(request, error)) << error;
  TViewerScene scene(model);
  scene.SetUp();
  recorder.Clear();
  const std::vector<unsigned char> picture = window.RenderAndRead(scene, error);
  EXPECT_EQ(picture.size(), 64u * 32u * 4u) << error;
  EXPECT_EQ(recorder.Only({"glRenderbufferStorageMultisample"}), c.Storage);
  EXPECT_EQ(recorder.Only({"glBlitFramebuffer"}).size(), c.Blit ? 1u : 0u);
  EXPECT_EQ(recorder.Only({"glReadBuffer"}), (std::vector<std::string>{c.ReadBuffer}));
  // The frame is drawn after its framebuffer is bound, and read after.
  auto first = [&](const std::string& prefix) {
    for (size_t i = 0; i < recorder.Calls.size(); ++i)
      if (recorder.Calls[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
    return -1L;
  };
  const long clear = first("glClear("), read = first("glReadPixels");
  ASSERT_GE(clear, 0);
  EXPECT_LT(clear, read);
  if (c.Framebuffers) {
    const long bound = first("glBindFramebuffer(GL_FRAMEBUFFER, 1)");
    ASSERT_GE(bound, 0);
    EXPECT_LT(bound, clear);
  } else {
    EXPECT_TRUE(recorder.Only({"glBindFramebuffer"}).empty());
  }
  // The framebuffers go once the picture is read.
  EXPECT_EQ(recorder.Only({"glDeleteFramebuffers"}).size(), c.Framebuffers ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerScreenshotTarget,
    ::testing::Values(
        TScreenshotTargetCase{"FourSamples", 4, 8, true,
                              {"glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, 64, 32)",
                               "glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH24_STENCIL8, 64, 32)",
                               "glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, 64, 32)"},
                              true, "glReadBuffer(GL_COLOR_ATTACHMENT0)"},
        TScreenshotTargetCase{"MoreThanTheDriverHas", 16, 4, true,
                              {"glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, 64, 32)",
                               "glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH24_STENCIL8, 64, 32)",
                               "glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, 64, 32)"},
                              true, "glReadBuffer(GL_COLOR_ATTACHMENT0)"},
        TScreenshotTargetCase{"NoSamplesAsked", 0, 8, true,
                              {"glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, 64, 32)",
                               "glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_DEPTH24_STENCIL8, 64, 32)"},
                              false, "glReadBuffer(GL_COLOR_ATTACHMENT0)"},
        TScreenshotTargetCase{"DriverWithoutSamples", 4, 0, true,
                              {"glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, 64, 32)",
                               "glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_DEPTH24_STENCIL8, 64, 32)"},
                              false, "glReadBuffer(GL_COLOR_ATTACHMENT0)"},
        TScreenshotTargetCase{"NoFramebufferObjects", 4, 8, false, {}, false, "glReadBuffer(GL_BACK)"}),
    [](const ::testing::TestParamInfo<TScreenshotTargetCase>& c) { return std::string(c.param.Name); });

// One way for Open to fail. Step is the platform call to break, or the special word StencilBits;
// Says is a fragment that the error text must contain.
struct TOpenFailureCase {
  const char* Step;
  const char* Says;
};

class ViewerWindowOpenFails : public ViewerWindow, public ::testing::WithParamInterface<TOpenFailureCase> {};

TEST_P(ViewerWindowOpenFails, SaysWhyAndReleasesWhatItMade) {
  const TOpenFailureCase& c = GetParam();
  // A missing stencil buffer is not a failing call: every platform step succeeds and GL reports
  // zero bits, so this case is set on the recorder instead.
  if (std::string(c.Step) == "StencilBits")
    recorder.StencilBits = 0;
  else
    platform.Fail.insert(c.Step);
  TViewerWindow window;
  std::string error;
  EXPECT_FALSE(window.Open(Request(), error));
  EXPECT_NE(error.find(c.Says), std::string::npos) << error;
  EXPECT_TRUE(platform.Only("ShowWindow").empty());
  // When registration itself fails there is no class to unregister; after any later failure it
  // must be unregistered exactly once.
  if (std::string(c.Step) != "RegisterClass") {
    EXPECT_EQ(platform.Only("UnregisterClass").size(), 1u);
  }
  // Released once: closing again does nothing more.
  const size_t calls = platform.Calls.size();
  // Comparing the total number of logged calls catches a second release of any kind, not just of
  // the window or the class.
  window.Close();
  EXPECT_EQ(platform.Calls.size(), calls);
  EXPECT_TRUE(platform.Boxes.empty());
}

// The last argument names each case after its Step, so a failure shows which step was broken; the
// steps are plain letters because test names allow no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Steps, ViewerWindowOpenFails,
    ::testing::Values(TOpenFailureCase{"RegisterClass", "window class"},
                      TOpenFailureCase{"CreateWindowEx", "cannot open a window"},
                      TOpenFailureCase{"SetPixelFormat", "pixel format"},
                      TOpenFailureCase{"CreateContext", "OpenGL context"},
                      TOpenFailureCase{"ResolveCoreEntryPoints", "entry points"},
                      TOpenFailureCase{"StencilBits", "stencil"}),
    [](const ::testing::TestParamInfo<TOpenFailureCase>& c) { return std::string(c.param.Step); });

TEST_F(ViewerWindow, MessagesBecomeGesturesTogglesSizesAndTheCaption) {
  TViewerWindow window;
  std::string error;
  ASSERT_TRUE(window.Open(Request(), error)) << error;
  TViewerScene scene(model);
  scene.SetUp();
  // The gestures are relative, so the starting values are kept and the later checks compare
  // against them.
  const double yaw = scene.Camera.Yaw(), distance = scene.Camera.Distance();
  const TVector3 centre = scene.Camera.Centre();

  // A move without a button changes nothing; a left drag of 50 pixels to
  // the right turns the camera by 20 degrees.
  platform.Post(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  // 50 pixels at 0.4 degrees each give the 20 degrees, and yaw falls when dragging right. The move
  // to 300 comes after the button is up; if it still counted, it would add 60 degrees more.
  platform.Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
  platform.Post(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 100));
  platform.Post(WM_LBUTTONUP, 0, MAKELPARAM(150, 100));
  platform.Post(WM_MOUSEMOVE, 0, MAKELPARAM(300, 100));
  // A key held down repeats: the repeat toggles nothing.
  platform.Post(WM_KEYDOWN, 'S', 1);
  // If the repeat counted as a second press, shadows would be switched back on and the check at
  // the first swap would fail.
  platform.Post(WM_KEYDOWN, 'S', 1 | KF_REPEAT_BIT);
  platform.Post(WM_KEYUP, 'S', 1 | KF_REPEAT_BIT | KF_UP_BIT);
  platform.Post(WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
  platform.Post(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
  // Called at each buffer swap with the count so far. At swap 1 the messages queued before Run
  // have taken effect; those posted there are checked at swap 2, which then posts Escape to end
  // the run.
  platform.OnSwap = [&](int swaps) {
    if (swaps == 1) {
      EXPECT_NEAR(scene.Camera.Yaw(), yaw - 20, 1e-9);
      EXPECT_FALSE(scene.Shadows());
      EXPECT_EQ(recorder.Only({"glViewport"}).back(), "glViewport(0, 0, 640, 480)") << "the minimised size is not used";
      // A right drag pans, the wheel zooms (one notch: 1.2 times closer).
      platform.Post(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 100));
      platform.Post(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(120, 90));
      platform.Post(WM_RBUTTONUP, 0, MAKELPARAM(120, 90));
      // The wheel's turn travels in the high word of wParam, and 120 is one notch.
      platform.Post(WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, MAKELPARAM(100, 100));
      platform.Now += 1000;
    }
    if (swaps == 2) {
      EXPECT_FALSE(scene.Camera.Centre() == centre);
      EXPECT_NEAR(scene.Camera.Distance(), distance / 1.2, 1e-9);
      platform.Post(WM_KEYDOWN, VK_ESCAPE, 1);
    }
  };
  EXPECT_EQ(window.Run(scene), 0);
  // The checks for panning and zooming run only at the second swap; without this line a run that
  // ended early would skip them silently.
  EXPECT_GE(platform.Swaps, 2);
  // The frame-rate timer's tick after a second put the rate after the
  // caption.
  EXPECT_EQ(platform.Caption.rfind("ketrel2-view - box.txt - 12 triangles   [", 0), 0u) << platform.Caption;
  EXPECT_EQ(platform.Caption.back(), ']');
  EXPECT_EQ(platform.Capture, nullptr) << "the mouse is released after the drags";
}

TEST_F(ViewerWindow, ClosingTheWindowEndsTheRun) {
  TViewerWindow window;
  std::string error;
  ASSERT_TRUE(window.Open(Request(), error)) << error;
  TViewerScene scene(model);
  scene.SetUp();
  // The message is already waiting when Run starts, so the loop must end by itself, without
  // Escape.
  platform.Post(WM_CLOSE);
  EXPECT_EQ(window.Run(scene), 0);
  EXPECT_EQ(platform.Only("DestroyWindow").size(), 0u) << "the window goes when it is closed, not before";
}

// The rate is frames * 1000 / milliseconds: 90 frames in 1500 ms give 60. An interval of zero
// gives 0 instead of a division by zero.
TEST(ViewerWindowCaption, ShowsTheRateOfTheLastInterval) {
  EXPECT_EQ(TViewerWindow::FrameRateCaption("v", 60, 1000), "v   [60 FPS]");
  EXPECT_EQ(TViewerWindow::FrameRateCaption("v", 90, 1500), "v   [60 FPS]");
  EXPECT_EQ(TViewerWindow::FrameRateCaption("v", 5, 0), "v   [0 FPS]");
}

namespace {

// The loop on the stand-in platform's clock and queue: a frame for each
// cause and none without one.
TEST_F(ViewerWindow, DrawsAFrameOnlyWhenSomethingChanged) {
  TViewerWindow window;
  std::string error;
  ASSERT_TRUE(window.Open(Request(), error)) << error;
  TViewerScene scene(model);
  scene.SetUp();
  std::vector<int> swapsAtWait;
  int swapsWhenCirclingStopped = -1;
  platform.OnWait = [&](int waits, std::uint32_t timeoutMs) {
    EXPECT_EQ(timeoutMs, TPlatform::kWaitForever) << "no hook: nothing to look at but messages";
    swapsAtWait.push_back(platform.Swaps);
    switch (waits) {
      case 1: platform.Post(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5)); break;  // no button: no gesture
      case 2: platform.Post(WM_KEYDOWN, 'Q', 1); break;                  // a key that means nothing
      case 3: break;  // the clock moves to the frame-rate timer's tick
      case 4: platform.Post(WM_KEYDOWN, 'G', 1); break;                  // the grid: one frame
      case 5: platform.Post(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200)); break;
      case 6: platform.Post(WM_PAINT); break;                           // uncovered: drawn again
      case 7: platform.Post(WM_KEYDOWN, 'L', 1); break;                  // the light circles: frames go on
      default: platform.Post(WM_KEYDOWN, VK_ESCAPE, 1); break;
    }
  };
  platform.OnSwap = [&](int swaps) {
    if (scene.LightCircling() && swaps == swapsAtWait.back() + 5) {
      platform.Post(WM_KEYDOWN, 'L', 1);
      swapsWhenCirclingStopped = swaps;
    }
    platform.Now += 16;
  };
  EXPECT_EQ(window.Run(scene), 0);
  // Waits 1 to 4 saw only the first frame; G, the size, the paint each drew
  // one; circling drew without waiting until it stopped (one more frame:
  // the key that stopped it).
  ASSERT_GE(swapsAtWait.size(), 8u);
  EXPECT_EQ(std::vector<int>(swapsAtWait.begin(), swapsAtWait.begin() + 8),
            (std::vector<int>{1, 1, 1, 1, 2, 3, 4, swapsWhenCirclingStopped + 1}));
  EXPECT_EQ(swapsWhenCirclingStopped, 9);
  EXPECT_EQ(window.FramesDrawn(), platform.Swaps);
}

TEST_F(ViewerWindow, AStillPictureHasNoFrameRateInItsCaption) {
  TViewerWindow window;
  std::string error;
  ASSERT_TRUE(window.Open(Request(), error)) << error;
  TViewerScene scene(model);
  scene.SetUp();
  std::vector<std::string> captions;
  platform.OnWait = [&](int waits, std::uint32_t) {
    captions.push_back(platform.Caption);
    if (waits == 3) platform.Post(WM_CLOSE);
  };
  EXPECT_EQ(window.Run(scene), 0);
  // Wait 1: before the first tick; 2: after it (the first second drew one
  // frame); 3: after the second tick (a second without frames).
  const std::string base = "ketrel2-view - box.txt - 12 triangles";
  EXPECT_EQ(captions, (std::vector<std::string>{base, base + "   [1 FPS]", base}));
  EXPECT_EQ(platform.Swaps, 1);
}

TEST_F(ViewerWindow, AnIdleHookIsAskedWhileWaitingAndItsNewsDrawsAFrame) {
  TViewerWindow window;
  std::string error;
  ASSERT_TRUE(window.Open(Request(), error)) << error;
  TViewerScene scene(model);
  scene.SetUp();
  int asked = 0;
  window.IdlePeriodMs = 250;
  window.IdleHook = [&]() { return ++asked == 3; };  // news at the third look
  std::vector<std::uint32_t> timeouts;
  platform.OnWait = [&](int waits, std::uint32_t timeoutMs) {
    timeouts.push_back(timeoutMs);
    if (waits == 4) platform.Post(WM_CLOSE);
  };
  EXPECT_EQ(window.Run(scene), 0);
  EXPECT_EQ(timeouts, (std::vector<std::uint32_t>{250, 250, 250, 250}));
  EXPECT_EQ(platform.Swaps, 2) << "the first frame and the hook's";
}

}  // namespace
