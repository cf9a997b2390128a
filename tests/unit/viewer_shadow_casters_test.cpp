// The casters of a large model: its meshes are searched side by side and
// their volumes rebuilt side by side, which must give exactly what one mesh
// at a time gives, in the meshes' order; and a scene that starts without
// shadows finds its casters when shadows are turned on.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "ketrel2/model/model.h"
#include "support/gl_recorder.h"
#include "support/model_builder.h"
#include "apps/viewer/closed_surface.h"
#include "apps/viewer/drawn_positions.h"
#include "apps/viewer/shadow_caster.h"
#include "apps/viewer/viewer_scene.h"

using namespace ketrel2;

namespace {

// A sphere sharing its vertices (the poles single), wound outwards; with
// `open`, its last triangle is left out.
T3dsMesh* AddSphere(TAll3dsMesh& model, TVector3 centre, float radius, int rings, int segments, bool open) {
  std::vector<TVector3> vertices{{centre.x, centre.y, centre.z + radius}};
  for (int r = 1; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const double theta = 3.14159265358979 * r / rings, phi = 2 * 3.14159265358979 * s / segments;
      vertices.push_back({static_cast<float>(centre.x + radius * std::sin(theta) * std::cos(phi)),
                          static_cast<float>(centre.y + radius * std::sin(theta) * std::sin(phi)),
                          static_cast<float>(centre.z + radius * std::cos(theta))});
    }
  vertices.push_back({centre.x, centre.y, centre.z - radius});
  const auto bottom = static_cast<uint16_t>(vertices.size() - 1);
  auto at = [&](int r, int s) { return static_cast<uint16_t>(1 + (r - 1) * segments + s % segments); };
  std::vector<TTriangle> triangles;
  for (int s = 0; s < segments; ++s) triangles.push_back({0, at(1, s), at(1, s + 1)});
  for (int r = 1; r + 1 < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      triangles.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
      triangles.push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
    }
  for (int s = 0; s < segments; ++s) triangles.push_back({at(rings - 1, s), bottom, at(rings - 1, s + 1)});
  if (open) triangles.pop_back();
  return AddMesh(model, vertices, triangles);
}

// 72 spheres of 1,800 triangles (130,000 in all: enough for the search to
// take several threads), every third one open, in a row along x.
class LargeModel : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 72; ++i) AddSphere(model, {2.5f * static_cast<float>(i), 0, 1}, 1, 31, 30, i % 3 == 2);
    model.CalcBounds();
  }
  TAll3dsMesh model;
};

}  // namespace

TEST_F(LargeModel, SearchedSideBySideTheCastersAreWhatEachMeshAloneGives) {
  const std::vector<TShadowCaster> casters = FindShadowCasters(model);
  std::vector<TVector3> corners;
  size_t next = 0;
  for (const T3dsMesh* mesh : model.Meshes) {
    DrawnCorners(*mesh, corners);
    const std::optional<TClosedSurface> alone = FindClosedSurface(corners);
    if (!alone) continue;
    ASSERT_LT(next, casters.size());
    const TShadowCaster& caster = casters[next++];
    ASSERT_EQ(caster.Mesh(), mesh) << "the casters keep the meshes' order";
    EXPECT_EQ(caster.Surface().NumVertices, alone->NumVertices);
    EXPECT_EQ(caster.Surface().VertexCorner, alone->VertexCorner);
    EXPECT_EQ(caster.Surface().Triangles, alone->Triangles);
    ASSERT_EQ(caster.Surface().Edges.size(), alone->Edges.size());
    for (size_t e = 0; e < alone->Edges.size(); ++e) {
      EXPECT_EQ(caster.Surface().Edges[e].Corner, alone->Edges[e].Corner);
      EXPECT_EQ(caster.Surface().Edges[e].OtherFace, alone->Edges[e].OtherFace);
    }
  }
  EXPECT_EQ(next, casters.size());
  EXPECT_EQ(casters.size(), 48u) << "the 24 open spheres cast nothing";
}

TEST_F(LargeModel, VolumesRebuiltSideBySideAreWhatEachCasterAloneBuilds) {
  std::vector<TShadowCaster> together = FindShadowCasters(model);
  std::vector<TShadowCaster> alone = together;
  const TVector3 lights[2] = {{40, -30, 25}, {-10, 20, 8}};
  for (const TVector3& light : lights) {
    EXPECT_TRUE(BuildCasters(together, light));
    for (TShadowCaster& caster : alone) caster.Build(light);
    ASSERT_EQ(together.size(), alone.size());
    size_t sides = 0;
    for (size_t i = 0; i < together.size(); ++i) {
      EXPECT_EQ(together[i].Sides(), alone[i].Sides()) << i;
      EXPECT_EQ(together[i].Volume(), alone[i].Volume()) << i;
      EXPECT_EQ(together[i].Centre(), alone[i].Centre()) << i;
      EXPECT_EQ(together[i].Radius(), alone[i].Radius()) << i;
      sides += together[i].Sides().size();
    }
    EXPECT_GT(sides, 0u);
    // The light stays: the silhouettes are kept.
    EXPECT_FALSE(BuildCasters(together, light));
  }
}

TEST(ShadowlessStart, CastersAreFoundWhenShadowsAreTurnedOn) {
  TAll3dsMesh model;
  AddMaterial(model, 0.8f, 0.8f, 0.8f);
  AddFloor(model, -4, -4, 4, 4, 0, 2, 0);
  AddBox(model, {-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1.5f}, 0);
  model.CalcBounds();
  for (TDrawPath path : {TDrawPath::Arrays, TDrawPath::Triangles}) {
    SCOPED_TRACE(path == TDrawPath::Arrays ? "arrays" : "triangles");
    TViewerScene scene(model, path, TUpAxis::Z, false);
    EXPECT_FALSE(scene.Shadows());
    TGlRecorder recorder;
    recorder.Version = "1.4 recording";
    scene.SetUp();
    recorder.Clear();
    scene.Render(800, 600, 0.0);
    EXPECT_EQ(recorder.Count("glStencilOp"), 0u);
    EXPECT_EQ(recorder.Only({"glMaterialfv(GL_FRONT, GL_DIFFUSE"}).size(), 2u) << "drawn once, fully lit";
    EXPECT_TRUE(scene.KeyPressed('S'));
    recorder.Clear();
    scene.Render(800, 600, 0.0);
    EXPECT_GT(recorder.Count("glStencilOp"), 0u);
    EXPECT_EQ(recorder.Only({"glMaterialfv(GL_FRONT, GL_DIFFUSE"}).size(), 4u) << "the two lit passes";
    ASSERT_EQ(scene.Casters().size(), 1u);
    EXPECT_EQ(scene.Casters()[0].Mesh(), model.GetMesh(1));
    // The box's sides are counted (the camera stands outside its volume).
    const size_t sides = scene.Casters()[0].Sides().size();
    ASSERT_GT(sides, 0u);
    if (path == TDrawPath::Arrays) {
      EXPECT_EQ(recorder.Count("glDrawArrays"), 2u);
    } else {
      EXPECT_EQ(recorder.Count("glVertex4f"), 2 * sides);
    }
  }
}
