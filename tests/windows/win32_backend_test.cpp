// The Windows back end of the window system, watched through its table of
// Win32 functions: opening the render window makes the window, pixel format
// and context calls in the order of the shell's steps with the values the
// shell asks for, closing releases them in reverse order, every error box
// is a MessageBoxA whose text also reaches standard error, and the GL
// loader names a DLL or entry point that is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/demo/glwin.h"
#include "apps/demo/glwinvar.h"
#include "ketrel2/render/gl.h"
#include "tests/support/forwarding_platform.h"
#include "tests/support/gl_recorder.h"
#include "window/win32_api.h"

using namespace ketrel2;

namespace {

using Strings = std::vector<std::string>;

// The Win32 entries are plain function pointers with no room for state, so every recorder appends
// its line to this one log. It holds the calls in the order they were made, and the tests compare
// it as text.
Strings gCalls;
// Makes RecordCreateWindowExA return null after logging the attempt. SetUp resets it, so a test
// that sets it does not affect the next one.
bool gFailCreateWindow = false;

// Handles the recording functions hand out; never dereferenced.
template <typename Handle>
Handle Fake(std::uintptr_t value) {
  // Each kind of handle gets its own value, so a later recorder can tell whether it was given the
  // handle an earlier one returned: 0x3000 from CreateWindowExA is what GetDC, ReleaseDC and
  // DestroyWindow look for.
  return reinterpret_cast<Handle>(value);
}

// Lower case without padding, so the expected strings must be written the same way: 16 gives
// "0x10", not "0x00000010".
std::string Hex(unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

// A null name is a normal argument here, and a std::string must not be built from a null pointer,
// hence the spelled-out "null".
HMODULE WINAPI RecordGetModuleHandleA(LPCSTR name) {
  gCalls.push_back(std::string("GetModuleHandleA(") + (name ? name : "null") + ")");
  return Fake<HMODULE>(0x1000);
}
// IDC_ARROW is a small resource number in the shape of a pointer. It is compared by value and must
// not be read as text.
HCURSOR WINAPI RecordLoadCursorA(HINSTANCE instance, LPCSTR name) {
  gCalls.push_back(std::string("LoadCursorA(") + (instance ? "instance" : "null") + ", " +
                   (name == IDC_ARROW ? "IDC_ARROW" : "other") + ")");
  return Fake<HCURSOR>(0x2000);
}
// The cursor and module are checked against what the two recorders above returned, so "arrow,
// module" in the log means both results were passed on. The returned atom only has to be non-zero,
// since zero means failure.
ATOM WINAPI RecordRegisterClassA(const WNDCLASSA* windowClass) {
  gCalls.push_back("RegisterClassA(" + std::string(windowClass->lpszClassName) + ", " + Hex(windowClass->style) + ", " +
                   (windowClass->hCursor == Fake<HCURSOR>(0x2000) ? "arrow" : "no cursor") + ", " +
                   (windowClass->hInstance == Fake<HINSTANCE>(0x1000) ? "module" : "other module") + ")");
  return 0xC001;
}
BOOL WINAPI RecordUnregisterClassA(LPCSTR name, HINSTANCE instance) {
  gCalls.push_back("UnregisterClassA(" + std::string(name) + ", " + (instance == Fake<HINSTANCE>(0x1000) ? "module" : "other") + ")");
  return TRUE;
}
// A null mode is how Win32 is asked to go back to the desktop's default display mode, so the two
// log texts tell a switch from a restore.
LONG WINAPI RecordChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
  gCalls.push_back(mode ? "ChangeDisplaySettingsA(mode, " + Hex(flags) + ")" : "ChangeDisplaySettingsA(null, 0)");
  return DISP_CHANGE_SUCCESSFUL;
}
// Imitates the system's display counter starting at 0: hiding brings it to -1, showing brings it
// back to 0.
int WINAPI RecordShowCursor(BOOL show) {
  gCalls.push_back(show ? "ShowCursor(TRUE)" : "ShowCursor(FALSE)");
  return show ? 0 : -1;
}
// Parent, menu and parameter are logged only as ", extras" when one of them is set, so an expected
// line without that word also demands that all three are null.
HWND WINAPI RecordCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR caption, DWORD style, int x, int y, int width,
                                  int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
  gCalls.push_back("CreateWindowExA(" + Hex(exStyle) + ", " + className + ", " + caption + ", " + Hex(style) + ", " +
                   std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(width) + ", " +
                   std::to_string(height) + (parent || menu || parameter ? ", extras" : "") +
                   (instance == Fake<HINSTANCE>(0x1000) ? ", module" : ", other module") + ")");
  // The call is already in the log at this point, so a failed creation still shows up as an
  // attempt.
  return gFailCreateWindow ? nullptr : Fake<HWND>(0x3000);
}
BOOL WINAPI RecordDestroyWindow(HWND window) {
  gCalls.push_back(window == Fake<HWND>(0x3000) ? "DestroyWindow(window)" : "DestroyWindow(other)");
  return TRUE;
}
BOOL WINAPI RecordShowWindow(HWND, int command) {
  gCalls.push_back("ShowWindow(" + std::to_string(command) + ")");
  return FALSE;
}
BOOL WINAPI RecordSetForegroundWindow(HWND) {
  gCalls.push_back("SetForegroundWindow");
  return TRUE;
}
HWND WINAPI RecordSetFocus(HWND) {
  gCalls.push_back("SetFocus");
  return nullptr;
}
BOOL WINAPI RecordSetWindowTextA(HWND, LPCSTR text) {
  gCalls.push_back("SetWindowTextA(" + std::string(text) + ")");
  return TRUE;
}
HDC WINAPI RecordGetDC(HWND window) {
  gCalls.push_back(window == Fake<HWND>(0x3000) ? "GetDC(window)" : "GetDC(other)");
  return Fake<HDC>(0x4000);
}
int WINAPI RecordReleaseDC(HWND window, HDC deviceContext) {
  gCalls.push_back(std::string("ReleaseDC(") + (window == Fake<HWND>(0x3000) ? "window" : "other") + ", " +
                   (deviceContext == Fake<HDC>(0x4000) ? "dc" : "other") + ")");
  return 1;
}
// The 7 is an arbitrary non-zero index, as zero would mean failure. Seeing "SetPixelFormat(7)"
// later shows that the chosen format was the one set.
int WINAPI RecordChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR* request) {
  gCalls.push_back("ChoosePixelFormat(size " + std::to_string(request->nSize) + ", flags " + Hex(request->dwFlags) +
                   ", colour " + std::to_string(request->cColorBits) + ", depth " +
                   std::to_string(request->cDepthBits) + ", stencil " + std::to_string(request->cStencilBits) + ")");
  return 7;
}
BOOL WINAPI RecordSetPixelFormat(HDC, int format, const PIXELFORMATDESCRIPTOR*) {
  gCalls.push_back("SetPixelFormat(" + std::to_string(format) + ")");
  return TRUE;
}
HGLRC WINAPI RecordWglCreateContext(HDC deviceContext) {
  gCalls.push_back(deviceContext == Fake<HDC>(0x4000) ? "wglCreateContext(dc)" : "wglCreateContext(other)");
  return Fake<HGLRC>(0x5000);
}
// A null context is the request to release the current one, so it is logged apart from an
// unexpected handle, which reads "other".
BOOL WINAPI RecordWglMakeCurrent(HDC deviceContext, HGLRC context) {
  gCalls.push_back(std::string("wglMakeCurrent(") + (deviceContext ? "dc" : "null") + ", " +
                   (context == Fake<HGLRC>(0x5000) ? "context" : context ? "other" : "null") + ")");
  return TRUE;
}
// Fails for a null context, which is what brings up the "Release of rendering context failed!" box
// in the failed window test.
BOOL WINAPI RecordWglDeleteContext(HGLRC context) {
  gCalls.push_back(context == Fake<HGLRC>(0x5000) ? "wglDeleteContext(context)" : "wglDeleteContext(null)");
  return context != nullptr;
}
// A callback would add ", procedure" to the line. Its absence in the expected call means the ticks
// arrive as WM_TIMER messages.
UINT_PTR WINAPI RecordSetTimer(HWND, UINT_PTR id, UINT period, TIMERPROC procedure) {
  gCalls.push_back("SetTimer(" + std::to_string(id) + ", " + std::to_string(period) + (procedure ? ", procedure" : "") + ")");
  return id;
}
// Answers at once, so no real box opens and waits for a click during the run.
int WINAPI RecordMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  gCalls.push_back(std::string("MessageBoxA(") + (owner ? "owner" : "null") + ", " + text + ", " + caption + ", " +
                   Hex(type) + ")");
  return IDOK;
}

