// The real-context fixture gives a working GL 1.3 context with the demo's
// pixel format, and the loader fills the entry points from the driver.
#include <gtest/gtest.h>

#include <cstring>

#include "support/gl_context.h"

using namespace ketrel2;

TEST(GlContext, HasTheDemoPixelFormatAndDrawsIntoTheBackBuffer) {
  TGlContext context(64, 32);
  ASSERT_TRUE(context.Ok()) << context.Error();
  EXPECT_TRUE(CoreEntryPointsReady());
  EXPECT_TRUE(ExtensionEntryPointsReady());
  GLint bits[4] = {};
  gl.GetIntegerv(GL_RED_BITS, &bits[0]);
  gl.GetIntegerv(GL_DEPTH_BITS, &bits[1]);
  gl.GetIntegerv(GL_STENCIL_BITS, &bits[2]);
  gl.GetIntegerv(GL_ALPHA_BITS, &bits[3]);
  EXPECT_EQ(bits[0], 8);
  EXPECT_EQ(bits[1], 24);
  EXPECT_EQ(bits[2], 8);
  const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  EXPECT_GE(std::atof(version), 1.3);

  gl.ClearColor(1.0f, 0.0f, 0.5f, 0.0f);
  gl.ClearStencil(3);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  std::vector<unsigned char> colour = context.ReadColour();
  ASSERT_EQ(colour.size(), 64u * 32u * 3u);
  EXPECT_EQ(colour[0], 255);
  EXPECT_EQ(colour[1], 0);
  EXPECT_NEAR(colour[2], 128, 1);
  EXPECT_EQ(context.ReadStencil()[5], 3);
}
