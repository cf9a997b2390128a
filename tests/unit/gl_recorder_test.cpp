// The recording stand-in prints each call with its arguments, so call
// sequences can be compared as text.
#include <gtest/gtest.h>

#include "support/gl_recorder.h"

using namespace ketrel2;

// Both the entry point and the spelling of each argument are under test, so a change in how the
// recorder prints a value breaks this text and that of other tests comparing Calls.
TEST(GlRecorder, PrintsCallsWithNamedConstantsAndShortestFloats) {
  TGlRecorder recorder;
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  gl.Begin(GL_TRIANGLES);
  gl.Vertex3f(1.0f, 0.1f, -2.5f);
  gl.End();
  gl.BlendFunc(GL_SRC_ALPHA, GL_ZERO);
  // GL_COMBINE goes in as a float and must still come out by name, so the recorder has to map the
  // float back to the constant.
  gl.TexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(GL_COMBINE));
  const GLfloat diffuse[4] = {0.8f, 0.4f, 0.2f, 0.5f};
  gl.Materialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  // GL_SHININESS has one value where GL_DIFFUSE has four. The recorder must choose the count by
  // the parameter name, since reading four here would run past this single float.
  const GLfloat shininess = 1.0f;
  gl.Materialfv(GL_FRONT, GL_SHININESS, &shininess);
  gl.DepthMask(GL_FALSE);
  gl.StencilFunc(GL_ALWAYS, 0, 0xFF);
  glu.Perspective(45.0, 800.0 / 600.0, 1.0, 100.0);
  GLuint name = 0;
  // GenTextures prints only the count because the array is output. That the recorder wrote 1 into
  // name shows in the [1] of the deletion.
  gl.GenTextures(1, &name);
  gl.DeleteTextures(1, &name);
  EXPECT_EQ(recorder.Calls, (std::vector<std::string>{
                                "glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)",
                                "glBegin(GL_TRIANGLES)",
                                "glVertex3f(1, 0.1, -2.5)",
                                "glEnd()",
                                "glBlendFunc(GL_SRC_ALPHA, GL_ZERO)",
                                "glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE)",
                                "glMaterialfv(GL_FRONT, GL_DIFFUSE, [0.8, 0.4, 0.2, 0.5])",
                                "glMaterialfv(GL_FRONT, GL_SHININESS, [1])",
                                "glDepthMask(GL_FALSE)",
                                "glStencilFunc(GL_ALWAYS, 0, 255)",
                                "gluPerspective(45, 1.3333333333333333, 1, 100)",
                                "glGenTextures(1)",
                                "glDeleteTextures(1, [1])",
                            }));
  EXPECT_EQ(recorder.Count("glBegin"), 1u);
  EXPECT_EQ(recorder.Only({"glBegin", "glEnd"}), (std::vector<std::string>{"glBegin(GL_TRIANGLES)", "glEnd()"}));
}

TEST(GlRecorder, RestoresThePreviousTablesWhenItEnds) {
  auto before = gl.Begin;
  {
    TGlRecorder recorder;
    EXPECT_NE(gl.Begin, before);
    {
      TGlRecorder inner;
      gl.End();
      EXPECT_EQ(inner.Calls.size(), 1u);
      EXPECT_TRUE(recorder.Calls.empty());
    }
    // With inner gone its predecessor's table is back. The size is 1, not 2, because the earlier
    // End went to inner alone.
    gl.End();
    EXPECT_EQ(recorder.Calls.size(), 1u);
  }
  EXPECT_EQ(gl.Begin, before);
}
