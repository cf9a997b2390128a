// The window procedure's message table and the message-and-frame loop,
// against the fake platform and the GL recorder.
#include <gtest/gtest.h>

#include "apps/demo/glwin.h"
#include "apps/demo/glwinvar.h"
#include "support/shell_fixture.h"

using namespace ketrel2;

using Strings = std::vector<std::string>;

// Each test starts with an open window and empty call records, so the lists it compares hold just
// what its own messages caused.
class WindowProc : public TShellTest {
 protected:
  void SetUp() override {
    TShellTest::SetUp();
    ASSERT_TRUE(OpenRenderWindow(800, 600, false, 32));
    platform.Calls.clear();
    recorder.Clear();
  }
  // Calls the window procedure directly, past the message queue, so the result and the calls can
  // be checked at once.
  LRESULT Send(std::uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return RenderWindowProc(platform.Window(), message, wParam, lParam);
  }
};

TEST_F(WindowProc, KeyTableFollowsKeyDownAndKeyUpIncludingAutoRepeat) {
  // 255 is the last code the table holds; 256 is tried below as the first one outside it.
  for (int key : {VK_ESCAPE, VK_LEFT, VK_DOWN, int('A'), VK_F1, 255}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Send(WM_KEYDOWN, static_cast<WPARAM>(key), 1), 0);
    EXPECT_TRUE(KeyDown[key]);
    Send(WM_KEYDOWN, static_cast<WPARAM>(key), 1 | KF_REPEAT_BIT);  // auto-repeat
    EXPECT_TRUE(KeyDown[key]);
    Send(WM_KEYUP, static_cast<WPARAM>(key), 1 | KF_REPEAT_BIT | KF_UP_BIT);
    EXPECT_FALSE(KeyDown[key]);
  }
  // Codes outside the table change nothing.
  Send(WM_KEYDOWN, 256);
  // The largest WPARAM. Turned into a signed int it would be -1 and slip past a check of the upper
  // bound alone.
  Send(WM_KEYDOWN, ~WPARAM{0});
  for (bool down : KeyDown) EXPECT_FALSE(down);
  // Key messages are handled completely, even those with codes outside the table.
  EXPECT_TRUE(platform.Only("DefWindowProc").empty());
}

TEST_F(WindowProc, SystemKeysTakeTheDefaultPathAndAltF4Closes) {
  Send(WM_SYSKEYDOWN, VK_MENU, 1 | KF_ALTDOWN_BIT);
  Send(WM_SYSKEYDOWN, VK_F10, 1);
  Send(WM_SYSKEYDOWN, VK_F4, 1);  // F4 without Alt
  EXPECT_FALSE(KeyDown[VK_MENU]);
  EXPECT_TRUE(platform.Only("PostQuitMessage").empty());
  Send(WM_SYSKEYDOWN, VK_F4, 1 | KF_ALTDOWN_BIT);
  // CallsFrom starts at the first matching call, so equal sizes mean that nothing was recorded
  // before the default handling.
  EXPECT_EQ(CallsFrom("DefWindowProc(WM_SYSKEYDOWN)").size(), platform.Calls.size());
  EXPECT_EQ(platform.Calls.back(), "PostQuitMessage(0)");
  // The default handling of Alt+F4 sends WM_CLOSE back to the window procedure, which answers with
  // PostQuitMessage, so these two calls come last and in this order.
  EXPECT_EQ(*(platform.Calls.end() - 2), "send WM_CLOSE 0");
  EXPECT_TRUE(platform.Only("DestroyWindow").empty());  // the window stays until the loop ends
}

TEST_F(WindowProc, CloseQuitsWithoutDestroyingTheWindow) {
  EXPECT_EQ(Send(WM_CLOSE), 0);
  // The whole list is compared because the default handling of WM_CLOSE would destroy the window.
  EXPECT_EQ(platform.Calls, (Strings{"PostQuitMessage(0)"}));
}

