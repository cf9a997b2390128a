// The GL entry-point loader names what it found missing: a library that
// does not load, or the first entry point a library lacks. The loader keeps
// the libraries it opened for the rest of the process, so this test's
// process opens stand-ins that no other test of it needs.
#include <gtest/gtest.h>

#include <string>

#include "ketrel2/render/gl.h"

using namespace ketrel2;

TEST(GlLoader, NamesTheMissingLibraryOrEntryPoint) {
  // A GLU library that does not exist: the load fails, and so does the core
  // resolution, both naming the library.
  EXPECT_FALSE(LoadGlLibraries("libm.so.6", "libketrel2-no-such-glu.so.1"));
  std::string problem = GlLoaderProblem();
  EXPECT_EQ(problem.rfind("libketrel2-no-such-glu.so.1 cannot be loaded: ", 0), 0u) << problem;
  EXPECT_NE(problem.find("No such file"), std::string::npos) << problem;
  EXPECT_FALSE(ResolveCoreEntryPoints());
  EXPECT_EQ(GlLoaderProblem(), problem);
  EXPECT_FALSE(CoreEntryPointsReady());

  // Both load now, but the "GL" library (libm) holds no GL function: the
  // first one looked for is named with the library.
  EXPECT_TRUE(LoadGlLibraries("libGL.so.1", "libGLU.so.1"));
  EXPECT_EQ(GlLoaderProblem(), "");
  EXPECT_FALSE(ResolveCoreEntryPoints());
  problem = GlLoaderProblem();
  EXPECT_EQ(problem.rfind("gl", 0), 0u) << problem;
  EXPECT_NE(problem.find(" is missing from libm.so.6"), std::string::npos) << problem;
  EXPECT_FALSE(CoreEntryPointsReady());
}
