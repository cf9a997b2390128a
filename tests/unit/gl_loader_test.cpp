// The GL entry-point loader names what it found missing: a library that
// does not load, or the first entry point a library lacks; and a failed
// resolution leaves the active tables as they were. The loader keeps the
// libraries it opened for the rest of the process, so this test opens
// stand-ins that no other test needs; the other tests of this program then
// meet a loader whose every resolution fails, and must keep their tables.
#include <gtest/gtest.h>

#include <string>

#include "ketrel2/render/gl.h"
#include "support/gl_recorder.h"

using namespace ketrel2;

TEST(GlLoader, NamesTheMissingLibraryOrEntryPointAndKeepsTheTables) {
  TGlRecorder recorder;
  const TGlFunctions before = gl;
  const TGluFunctions beforeGlu = glu;

  // A GLU library that does not exist: the load fails, and so does the core
  // resolution, both naming the library.
  EXPECT_FALSE(LoadGlLibraries("libm.so.6", "libketrel2-no-such-glu.so.1"));
  std::string problem = GlLoaderProblem();
  EXPECT_EQ(problem.rfind("libketrel2-no-such-glu.so.1 cannot be loaded: ", 0), 0u) << problem;
  EXPECT_NE(problem.find("No such file"), std::string::npos) << problem;
  EXPECT_FALSE(ResolveCoreEntryPoints());
  EXPECT_EQ(GlLoaderProblem(), problem);
  EXPECT_FALSE(CoreEntryPointsReady());

  // Both load now, but the "GL" library (libm, kept from the first load)
  // holds no GL function: the first one looked for is named with the
  // library, and libGLU's functions, which were found, are not installed
  // either.
  EXPECT_TRUE(LoadGlLibraries("libGL.so.1", "libGLU.so.1"));
  EXPECT_EQ(GlLoaderProblem(), "");
  EXPECT_FALSE(ResolveCoreEntryPoints());
  problem = GlLoaderProblem();
  EXPECT_EQ(problem.rfind("gl", 0), 0u) << problem;
  EXPECT_NE(problem.find(" is missing from libm.so.6"), std::string::npos) << problem;
  EXPECT_FALSE(CoreEntryPointsReady());

  ASSERT_EQ(gl.Clear, before.Clear);
  EXPECT_EQ(gl.Begin, before.Begin);
  EXPECT_EQ(gl.GetString, before.GetString);
  ASSERT_EQ(glu.Perspective, beforeGlu.Perspective);
  EXPECT_EQ(glu.Build2DMipmaps, beforeGlu.Build2DMipmaps);
  // The recording tables still answer.
  gl.Clear(GL_COLOR_BUFFER_BIT);
  glu.Perspective(45.0, 1.0, 1.0, 10.0);
  EXPECT_EQ(recorder.Calls, (std::vector<std::string>{"glClear(GL_COLOR_BUFFER_BIT)", "gluPerspective(45, 1, 1, 10)"}));
}