TEST_F(WindowProc, ButtonsCaptureTheMouseWhileHeld) {
  for (auto [down, up] : {std::pair{WM_LBUTTONDOWN, WM_LBUTTONUP}, std::pair{WM_RBUTTONDOWN, WM_RBUTTONUP},
                          std::pair{WM_MBUTTONDOWN, WM_MBUTTONUP}}) {
    platform.Calls.clear();
    EXPECT_EQ(Send(down, MK_LBUTTON, MAKELPARAM(10, 20)), 0);
    // An earlier capture is let go before the new one is taken. The later comparison, after the
    // move and the button's release, adds just one ReleaseCapture, so the move itself calls
    // nothing.
    EXPECT_EQ(platform.Calls, (Strings{"ReleaseCapture", "SetCapture(window)"}));
    EXPECT_EQ(platform.Capture, platform.Window());
    Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(11, 20));
    EXPECT_EQ(Send(up, 0, MAKELPARAM(12, 20)), 0);
    EXPECT_EQ(platform.Calls, (Strings{"ReleaseCapture", "SetCapture(window)", "ReleaseCapture"}));
    EXPECT_EQ(platform.Capture, nullptr);
  }
  platform.Calls.clear();
  // A double click is not treated as a press: it goes to the default handling and takes no
  // capture.
  Send(WM_LBUTTONDBLCLK);
  EXPECT_EQ(platform.Calls, (Strings{"DefWindowProc(0x203)"}));
}

// Identifier 1 shows the frame rate and restarts the count, 2 runs the scene's hook and leaves the
// count alone, and 3 belongs to nobody and is swallowed with result 0.
TEST_F(WindowProc, TimersByIdentifier) {
  FrameCount = 57;
  Send(WM_TIMER, 1);
  EXPECT_EQ(platform.Caption, "Ketrel2 Demo   [57 FPS]");
  EXPECT_EQ(FrameCount, 0);
  EXPECT_TRUE(platform.Only("scene").empty());

  FrameCount = 3;
  platform.Calls.clear();
  Send(WM_TIMER, 2);
  EXPECT_EQ(platform.Calls, (Strings{"scene TimerHook"}));
  EXPECT_EQ(FrameCount, 3);

  platform.Calls.clear();
  EXPECT_EQ(Send(WM_TIMER, 3), 0);
  EXPECT_TRUE(platform.Calls.empty());
  EXPECT_EQ(FrameCount, 3);
  EXPECT_EQ(platform.Caption, "Ketrel2 Demo   [57 FPS]");
}

TEST_F(WindowProc, SameIdentifierForBothTimersRunsBoth) {
  // With equal identifiers both branches must run, the caption first. Setting the caption also
  // sends WM_SETTEXT through the window procedure, hence the two calls in between.
  SceneTimerId = 1;
  Send(WM_TIMER, 1);
  EXPECT_EQ(platform.Calls, (Strings{"SetWindowText(Ketrel2 Demo   [0 FPS])", "send WM_SETTEXT 0",
                                     "DefWindowProc(WM_SETTEXT)", "scene TimerHook"}));
}

TEST(FrameRateCaption, RoundsTheRateToTheNearestHalvesToEven) {
  struct TCase {
    std::int32_t frames, interval;
    const char* caption;
  };
  // The rate is frames * 1000 / interval: 1 frame in 400 ms is 2.5 and gives 2, while 3 frames are
  // 7.5 and give 8. In the last case frames * 1000 is 3,000,000,000, more than 32 signed bits
  // hold.
  for (const TCase& c : {TCase{0, 1000, "Ketrel2 Demo   [0 FPS]"}, TCase{1234, 1000, "Ketrel2 Demo   [1234 FPS]"},
                         TCase{1, 400, "Ketrel2 Demo   [2 FPS]"},     // 2.5
                         TCase{3, 400, "Ketrel2 Demo   [8 FPS]"},     // 7.5
                         TCase{5, 2000, "Ketrel2 Demo   [2 FPS]"},    // 2.5
                         TCase{7, 2000, "Ketrel2 Demo   [4 FPS]"},    // 3.5
                         TCase{1, 3, "Ketrel2 Demo   [333 FPS]"},     // 333.3
                         TCase{2, 3, "Ketrel2 Demo   [667 FPS]"},     // 666.7
                         TCase{3000000, 1000, "Ketrel2 Demo   [3000000 FPS]"}}) {
    EXPECT_EQ(FrameRateCaption(c.frames, c.interval), c.caption) << c.frames << " / " << c.interval;
  }
}

