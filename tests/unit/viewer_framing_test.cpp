// What the viewer frames: the box of the drawn meshes' triangles whose
// corners are all finite (not the model's box, which holds the origin), and
// models far larger or smaller than a float's lighting can take brought to
// a radius of 1.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "apps/viewer/viewer_scene.h"
#include "ketrel2/model/model.h"
#include "support/model_builder.h"

using namespace ketrel2;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ViewerFraming, TheBoxOfTheDrawnTrianglesWithFiniteCornersOnly) {
  TAll3dsMesh model;
  AddMesh(model, {{2, 3, 4}, {5, 3, 4}, {2, 6, 4}, {-100, -100, -100}}, {{0, 1, 2}});  // vertex 3 is unused
  AddMesh(model, {{kNaN, 0, 0}, {50, 50, 50}, {3, 3, 9}, {kInf, 1, 1}}, {{0, 1, 2}, {1, 2, 3}, {1, 2, 2}});
  AddMesh(model, {{-7, -7, -7}, {-7, -6, -7}, {-6, -7, -7}}, {{0, 1, 2}});
  model.NumMeshes = 2;  // the third mesh is not drawn
  model.CalcBounds();
  const TDrawnBox box = DrawnBox(model);
  EXPECT_FALSE(box.Empty);
  EXPECT_EQ(box.NonFinite, 2);
  EXPECT_EQ(box.Min, (TVector3{2, 3, 4}));
  EXPECT_EQ(box.Max, (TVector3{50, 50, 50}));
  EXPECT_EQ(model.BoundsMin.x, 0.0f);  // the model's box holds the origin
}

TEST(ViewerFraming, OnlyModelsBeyondTheRangeAreScaledToARadiusOfOne) {
  struct TCase {
    float Size;
    bool Scaled;
  };
  for (const TCase c : {TCase{1e-30f, true}, TCase{1e-7f, true}, TCase{1e-3f, false}, TCase{1.0f, false},
                        TCase{1e7f, false}, TCase{1e9f, true}, TCase{1e37f, true}}) {
    TAll3dsMesh model;
    AddMesh(model, {{0, 0, 0}, {2 * c.Size, 0, 0}, {0, 2 * c.Size, 0}}, {{0, 1, 2}});
    model.CalcBounds();
    const double factor = BringToViewingSize(model, false);
    const TDrawnBox box = DrawnBox(model);
    const double radius = std::sqrt(2.0) * (double(box.Max.x) - box.Min.x) / 2;
    if (c.Scaled) {
      EXPECT_NEAR(radius, 1.0, 1e-5) << c.Size;
      EXPECT_NEAR(factor * c.Size * std::sqrt(2.0), 1.0, 1e-5) << c.Size;
    } else {
      EXPECT_EQ(factor, 1.0) << c.Size;
      EXPECT_EQ(box.Max.x, 2 * c.Size) << c.Size;
    }
  }
}

}  // namespace