// The back end over the recording table; the GL loader is answered here
// (the recorder stands in for the GL entry points), so no GL library is
// touched.
class TRecordedBackEnd : public TForwardingPlatform {
 public:
  // The loader steps go into the same log as the Win32 calls, so their place among the window and
  // context calls is checked too.
  bool LoadGlLibraries(const char* glLibrary, const char* gluLibrary) override {
    gCalls.push_back(std::string("load ") + glLibrary + ", " + gluLibrary);
    return true;
  }
  bool ResolveCoreEntryPoints() override {
    gCalls.push_back("resolve core");
    return true;
  }
  bool ResolveExtensionEntryPoints() override {
    gCalls.push_back("resolve extensions");
    return true;
  }
  // The two readiness queries are not logged, so asking them adds nothing to the expected lists.
  bool CoreEntryPointsReady() override { return true; }
  bool ExtensionEntryPointsReady() override { return true; }
};

class Win32BackEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole table is copied before any entry is replaced. It outlives the test, and TearDown
    // needs the former functions to put back.
    saved_ = Win32Api();
    // Must be a reference: the assignments below have to change the live table, not a copy.
    TWin32Api& api = Win32Api();
    api.GetModuleHandleA = RecordGetModuleHandleA;
    api.LoadCursorA = RecordLoadCursorA;
    api.RegisterClassA = RecordRegisterClassA;
    api.UnregisterClassA = RecordUnregisterClassA;
    api.ChangeDisplaySettingsA = RecordChangeDisplaySettingsA;
    api.ShowCursor = RecordShowCursor;
    api.CreateWindowExA = RecordCreateWindowExA;
    api.DestroyWindow = RecordDestroyWindow;
    api.ShowWindow = RecordShowWindow;
    api.SetForegroundWindow = RecordSetForegroundWindow;
    api.SetFocus = RecordSetFocus;
    api.SetWindowTextA = RecordSetWindowTextA;
    api.GetDC = RecordGetDC;
    api.ReleaseDC = RecordReleaseDC;
    api.ChoosePixelFormat = RecordChoosePixelFormat;
    api.SetPixelFormat = RecordSetPixelFormat;
    api.wglCreateContext = RecordWglCreateContext;
    api.wglMakeCurrent = RecordWglMakeCurrent;
    api.wglDeleteContext = RecordWglDeleteContext;
    api.SetTimer = RecordSetTimer;
    api.MessageBoxA = RecordMessageBoxA;
    gCalls.clear();
    gFailCreateWindow = false;
    scene_ = Scene;
    // Shows in the log when opening reaches the scene set-up, without running a real one. The
    // lambda needs no capture because the log is a global.
    Scene.Setup = [] { gCalls.push_back("scene set-up"); };
    // The expected CreateWindowExA and SetWindowTextA lines contain this caption, so it is fixed
    // here.
    WindowCaption = "Ketrel2 Demo";
  }
  // GoogleTest runs this even after a failed ASSERT in the test body, so the scene and the
  // function table are put back in that case too.
  void TearDown() override {
    Scene = scene_;
    Win32Api() = saved_;
  }

  TRecordedBackEnd platform;
  TGlRecorder recorder;

 private:
  TWin32Api saved_;
  TSceneEntryPoints scene_{};
};

