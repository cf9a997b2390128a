// A model taken to other units: every drawn position, at rest and at every
// sampled time, becomes the factor times what it was; boxes follow, and
// coordinates that leave the float range are counted.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/model/skinned_positions.h"
#include "ketrel2/model/unit_scale.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

void ExpectScaled(const TVector3& got, const TVector3& before, double factor, const std::string& where) {
  const auto near = [&](float g, float b) {
    return std::fabs(g - static_cast<float>(b * factor)) <= 1e-5f * std::max(1.0f, std::fabs(g));
  };
  EXPECT_TRUE(near(got.x, before.x) && near(got.y, before.y) && near(got.z, before.z))
      << where << ": (" << got.x << ", " << got.y << ", " << got.z << ") for " << factor << " x (" << before.x << ", "
      << before.y << ", " << before.z << ")";
}

// Needs a model with at least one skeleton. The sampler is built anew on each call, so a call
// after ScaleModel poses the bones from the scaled model. The result is indexed by mesh, then by
// vertex.
std::vector<TMeshPositions> DrawnAt(const TAll3dsMesh& model, double frame) {
  TPoseSampler sampler(*model.Skeletons[0]);
  return SkinnedPositions(model, sampler.Sample(frame));
}

TEST(UnitScale, TheFilesOwnUnitsAreTenTimesTheLoaded3dsModelAndTheOthersAsLoaded) {
  for (const char* name : {"scene.3ds", "SCENE.3DS", "a/b.3Ds"}) EXPECT_EQ(FileUnitsFactor(name), 10.0) << name;
  // Just the last extension counts, so "scene.3ds.txt" is a text file, and "3ds" without a dot has
  // no extension.
  for (const char* name : {"scene.txt", "scene.bin", "walk.bvh", "scene.3ds.txt", "3ds"})
    EXPECT_EQ(FileUnitsFactor(name), 1.0) << name;
}

TEST(UnitScale, BoundVerticesBonesAndKeysScaleTogetherSoEveryPoseIsTheSameShapeLarger) {
  for (double factor : {10.0, 0.001, 2.5}) {
    TAll3dsMesh model;
    model.LoadFromFile(std::string(KETREL_FIXTURES) + "/text/skinned.txt");
    ASSERT_EQ(model.NumSkeletons, 1);
    // 4.5 lies between whole frames, so poses between them are compared too.
    const std::vector<double> frames = {0, 3, 4.5, 9};
    std::vector<std::vector<TMeshPositions>> before;
    // ScaleModel changes the model in place, so the poses and the box have to be taken before it
    // runs.
    for (double frame : frames) before.push_back(DrawnAt(model, frame));
    const TVector3 low = model.BoundsMin, high = model.BoundsMax;

    EXPECT_EQ(ScaleModel(model, factor), 0);
    for (size_t f = 0; f < frames.size(); ++f) {
      const std::vector<TMeshPositions> after = DrawnAt(model, frames[f]);
      ASSERT_EQ(after.size(), before[f].size());
      for (size_t m = 0; m < after.size(); ++m)
        for (size_t v = 0; v < after[m].size(); ++v)
          ExpectScaled(after[m][v], before[f][m][v], factor,
                       "frame " + std::to_string(frames[f]) + " mesh " + std::to_string(m) + " vertex " +
                           std::to_string(v));
    }
    // The boxes, made at load in model space, grow with the model.
    ExpectScaled(model.BoundsMin, low, factor, "BoundsMin");
    ExpectScaled(model.BoundsMax, high, factor, "BoundsMax");
  }
}

TEST(UnitScale, CoordinatesTakenBeyondTheFloatRangeAreCounted) {
  TAll3dsMesh model;
  T3dsMesh* mesh = model.CreateMesh();
  model.Meshes.push_back(mesh);
  model.DrawOrder.push_back(0);
  model.NumMeshes = 1;
  const float big = 1e37f;
  const float inf = std::numeric_limits<float>::infinity();
  // Times 100, 1e37 becomes 1e39, beyond the largest float of about 3.4e38. That happens in x and
  // z of the first vertex, and the count is of coordinates, not vertices, hence 2.
  mesh->Vertices = {{big, 1, -big}, {inf, 0, 2}, {0, 0, 0}};
  mesh->NumVertices = 3;
  EXPECT_EQ(ScaleModel(model, 100.0), 2);  // the infinity was one already
  EXPECT_EQ(mesh->Vertices[0].y, 100.0f);
  EXPECT_EQ(mesh->Vertices[1].z, 200.0f);
  EXPECT_TRUE(std::isinf(mesh->Vertices[0].x) && std::isinf(mesh->Vertices[0].z));
  // The three infinities now in the mesh were there before this call, so none is counted again.
  EXPECT_EQ(ScaleModel(model, 1.0), 0);
}

}  // namespace
