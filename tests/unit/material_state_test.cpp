// The explicit end of material state: after drawing, the entry that the
// last ApplyMaterial left on the attribute stack is popped once, and the
// next application starts from an empty stack.
#include <gtest/gtest.h>

#include "ketrel2/model/model.h"
#include "ketrel2/render/material_state.h"
#include "support/gl_recorder.h"
#include "support/model_builder.h"

using namespace ketrel2;

TEST(EndMaterialState, PopsTheEntryTheLastApplicationLeftExactlyOnce) {
  TAll3dsMesh model;
  T3dsMaterial* material = AddMaterial(model, 1, 0, 0);
  TGlRecorder recorder;
  EndMaterialState();  // nothing applied yet (or an earlier test's entry ended)
  recorder.Clear();
  EndMaterialState();
  EXPECT_EQ(recorder.Count("glPopAttrib"), 0u) << "nothing to end";

  ApplyMaterial(*material);
  ApplyMaterial(*material);
  EXPECT_EQ(recorder.AttribStackDepth, 1);
  recorder.Clear();
  EndMaterialState();
  EXPECT_EQ(recorder.Calls, (std::vector<std::string>{"glPopAttrib()"}));
  EXPECT_EQ(recorder.AttribStackDepth, 0);
  EndMaterialState();
  EXPECT_EQ(recorder.Count("glPopAttrib"), 1u) << "a second end pops nothing";

  // The next application finds the stack empty: it pops nothing of anyone
  // else's and saves one entry again.
  recorder.Clear();
  ApplyMaterial(*material);
  EXPECT_EQ(recorder.Count("glPopAttrib"), 0u);
  EXPECT_EQ(recorder.AttribStackDepth, 1);
  EndMaterialState();
  EXPECT_EQ(recorder.AttribStackDepth, 0);
}