TEST_F(Win32BackEnd, OpensWithThePartsCallsInOrderAndClosesInReverse) {
  ASSERT_TRUE(OpenRenderWindow(800, 600, false, 32));
  // The whole log is compared, so an extra, missing or moved call fails the test. The colour 32
  // comes from the last argument of OpenRenderWindow.
  EXPECT_EQ(gCalls, (Strings{
                        "load OpenGL32.dll, GLU32.dll",
                        "GetModuleHandleA(null)",
                        "LoadCursorA(null, IDC_ARROW)",
                        "RegisterClassA(OpenGL, 0x23, arrow, module)",
                        "ShowCursor(FALSE)",
                        // Windowed styles; 800 x 600 is the outer size.
                        "CreateWindowExA(0x40100, OpenGL, Ketrel2 Demo, 0x6cf0000, 0, 0, 800, 600, module)",
                        "GetDC(window)",
                        "ChoosePixelFormat(size 40, flags 0x25, colour 32, depth 24, stencil 8)",
                        "SetPixelFormat(7)",
                        "wglCreateContext(dc)",
                        "wglMakeCurrent(dc, context)",
                        "resolve core",
                        "resolve extensions",
                        "SetTimer(1, 1000)",
                        "ShowWindow(5)",
                        "SetForegroundWindow",
                        "SetFocus",
                        "scene set-up",
                    }));
  // Drops the opening calls, so that the next comparison sees only what closing does.
  gCalls.clear();
  CloseRenderWindow(false);
  // The order matters to Win32: the context is released before it is deleted, the device context
  // is given back while its window still exists, and a class can be unregistered only once its
  // windows are gone.
  EXPECT_EQ(gCalls, (Strings{
                        "ShowCursor(TRUE)",
                        "wglMakeCurrent(dc, null)",
                        "wglDeleteContext(context)",
                        "ReleaseDC(window, dc)",
                        "DestroyWindow(window)",
                        "UnregisterClassA(OpenGL, module)",
                    }));
  // The shell's handles must be cleared as well, so that nothing goes on using a destroyed window
  // or context.
  EXPECT_EQ(RenderWindowHandle, nullptr);
  EXPECT_EQ(RenderDeviceContext, nullptr);
  EXPECT_EQ(RenderingContext, nullptr);
}