TEST_F(WindowProc, SizeRefitsViewportAndProjectionOnceReady) {
  // The low word is the width and the high word the height, so the aspect is 640 / 480. The
  // identity must be loaded before gluPerspective, which multiplies the current matrix; otherwise
  // each resize would add to the last. The modelview matrix is left selected for drawing.
  EXPECT_EQ(Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480)), 0);
  EXPECT_EQ(recorder.Calls, (Strings{"glViewport(0, 0, 640, 480)", "glMatrixMode(GL_PROJECTION)", "glLoadIdentity()",
                                     "gluPerspective(45, 1.3333333333333333, 1, 100)", "glMatrixMode(GL_MODELVIEW)",
                                     "glLoadIdentity()"}));
  recorder.Clear();
  // Minimised: height 0 becomes 1, the aspect is the width.
  Send(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(640, 0));
  EXPECT_EQ(recorder.Only({"glViewport", "gluPerspective"}),
            (Strings{"glViewport(0, 0, 640, 1)", "gluPerspective(45, 640, 1, 100)"}));
  recorder.Clear();
  // The words are unsigned: read as a signed 16-bit number, 65535 would become -1.
  Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(65535, 7));
  EXPECT_EQ(recorder.Only({"glViewport"}), (Strings{"glViewport(0, 0, 65535, 7)"}));
}

class WindowProcBeforeReadiness : public TShellTest {};

TEST_F(WindowProcBeforeReadiness, SizeCallsNoGl) {
  // No window is open in this fixture, so the platform's address merely serves as a non-null
  // handle.
  HWND window = reinterpret_cast<HWND>(&platform);
  RenderWindowProc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
  platform.CoreReady = true;  // one flag is not enough
  RenderWindowProc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
  platform.CoreReady = false;
  platform.ExtensionsReady = true;
  RenderWindowProc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
  EXPECT_TRUE(recorder.Calls.empty());
  platform.CoreReady = true;
  RenderWindowProc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
  // Of the four size messages (no flag, core only, extensions only, both), just the last may reach
  // GL.
  EXPECT_EQ(recorder.Count("glViewport"), 1u);
}

class MainLoop : public TShellTest {};

TEST_F(MainLoop, HandlesEveryWaitingMessageBeforeTheNextFrame) {
  platform.Post(WM_KEYDOWN, VK_LEFT);
  platform.Post(WM_MOUSEMOVE);
  platform.Post(WM_KEYUP, VK_LEFT);
  // Runs at each swap with the number of swaps so far, so messages posted here wait until the next
  // round of the loop.
  platform.OnSwap = [&](int swaps) {
    if (swaps == 1) {
      platform.Post(WM_KEYDOWN, 'A');
      platform.Post(WM_KEYDOWN, 'B');
    }
    if (swaps == 2) platform.Post(WM_CLOSE);
  };
  EXPECT_EQ(RunMainLoop(nullptr, nullptr, "", SW_SHOW), 0);
  Strings loop = CallsFrom("peek");
  // The close is posted during the second swap, yet that frame's hooks still run. WM_CLOSE and the
  // WM_QUIT it causes are then taken in the same round, so no third frame is drawn.
  EXPECT_EQ(loop, (Strings{
                      "peek WM_KEYDOWN", "peek WM_MOUSEMOVE", "peek WM_KEYUP",
                      "scene Render", "SwapBuffers", "scene KeysHook", "scene FrameHook1", "scene FrameHook2",
                      "peek WM_KEYDOWN", "peek WM_KEYDOWN",
                      "scene Render", "SwapBuffers", "scene KeysHook", "scene FrameHook1", "scene FrameHook2",
                      "peek WM_CLOSE", "PostQuitMessage(0)", "peek WM_QUIT",
                      // released while the context is current, then the window goes
                      "scene Release", "ShowCursor(true)", "MakeCurrent(null)", "DeleteContext(context)", "ReleaseDC",
                      "DestroyWindow", "send WM_DESTROY 0", "DefWindowProc(WM_DESTROY)", "UnregisterClass(OpenGL)",
                  }));
  EXPECT_TRUE(KeyDown[int{'A'}] && KeyDown[int{'B'}]);
  EXPECT_FALSE(KeyDown[VK_LEFT]);
  EXPECT_EQ(FrameCount, 2);
}

// Escape is posted at the second swap and taken before the third frame. That frame is drawn and
// swapped but its hooks are skipped, hence 3 swaps and 2 calls of KeysHook.
TEST_F(MainLoop, EscapeEndsAfterTheFrameIsSwappedWithoutTheHooks) {
  platform.OnSwap = [&](int swaps) {
    if (swaps == 2) platform.Post(WM_KEYDOWN, VK_ESCAPE);
  };
  EXPECT_EQ(RunMainLoop(nullptr, nullptr, "", SW_SHOW), VK_ESCAPE);  // wParam of the last message taken
  EXPECT_EQ(CallsFrom("peek WM_KEYDOWN"),
            (Strings{"peek WM_KEYDOWN", "scene Render", "SwapBuffers", "scene Release", "ShowCursor(true)",
                     "MakeCurrent(null)", "DeleteContext(context)", "ReleaseDC", "DestroyWindow", "send WM_DESTROY 0",
                     "DefWindowProc(WM_DESTROY)", "UnregisterClass(OpenGL)"}));
  EXPECT_EQ(platform.Only("scene KeysHook").size(), 2u);
  EXPECT_EQ(platform.Swaps, 3);
  EXPECT_TRUE(platform.Boxes.empty());
}

