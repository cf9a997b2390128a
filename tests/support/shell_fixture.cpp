#include "tests/support/shell_fixture.h"

#include <algorithm>

#include "apps/demo/glwin.h"
#include "apps/demo/glwinvar.h"
#include "ketrel2/io/errors.h"

namespace ketrel2 {

const char* SceneSetupError = nullptr;

namespace {

TFakePlatform* gPlatform = nullptr;

void Note(const char* call) {
  // Outside a running test there is no list, and the note is dropped.
  if (gPlatform) gPlatform->Calls.push_back(call);
}

// The shell's settings and state at the values the program starts with.
// Set before each test and again after it, so that a test that changes a
// setting (a timer's identifier, the window size) leaves nothing behind for
// the tests of other fixtures that run after it in the same process.
void ResetShellGlobals() {
  WindowCaption = "Ketrel2 Demo";
  WindowWidth = 800;
  WindowHeight = 600;
  FullScreen = false;
  ColourBits = 32;
  ShowMouseCursor = false;
  FpsTimerId = 1;
  SceneTimerId = 2;
  FpsIntervalMs = 1000;
  std::fill(std::begin(KeyDown), std::end(KeyDown), false);
  FrameCount = 0;
  EscapePressed = false;
  RenderWindowHandle = nullptr;
  RenderDeviceContext = nullptr;
  RenderingContext = nullptr;
  RenderInstance = nullptr;
}

}  // namespace

void TShellTest::SetUp() {
  gPlatform = &platform;
  SceneSetupError = nullptr;
  Scene = TSceneEntryPoints{
      [] {
        Note("scene Setup");
        if (SceneSetupError) throw TException(SceneSetupError);
      },
      [] { Note("scene Render"); },
      [] { Note("scene Release"); },
      [] { Note("scene TimerHook"); },
      [] { Note("scene KeysHook"); },
      [] { Note("scene FrameHook1"); },
      [] { Note("scene FrameHook2"); },
  };
  ResetShellGlobals();
}

void TShellTest::TearDown() {
  Scene = DefaultSceneEntryPoints();
  ResetShellGlobals();
  gPlatform = nullptr;
}

std::vector<std::string> TShellTest::CallsFrom(const std::string& prefix) const {
  // Matches at position 0 only; without a match the result is empty.
  auto first = std::find_if(platform.Calls.begin(), platform.Calls.end(),
                            [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
  return std::vector<std::string>(first, platform.Calls.end());
}

}  // namespace ketrel2