TEST_F(Win32BackEnd, FullScreenSwitchesTheDisplayFirstAndRestoresItFirstOnClose) {
  ASSERT_TRUE(OpenRenderWindow(800, 600, true, 32));
  // Gives a call's index in the log, so order can be checked without listing every call.
  const auto at = [](const std::string& call) {
    return std::find(gCalls.begin(), gCalls.end(), call) - gCalls.begin();
  };
  // Together the two comparisons fix one chain: class registered, display switched, window
  // created. The window styles differ from the windowed ones in the test above.
  EXPECT_LT(at("RegisterClassA(OpenGL, 0x23, arrow, module)"), at("ChangeDisplaySettingsA(mode, 0x4)"));
  EXPECT_LT(at("ChangeDisplaySettingsA(mode, 0x4)"),
            at("CreateWindowExA(0x40000, OpenGL, Ketrel2 Demo, 0x86000000, 0, 0, 800, 600, module)"));
  gCalls.clear();
  CloseRenderWindow(true);
  // Calling front() on an empty vector is undefined, so the test has to stop here if nothing was
  // logged.
  ASSERT_FALSE(gCalls.empty());
  EXPECT_EQ(gCalls.front(), "ChangeDisplaySettingsA(null, 0)");
}

// A failed window: the tear-down runs first (the context that was never
// made fails to be deleted and says so), the step's own box comes last,
// and every box is a MessageBoxA with its text on standard error too.
TEST_F(Win32BackEnd, FailedWindowTearsDownFirstAndEveryBoxIsAMessageBoxAlsoOnStandardError) {
  gFailCreateWindow = true;
  // Capturing has to start before the window is opened, because the boxes are raised inside that
  // call. The text is fetched before any ASSERT can leave the test.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(OpenRenderWindow(800, 600, false, 32));
  const std::string errors = testing::internal::GetCapturedStderr();
  // Opening logs only "ShowCursor(FALSE)", so the first "ShowCursor(TRUE)" marks the start of the
  // tear-down, and the opening calls before it are skipped.
  const auto first = std::find(gCalls.begin(), gCalls.end(), "ShowCursor(TRUE)");
  ASSERT_NE(first, gCalls.end());
  // With no window there is neither a ReleaseDC nor a DestroyWindow line, while the class, already
  // registered, is still unregistered.
  EXPECT_EQ(Strings(first, gCalls.end()), (Strings{
                                              "ShowCursor(TRUE)",
                                              "wglMakeCurrent(null, null)",
                                              "wglDeleteContext(null)",
                                              "MessageBoxA(null, Release of rendering context failed!, Error, 0x10)",
                                              "UnregisterClassA(OpenGL, module)",
                                              "MessageBoxA(null, Unable to create window!, Error, 0x10)",
                                          }));
  EXPECT_EQ(errors,
            "Error: Release of rendering context failed!\n"
            "Error: Unable to create window!\n");
}

TEST_F(Win32BackEnd, FrameRateCaptionGoesThroughSetWindowTextA) {
  ASSERT_TRUE(OpenRenderWindow(800, 600, false, 32));
  gCalls.clear();
  // The timer message is handed straight to the window procedure, so no second has to pass. With a
  // period of 1000 ms, the 57 frames counted are shown as 57 FPS.
  FrameCount = 57;
  RenderWindowProc(RenderWindowHandle, WM_TIMER, FpsTimerId, 0);
  EXPECT_EQ(gCalls, (Strings{"SetWindowTextA(Ketrel2 Demo   [57 FPS])"}));
  CloseRenderWindow(false);
}

}  // namespace

// The loader on Windows: a DLL that cannot be loaded, and an entry point
// that a loaded DLL lacks, are both named.
TEST(Win32GlLoader, NamesTheMissingDllAndTheMissingEntryPoint) {
  // kernel32.dll can be loaded on any Windows, so the failure falls on the second name. This test
  // has no fixture and calls the loader functions directly.
  EXPECT_FALSE(LoadGlLibraries("kernel32.dll", "ketrel2-no-such-glu.dll"));
  std::string problem = GlLoaderProblem();
  EXPECT_EQ(problem.rfind("ketrel2-no-such-glu.dll cannot be loaded: ", 0), 0u) << problem;
  // The reason after the colon must not be empty, but its wording is left open, as system messages
  // vary with the language of Windows.
  EXPECT_GT(problem.size(), std::string("ketrel2-no-such-glu.dll cannot be loaded: ").size()) << problem;
  // After a failed load, resolving must fail too.
  EXPECT_FALSE(ResolveCoreEntryPoints());
  // The GLU library now loads; kernel32 holds no GL function, and the first
  // one looked for is named with its library.
  EXPECT_TRUE(LoadGlLibraries("kernel32.dll", "GLU32.dll"));
  EXPECT_FALSE(ResolveCoreEntryPoints());
  EXPECT_EQ(GlLoaderProblem(), "glClear is missing from kernel32.dll");
}
