// Opening and closing the render window, step by step, against the fake
// platform: the order of the steps and of the messages they send, what is
// asked for, and what each injected failure shows and releases.
#include <gtest/gtest.h>

#include "apps/demo/glwin.h"
#include "apps/demo/glwinvar.h"
#include "ketrel2/render/gl.h"
#include "support/shell_fixture.h"

using namespace ketrel2;

using Strings = std::vector<std::string>;

// Each test opens the window through OpenRenderWindow or RunMainLoop and then reads two logs:
// platform.Calls for windowing calls, messages and boxes, recorder.Calls for GL calls. A step
// fails when its name is put in platform.Fail, and the settings FullScreen and ShowMouseCursor are
// read during opening, so both must be set beforehand. Closing must undo just what opening
// achieved, which the tests follow through the three global handles and the cursor count.
class RenderWindow : public TShellTest {};

TEST_F(RenderWindow, OpensInTheOrderOfItsStepsAndFitsTheRequestedSize) {
  ASSERT_TRUE(OpenRenderWindow(800, 600, false, 32));
  // The whole log is compared, so an extra, missing or swapped call fails the test, not just a
  // wrong argument. The window stays unshown until the context is current and the entry points are
  // resolved, and the scene is set up last.
  EXPECT_EQ(platform.Calls, (Strings{
                                "LoadGlLibraries(" + std::string(kGlLibraryName) + ", " + kGluLibraryName + ")",
                                "GetModuleHandle",
                                "LoadArrowCursor",
                                "RegisterClass(OpenGL, 0x23, arrow)",
                                "ShowCursor(false)",
                                "CreateWindowEx(0x40100, OpenGL, Ketrel2 Demo, 0x6cf0000, 0, 0, 800, 600)",
                                "send WM_CREATE 0",
                                "send WM_SIZE 0 800 600",
                                "GetDC",
                                "ChoosePixelFormat",
                                "SetPixelFormat(7)",
                                "CreateContext",
                                "MakeCurrent(context)",
                                "ResolveCoreEntryPoints",
                                "ResolveExtensionEntryPoints",
                                "SetTimer(1, 1000)",
                                "ShowWindow(5)",
                                "send WM_SHOWWINDOW 1",
                                "DefWindowProc(WM_SHOWWINDOW)",
                                "SetForegroundWindow",
                                "SetFocus",
                                "scene Setup",
                            }));
  // The size sent during creation came before the entry points: the only GL
  // calls are those of step 12, with the requested size.
  EXPECT_EQ(recorder.Calls, (Strings{
                                "glViewport(0, 0, 800, 600)",
                                "glMatrixMode(GL_PROJECTION)",
                                "glLoadIdentity()",
                                "gluPerspective(45, 1.3333333333333333, 1, 100)",
                                "glMatrixMode(GL_MODELVIEW)",
                                "glLoadIdentity()",
                            }));
  // ShowCursor moves a counter rather than setting a flag: one hiding call takes it from 0 to -1,
  // so closing has to make one showing call to balance it.
  EXPECT_EQ(platform.CursorCount, -1);  // hidden over the window by default
  EXPECT_TRUE(platform.Boxes.empty());
  EXPECT_NE(RenderWindowHandle, nullptr);
  EXPECT_NE(RenderDeviceContext, nullptr);
  EXPECT_NE(RenderingContext, nullptr);
}

TEST_F(RenderWindow, AsksForADoubleBufferedRgbaFormatWithDepthAndStencil) {
  ASSERT_TRUE(OpenRenderWindow(800, 600, false, 32));
  const PIXELFORMATDESCRIPTOR& format = platform.PixelFormat;
  // Windows expects the descriptor to state its own size in bytes.
  EXPECT_EQ(format.nSize, 40);
  EXPECT_EQ(format.nVersion, 1);
  EXPECT_EQ(format.dwFlags, 0x25u);
  EXPECT_EQ(format.iPixelType, PFD_TYPE_RGBA);
  EXPECT_EQ(format.cColorBits, 32);
  EXPECT_EQ(format.cAlphaBits, 0);
  EXPECT_EQ(format.cAccumBits, 0);
  EXPECT_EQ(format.cDepthBits, 24);
  EXPECT_EQ(format.cStencilBits, 8);
  EXPECT_EQ(format.cAuxBuffers, 0);
  EXPECT_EQ(format.iLayerType, PFD_MAIN_PLANE);
}

