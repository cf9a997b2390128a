// A y-up model in the viewer: the camera frames the box turned so that the
// model's y is up, and the light starts above the model along its y; a
// z-up scene is unchanged by the option.
#include <gtest/gtest.h>

#include <cmath>

#include "ketrel2/model/model.h"
#include "support/model_builder.h"
#include "apps/viewer/viewer_scene.h"

using namespace ketrel2;

namespace {

TEST(ViewerUpAxis, AYUpModelIsFramedAndLitAlongItsY) {
  TAll3dsMesh model;
  AddBox(model, {0, 0, 0}, {1, 10, 2});  // tall along y
  model.CalcBounds();

  TViewerScene zUp(model, TDrawPath::Triangles);
  TViewerScene yUp(model, TDrawPath::Triangles, TUpAxis::Y);
  // The centre in the camera's z-up space: (x, -z, y) of the box's centre.
  EXPECT_FLOAT_EQ(zUp.Camera.Centre().y, 5.0f);
  EXPECT_FLOAT_EQ(zUp.Camera.Centre().z, 1.0f);
  EXPECT_FLOAT_EQ(yUp.Camera.Centre().x, 0.5f);
  EXPECT_FLOAT_EQ(yUp.Camera.Centre().y, -1.0f);
  EXPECT_FLOAT_EQ(yUp.Camera.Centre().z, 5.0f);
  EXPECT_DOUBLE_EQ(yUp.Camera.Radius(), zUp.Camera.Radius());

  // The light above the box: along z for the z-up scene, along y (the
  // model's coordinates) for the y-up one, two radii from the centre.
  const TVector3 zLight = zUp.LightPosition(), yLight = yUp.LightPosition();
  EXPECT_GT(zLight.z, 2.0f);
  EXPECT_GT(yLight.y, 10.0f);
  const double r = yUp.Camera.Radius();
  const double dx = yLight.x - 0.5, dy = yLight.y - 5.0, dz = yLight.z - 1.0;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 2 * r, 1e-4 * r);

  // A light placed by hand is given and read back in model coordinates.
  yUp.PlaceLight({3, 4, 5});
  EXPECT_FLOAT_EQ(yUp.LightPosition().x, 3.0f);
  EXPECT_FLOAT_EQ(yUp.LightPosition().y, 4.0f);
  EXPECT_FLOAT_EQ(yUp.LightPosition().z, 5.0f);
}

}  // namespace
