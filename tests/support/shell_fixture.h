// A fixture for the shell's tests: a fake platform, a GL recorder, the scene
// entry points replaced by ones that note their calls in the platform's call
// list ("scene Render"), and the shell's globals back at their start values.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/fake_platform.h"
#include "tests/support/gl_recorder.h"

namespace ketrel2 {

class TShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The platform's calls from the first one that starts with `prefix` on.
  std::vector<std::string> CallsFrom(const std::string& prefix) const;

  TFakePlatform platform;
  TGlRecorder recorder;
};

// When set, the scene's Setup raises this message.
extern const char* SceneSetupError;

}  // namespace ketrel2