TEST_F(RenderWindow, ShowsTheCursorWhenTheSettingAsks) {
  ShowMouseCursor = true;
  ASSERT_TRUE(OpenRenderWindow(800, 600, false, 32));
  // Exactly one call is expected: the setting changes the argument, not the number of calls.
  EXPECT_EQ(platform.Only("ShowCursor"), (Strings{"ShowCursor(true)"}));
}

// One row per failing step, with what the tear-down can release by then. Rows follow the order of
// opening, so a later failure leaves more to release.
struct TOpenFailure {
  // Used three times: as the key in platform.Fail, as the printed value and as the test's name
  // suffix. It must therefore be unique and hold only characters GoogleTest accepts in names.
  const char* step;
  // In the order shown, the failing step's own message last. Two entries also mean that no context
  // existed yet, which the test relies on to build its expected calls.
  Strings boxes;
  bool windowDestroyed;
  // False for GetDC as well as CreateWindowEx, because in both cases no device context was
  // obtained.
  bool deviceContextReleased;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TOpenFailure; without it a failing row is printed as raw bytes.
void PrintTo(const TOpenFailure& failure, std::ostream* out) { *out << failure.step; }

// WithParamInterface is added because TShellTest already brings the test base class; TestWithParam
// would bring a second one.
class RenderWindowFailure : public TShellTest, public ::testing::WithParamInterface<TOpenFailure> {};

TEST_P(RenderWindowFailure, TearsDownFirstAndShowsItsMessageLast) {
  const TOpenFailure& failure = GetParam();
  platform.Fail.insert(failure.step);
  EXPECT_FALSE(OpenRenderWindow(800, 600, false, 32));
  EXPECT_EQ(platform.BoxTexts(), failure.boxes);
  for (const auto& box : platform.Boxes) EXPECT_EQ(box.Caption, "Error");
  // The whole tear-down ran, in its order, before the last box.
  Strings teardown = CallsFrom("ShowCursor(true)");
  // Opening hides the cursor under the default setting, so the first ShowCursor(true) marks where
  // the tear-down starts. An empty list means it never ran.
  ASSERT_FALSE(teardown.empty());
  Strings expected = {"ShowCursor(true)", "MakeCurrent(null)"};
  // For GetDC there are two boxes, so DeleteContext(null) and its message are expected, then no
  // ReleaseDC, then the window's destruction. For MakeCurrent there is one box, so the real
  // context is deleted without complaint.
  expected.push_back(failure.boxes.size() == 2 ? "DeleteContext(null)" : "DeleteContext(context)");
  if (failure.boxes.size() == 2) expected.push_back("MessageBox(Error: Release of rendering context failed!)");
  if (failure.deviceContextReleased) expected.push_back("ReleaseDC");
  if (failure.windowDestroyed) {
    expected.push_back("DestroyWindow");
    // DestroyWindow delivers WM_DESTROY before it returns, so the message is logged ahead of the
    // unregistering.
    expected.push_back("send WM_DESTROY 0");
    expected.push_back("DefWindowProc(WM_DESTROY)");
  }
  // Expected in every row, since registration precedes all these steps. It follows the window's
  // destruction because Windows refuses to unregister a class that still has a window.
  expected.push_back("UnregisterClass(OpenGL)");
  expected.push_back("MessageBox(Error: " + failure.boxes.back() + ")");
  EXPECT_EQ(teardown, expected);
  EXPECT_TRUE(platform.Only("scene").empty());
  EXPECT_TRUE(platform.Only("ShowWindow").empty());
  EXPECT_TRUE(recorder.Calls.empty());
  // The handles must be null after a failure, or a later close would release them again.
  EXPECT_EQ(RenderWindowHandle, nullptr);
  EXPECT_EQ(RenderDeviceContext, nullptr);
  EXPECT_EQ(RenderingContext, nullptr);
  // The hiding call's -1 and the tear-down's +1 cancel out.
  EXPECT_EQ(platform.CursorCount, 0);
}

// The context that was never created cannot be deleted: the tear-down says
// so before the failing step's own message.
INSTANTIATE_TEST_SUITE_P(
    EachStep, RenderWindowFailure,
    ::testing::Values(
        TOpenFailure{"CreateWindowEx", {"Release of rendering context failed!", "Unable to create window!"}, false, false},
        TOpenFailure{"GetDC", {"Release of rendering context failed!", "Unable to get a device context!"}, true, false},
        TOpenFailure{"ChoosePixelFormat",
                     {"Release of rendering context failed!", "Unable to find a suitable pixel format"}, true, true},
        TOpenFailure{"SetPixelFormat", {"Release of rendering context failed!", "Unable to set the pixel format"}, true,
                     true},
        TOpenFailure{"CreateContext",
                     {"Release of rendering context failed!", "Unable to create an OpenGL rendering context"}, true, true},
        TOpenFailure{"MakeCurrent", {"Unable to activate OpenGL rendering context"}, true, true},
        TOpenFailure{"ResolveCoreEntryPoints", {"Unable to load the OpenGL entry points"}, true, true}),
    [](const ::testing::TestParamInfo<TOpenFailure>& param) { return std::string(param.param.step); });

// The box names what the entry-point loader found missing.
TEST_F(RenderWindow, MissingEntryPointsAreNamedInTheBox) {
  platform.Fail.insert("ResolveCoreEntryPoints");
  platform.MissingEntryPoints = "gluBuild2DMipmaps is missing from libGLU.so.1";
  EXPECT_FALSE(OpenRenderWindow(800, 600, false, 32));
  // The loader's text is appended after a colon; the table's row for this step expects the bare
  // message.
  EXPECT_EQ(platform.BoxTexts().back(),
            "Unable to load the OpenGL entry points: gluBuild2DMipmaps is missing from libGLU.so.1");
}

TEST_F(RenderWindow, FailedRegistrationShowsOneBoxAndTearsNothingDown) {
  platform.Fail.insert("RegisterClass");
  EXPECT_FALSE(OpenRenderWindow(800, 600, false, 32));
  EXPECT_EQ(platform.BoxTexts(), (Strings{"Failed to register the window class!"}));
  // The box being the last call shows that nothing is released after it.
  EXPECT_EQ(platform.Calls.back(), "MessageBox(Error: Failed to register the window class!)");
  EXPECT_TRUE(platform.Only("CreateWindowEx").empty());
  // Registration comes before the cursor is hidden, so there is no count to restore.
  EXPECT_TRUE(platform.Only("ShowCursor").empty());
  EXPECT_TRUE(platform.Only("MakeCurrent").empty());
  EXPECT_TRUE(platform.Only("UnregisterClass").empty());
}

TEST_F(RenderWindow, WindowedRunNeverTouchesTheDisplayMode) {
  // Posted before the loop starts, so the close request is already waiting once the window is
  // open.
  platform.Post(WM_CLOSE);
  RunMainLoop(nullptr, nullptr, "", SW_SHOW);
  EXPECT_FALSE(platform.Only("UnregisterClass").empty());  // it did open and close
  EXPECT_TRUE(platform.Only("ChangeDisplaySettings").empty());
}

TEST_F(RenderWindow, FullScreenSwitchesModeWithPopupStylesAndRestoresItOnClose) {
  FullScreen = true;
  platform.Post(WM_CLOSE);
  RunMainLoop(nullptr, nullptr, "", SW_SHOW);
  EXPECT_EQ(platform.Only("ChangeDisplaySettings"),
            (Strings{"ChangeDisplaySettings(800x600x32, 0x4)", "ChangeDisplaySettings(null, 0x0)"}));
  EXPECT_EQ(platform.DisplayMode.dmSize, 156);
  // Windows reads only the mode members flagged here, so width, height and colour depth all need
  // their flag.
  EXPECT_EQ(platform.DisplayMode.dmFields, DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL);
  EXPECT_EQ(platform.Only("CreateWindowEx"),
            (Strings{"CreateWindowEx(0x40000, OpenGL, Ketrel2 Demo, 0x86000000, 0, 0, 800, 600)"}));
  EXPECT_EQ(platform.Only("ShowCursor"), (Strings{"ShowCursor(false)", "ShowCursor(true)"}));
}

TEST_F(RenderWindow, FailedFullScreenSwitchOpensWindowedAndStillRestoresOnClose) {
  FullScreen = true;
  ShowMouseCursor = true;
  platform.Fail.insert("ChangeDisplaySettings");
  platform.Post(WM_CLOSE);
  RunMainLoop(nullptr, nullptr, "", SW_SHOW);
  EXPECT_EQ(platform.BoxTexts(), (Strings{"Unable to switch to fullscreen!"}));
  // The same styles as an ordinary windowed opening, not the popup styles of full screen.
  EXPECT_EQ(platform.Only("CreateWindowEx"),
            (Strings{"CreateWindowEx(0x40100, OpenGL, Ketrel2 Demo, 0x6cf0000, 0, 0, 800, 600)"}));
  EXPECT_EQ(platform.Only("ShowCursor"), (Strings{"ShowCursor(true)", "ShowCursor(true)"}));
  // The scene is set up once: the fallback carries on with the same opening.
  EXPECT_EQ(platform.Only("scene Setup").size(), 1u);
  // The setting is still true, so the closing goes back to the desktop mode.
  EXPECT_EQ(platform.Only("ChangeDisplaySettings").back(), "ChangeDisplaySettings(null, 0x0)");
  // Falling back leaves the setting alone, and the restoring call above depends on that.
  EXPECT_TRUE(FullScreen);
}

TEST_F(RenderWindow, ClosingReleasesInOrderAndReportsEveryFailureWithoutStopping) {
  ASSERT_TRUE(OpenRenderWindow(800, 600, false, 32));
  platform.Calls.clear();
  // Assignment replaces the whole set. MakeCurrentNull is a separate key from MakeCurrent, so
  // letting go of the context can fail independently of activating it.
  platform.Fail = {"MakeCurrentNull", "DeleteContext", "ReleaseDC", "DestroyWindow", "UnregisterClass"};
  CloseRenderWindow(false);
  EXPECT_EQ(platform.Calls, (Strings{
                                "ShowCursor(true)",
                                "MakeCurrent(null)",
                                "MessageBox(Error: Release of DC and RC failed!)",
                                "DeleteContext(context)",
                                "MessageBox(Error: Release of rendering context failed!)",
                                "ReleaseDC",
                                "MessageBox(Error: Release of device context failed!)",
                                "DestroyWindow",
                                "MessageBox(Error: Unable to destroy window!)",
                                "UnregisterClass(OpenGL)",
                                "MessageBox(Error: Unable to unregister window class!)",
                            }));
  // Forgotten handles are not released a second time.
  platform.Calls.clear();
  // With no failures injected, the second close shows only the effect of the forgotten handles.
  platform.Fail.clear();
  CloseRenderWindow(false);
  EXPECT_TRUE(platform.Only("ReleaseDC").empty());
  EXPECT_TRUE(platform.Only("DestroyWindow").empty());
  // Unlike the other two releases, deleting the context is attempted even with a null handle. This
  // is why early opening failures show an additional box.
  EXPECT_EQ(platform.Only("DeleteContext"), (Strings{"DeleteContext(null)"}));
}

TEST_F(RenderWindow, ClosingAfterASuccessfulOpenShowsNoBox) {
  ASSERT_TRUE(OpenRenderWindow(800, 600, false, 32));
  CloseRenderWindow(false);
  EXPECT_TRUE(platform.Boxes.empty());
  EXPECT_EQ(platform.Window(), nullptr);
  // Back to 0 from the -1 that opening left.
  EXPECT_EQ(platform.CursorCount, 0);
}
