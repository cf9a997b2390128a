// The render window on the real SDL2 layer and a real context (Xvfb): the
// pixel format it gets, the viewport after opening and after a resize from
// outside, timers and the frame-rate caption through the real queue, the
// close request, and a tear-down without error boxes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "apps/demo/glwin.h"
#include "apps/demo/glwinvar.h"
#include "ketrel2/render/gl.h"
#include "support/forwarding_platform.h"

using namespace ketrel2;

namespace {

class RealRenderWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    savedGl_ = gl;
    savedGlu_ = glu;
    // The readiness flags stay set once any test in this process had a
    // context; the size message sent while the window is created then goes
    // to GL, so the tables must be filled again (other fixtures empty them).
    if (CoreEntryPointsReady()) {
      ResolveCoreEntryPoints();
      ResolveExtensionEntryPoints();
    }
    Scene = TSceneEntryPoints{[] {}, [] {}, [] {}, [] { ++timerHooks; }, [] {}, [] {}, [] {}};
    timerHooks = 0;
    WindowCaption = "Ketrel2 Demo";
    FrameCount = 0;
    std::fill(std::begin(KeyDown), std::end(KeyDown), false);
  }
  void TearDown() override {
    if (RenderWindowHandle) CloseRenderWindow(false);
    FpsIntervalMs = 1000;
    Scene = DefaultSceneEntryPoints();
    gl = savedGl_;
    glu = savedGlu_;
  }

  // Takes and dispatches messages until `done` holds or two seconds passed.
  template <typename Done>
  bool PumpUntil(Done done, MSG* last = nullptr) {
    TPlatform& current = Platform();
    std::uint32_t start = SDL_GetTicks();
    while (SDL_GetTicks() - start < 2000) {
      MSG message;
      while (current.PeekMessage(message)) {
        if (last) *last = message;
        if (message.message != WM_QUIT) current.DispatchMessage(message);
        if (done()) return true;
      }
      if (done()) return true;
      SDL_Delay(5);
    }
    return false;
  }

  static std::vector<GLint> Viewport() {
    std::vector<GLint> viewport(4);
    gl.GetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
  }

  TQuietPlatform platform;
  TGlFunctions savedGl_;
  TGluFunctions savedGlu_;
  static inline int timerHooks = 0;
};

}  // namespace

TEST_F(RealRenderWindow, OpensAShownX11WindowWithTheRequestedFormatAndViewport) {
  ASSERT_TRUE(OpenRenderWindow(800, 600, false, 32)) << ::testing::PrintToString(platform.Boxes);
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  EXPECT_TRUE(CoreEntryPointsReady());
  EXPECT_TRUE(ExtensionEntryPointsReady());
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Ketrel2 Demo");
  std::uint32_t flags = SDL_GetWindowFlags(window);
  EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
  EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
  EXPECT_FALSE(flags & SDL_WINDOW_FULLSCREEN);
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);

  GLint bits[5] = {};
  gl.GetIntegerv(GL_RED_BITS, &bits[0]);
  gl.GetIntegerv(GL_GREEN_BITS, &bits[1]);
  gl.GetIntegerv(GL_BLUE_BITS, &bits[2]);
  gl.GetIntegerv(GL_DEPTH_BITS, &bits[3]);
  gl.GetIntegerv(GL_STENCIL_BITS, &bits[4]);
  EXPECT_EQ(std::vector<GLint>(bits, bits + 5), (std::vector<GLint>{8, 8, 8, 24, 8}));
  GLboolean doubleBuffered = GL_FALSE;
  gl.GetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
  EXPECT_EQ(doubleBuffered, GL_TRUE);
  EXPECT_EQ(Viewport(), (std::vector<GLint>{0, 0, 800, 600}));
  EXPECT_TRUE(platform.Boxes.empty());
}