// Both messages are taken in one round, so KeyDown[VK_ESCAPE] is false again when the frame is
// drawn. The press itself has to be remembered; looking at the table after the frame would miss
// it.
TEST_F(MainLoop, AnEscapeTapReleasedBeforeTheFrameStillEndsAfterIt) {
  platform.OnSwap = [&](int swaps) {
    if (swaps == 1) {
      platform.Post(WM_KEYDOWN, VK_ESCAPE);
      platform.Post(WM_KEYUP, VK_ESCAPE);
    }
  };
  RunMainLoop(nullptr, nullptr, "", SW_SHOW);
  EXPECT_EQ(CallsFrom("peek WM_KEYDOWN"),
            (Strings{"peek WM_KEYDOWN", "peek WM_KEYUP", "scene Render", "SwapBuffers", "scene Release",
                     "ShowCursor(true)", "MakeCurrent(null)", "DeleteContext(context)", "ReleaseDC", "DestroyWindow",
                     "send WM_DESTROY 0", "DefWindowProc(WM_DESTROY)", "UnregisterClass(OpenGL)"}));
  EXPECT_FALSE(KeyDown[VK_ESCAPE]);
}

TEST_F(MainLoop, OtherKeysDoNotEndTheLoop) {
  platform.OnSwap = [&](int swaps) {
    if (swaps == 1) {
      for (int key : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_SPACE, VK_RETURN, int('Q')}) platform.Post(WM_KEYDOWN, key);
    }
    if (swaps == 3) platform.Post(WM_CLOSE);
  };
  EXPECT_EQ(RunMainLoop(nullptr, nullptr, "", SW_SHOW), 0);
  EXPECT_EQ(platform.Swaps, 3);
  // As many hooks as swaps: neither the keys nor the close cut a frame short.
  EXPECT_EQ(platform.Only("scene FrameHook2").size(), 3u);
}

TEST_F(MainLoop, QuitPostedByAnyoneEndsTheLoopWithItsCode) {
  // Posted during the first swap, the quit is taken before a second frame can be drawn.
  platform.OnSwap = [&](int) { platform.PostQuitMessage(42); };
  EXPECT_EQ(RunMainLoop(nullptr, nullptr, "", SW_SHOW), 42);
  EXPECT_EQ(platform.Swaps, 1);
}

TEST_F(MainLoop, FrameRateTickArrivesBetweenFramesWithTheFramesOfTheLastSecond) {
  platform.OnSwap = [&](int swaps) {
    // The fake clock moves only here, so the swaps fall at 300, 600, 900, 1200 and 1500 ms after
    // the start.
    platform.Now += 300;
    if (swaps == 5) platform.Post(WM_CLOSE);
  };
  RunMainLoop(nullptr, nullptr, "", SW_SHOW);
  // Due at 1000 ms: taken after the fourth frame (1200 ms), before the fifth.
  Strings seen = platform.Only("peek WM_TIMER");
  EXPECT_EQ(seen.size(), 1u);
  // The rate uses the timer's nominal 1000 ms, not the 1200 ms that really passed: 4 * 1000 / 1000
  // is 4, where 1200 would give 3.
  EXPECT_EQ(platform.Only("SetWindowText"), (Strings{"SetWindowText(Ketrel2 Demo   [4 FPS])"}));
  EXPECT_EQ(platform.Caption, "Ketrel2 Demo   [4 FPS]");
  // The tick set the count back to 0, and only the fifth frame came after it.
  EXPECT_EQ(FrameCount, 1);
}

// A window that fails to open must end the run before the first look at the message queue, with
// result 0 and no scene call, not even a release.
TEST_F(MainLoop, FailedOpenEndsAtOnceWithoutFramesOrScene) {
  platform.Fail.insert("CreateContext");
  EXPECT_EQ(RunMainLoop(nullptr, nullptr, "", SW_SHOW), 0);
  EXPECT_EQ(platform.Swaps, 0);
  EXPECT_TRUE(platform.Only("scene").empty());
  EXPECT_TRUE(platform.Only("peek").empty());
}