TEST_F(RealRenderWindow, AResizeFromOutsideRefitsTheViewport) {
  ASSERT_TRUE(OpenRenderWindow(800, 600, false, 32));
  SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 640, 400);
  EXPECT_TRUE(PumpUntil([] { return Viewport()[2] == 640; })) << Viewport()[2];
  EXPECT_EQ(Viewport(), (std::vector<GLint>{0, 0, 640, 400}));
  GLfloat projection[16];
  gl.GetFloatv(GL_PROJECTION_MATRIX, projection);
  // gluPerspective(45, 640 / 400): element 0 is cot(22.5°) / aspect.
  EXPECT_NEAR(projection[0], 2.4142135f / 1.6f, 1e-5);
  EXPECT_NEAR(projection[5], 2.4142135f, 1e-5);
}

TEST_F(RealRenderWindow, TimersArriveThroughTheQueueAndTheRateReachesTheCaption) {
  FpsIntervalMs = 50;  // a quick frame-rate tick for the test
  ASSERT_TRUE(OpenRenderWindow(800, 600, false, 32));
  Platform().SetTimer(RenderWindowHandle, SceneTimerId, 10);
  FrameCount = 3;  // 3 frames in 50 ms: 60 per second
  EXPECT_TRUE(PumpUntil([] { return std::strstr(SDL_GetWindowTitle(SDL_GL_GetCurrentWindow()), "FPS") != nullptr; }));
  EXPECT_STREQ(SDL_GetWindowTitle(SDL_GL_GetCurrentWindow()), "Ketrel2 Demo   [60 FPS]");
  EXPECT_EQ(FrameCount, 0);
  EXPECT_TRUE(PumpUntil([] { return timerHooks >= 2; }));
}

TEST_F(RealRenderWindow, TheCloseRequestBecomesWmCloseThenWmQuit) {
  ASSERT_TRUE(OpenRenderWindow(800, 600, false, 32));
  SDL_Event quit{};
  quit.type = SDL_QUIT;  // what SIGTERM gives
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  MSG last{};
  EXPECT_TRUE(PumpUntil([&] { return last.message == WM_QUIT; }, &last));
  EXPECT_EQ(last.wParam, 0u);
  EXPECT_NE(RenderWindowHandle, nullptr);  // the window stays until it is closed
  CloseRenderWindow(false);
  EXPECT_EQ(RenderWindowHandle, nullptr);
  EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
  EXPECT_TRUE(platform.Boxes.empty()) << ::testing::PrintToString(platform.Boxes);
}

TEST_F(RealRenderWindow, ClosingTheWindowGivesOneWmCloseThoughSdlAlsoQuits) {
  ASSERT_TRUE(OpenRenderWindow(800, 600, false, 32));
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  SDL_Event quit{};
  quit.type = SDL_QUIT;  // SDL's follow-up when its last window is closed
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  int closes = 0;
  MSG message;
  std::uint32_t start = SDL_GetTicks();
  while (SDL_GetTicks() - start < 300) {
    while (Platform().PeekMessage(message))
      if (message.message == WM_CLOSE) ++closes;
    SDL_Delay(5);
  }
  EXPECT_EQ(closes, 1);
}

TEST_F(RealRenderWindow, OpensAgainAfterAClose) {
  ASSERT_TRUE(OpenRenderWindow(800, 600, false, 32));
  CloseRenderWindow(false);
  ASSERT_TRUE(OpenRenderWindow(320, 200, false, 32));
  EXPECT_EQ(Viewport(), (std::vector<GLint>{0, 0, 320, 200}));
  CloseRenderWindow(false);
  EXPECT_TRUE(platform.Boxes.empty()) << ::testing::PrintToString(platform.Boxes);
}

TEST_F(RealRenderWindow, FullScreenOpensABorderlessFullScreenWindowAndLeavesItOnClose) {
  ASSERT_TRUE(OpenRenderWindow(800, 600, true, 32)) << ::testing::PrintToString(platform.Boxes);
  EXPECT_TRUE(platform.Boxes.empty()) << ::testing::PrintToString(platform.Boxes);
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  std::uint32_t flags = SDL_GetWindowFlags(window);
  EXPECT_TRUE(flags & SDL_WINDOW_FULLSCREEN);
  EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  CloseRenderWindow(true);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_TRUE(platform.Boxes.empty()) << ::testing::PrintToString(platform.Boxes);
}
