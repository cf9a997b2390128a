// The viewer's infinite shadow volumes: their shape (closed, wound outwards,
// caps and silhouette sides, far ends at infinity) and, through the GL
// recorder, the state of the passes that count them (depth-fail for a
// volume that may reach the near plane, depth-pass from the sides alone for
// the others), with wrapping stencil operations where the driver has them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"
#include "support/gl_recorder.h"
#include "support/model_builder.h"
#include "apps/viewer/closed_surface.h"
#include "apps/viewer/drawn_positions.h"
#include "apps/viewer/shadow_caster.h"
#include "apps/viewer/viewer_scene.h"

using namespace ketrel2;

namespace {

using TKey = std::tuple<float, float, float, float>;
TKey Key(const TVector4& v) { return {v.x, v.y, v.z, v.w}; }

// The volume of a unit cube at the origin for a light at `light`.
std::vector<TVector4> CubeVolume(const TVector3& light) {
  TAll3dsMesh model;
  const T3dsMesh* mesh = AddBox(model, {0, 0, 0}, {1, 1, 1});
  std::vector<TShadowCaster> casters = FindShadowCasters(model);
  EXPECT_EQ(casters.size(), 1u);
  if (casters.empty()) return {};
  EXPECT_EQ(casters[0].Mesh(), mesh);
  casters[0].Build(light);
  return casters[0].Volume();
}

// Every directed edge of the triangles (corners compared exactly, points at
// infinity included) met by exactly one edge running the other way: the
// volume is closed and all its faces are wound alike.
bool ClosedAndConsistent(const std::vector<TVector4>& triangles, std::string& why) {
  std::map<std::pair<TKey, TKey>, int> directed;
  for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    for (int k = 0; k < 3; ++k) ++directed[{Key(triangles[t + k]), Key(triangles[t + (k + 1) % 3])}];
  for (const auto& [edge, count] : directed) {
    auto back = directed.find({edge.second, edge.first});
    if (count != 1 || back == directed.end() || back->second != 1) {
      why = "an edge used " + std::to_string(count) + " times one way and " +
            std::to_string(back == directed.end() ? 0 : back->second) + " the other";
      return false;
    }
  }
  return true;
}

int CountAtInfinity(const std::vector<TVector4>& triangles, int pointsAtInfinity) {
  int n = 0;
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    int w0 = 0;
    for (int k = 0; k < 3; ++k) w0 += triangles[t + k].w == 0.0f;
    n += w0 == pointsAtInfinity;
  }
  return n;
}

}  // namespace

TEST(InfiniteVolume, ALightStraightAboveACubeGivesTopCapSidesAndFarCap) {
  const TVector3 light{0.5f, 0.5f, 5.0f};
  const std::vector<TVector4> volume = CubeVolume(light);
  // Near cap: the two top triangles; far cap: the other ten at infinity;
  // sides: two triangles for each of the four edges around the top.
  ASSERT_EQ(volume.size(), 3u * (2 + 10 + 8));
  EXPECT_EQ(CountAtInfinity(volume, 0), 2);
  EXPECT_EQ(CountAtInfinity(volume, 3), 10);
  EXPECT_EQ(CountAtInfinity(volume, 1) + CountAtInfinity(volume, 2), 8);
  std::string why;
  EXPECT_TRUE(ClosedAndConsistent(volume, why)) << why;
  for (const TVector4& v : volume) {
    if (v.w == 1.0f) {
      EXPECT_EQ(v.z, 1.0f) << "finite corners lie on the lit top";
    } else {
      ASSERT_EQ(v.w, 0.0f);
      EXPECT_LT(v.z, 0.0f) << "points at infinity lie along rays away from the light";
    }
  }
}

TEST(InfiniteVolume, FacesPointOutOfTheVolume) {
  // Light above a corner: the top and two sides face it; the silhouette is
  // a hexagon.
  const TVector3 light{3.0f, 3.0f, 3.0f};
  const std::vector<TVector4> volume = CubeVolume(light);
  ASSERT_EQ(volume.size(), 3u * (6 + 6 + 12));
  std::string why;
  EXPECT_TRUE(ClosedAndConsistent(volume, why)) << why;
  // The near cap faces the light (out of the volume, towards where no
  // shadow is); consistency carries that to every face.
  int nearCaps = 0;
  for (size_t t = 0; t + 2 < volume.size(); t += 3) {
    const TVector4 &a = volume[t], &b = volume[t + 1], &c = volume[t + 2];
    if (a.w != 1 || b.w != 1 || c.w != 1) continue;
    ++nearCaps;
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    EXPECT_GT(nx * (light.x - a.x) + ny * (light.y - a.y) + nz * (light.z - a.z), 0.0);
  }
  EXPECT_EQ(nearCaps, 6);
}

TEST(InfiniteVolume, PointsAtInfinityRunFromTheLightThroughTheVertex) {
  const TVector3 light{0.25f, -2.0f, 4.0f};
  for (const TVector4& v : CubeVolume(light)) {
    if (v.w != 0.0f) continue;
    // The direction from the light to one of the cube's corners.
    const float x = v.x + light.x, y = v.y + light.y, z = v.z + light.z;
    EXPECT_TRUE((x == 0 || x == 1) && (y == 0 || y == 1) && (z == 0 || z == 1)) << x << " " << y << " " << z;
  }
}

TEST(InfiniteVolume, ALightInTheTopPlaneCountsAsBehindIt) {
  // The top's plane holds the light: the top does not face it, the +x
  // side does.
  const std::vector<TVector4> volume = CubeVolume({3.0f, 0.5f, 1.0f});
  EXPECT_EQ(CountAtInfinity(volume, 0), 2);
  for (size_t t = 0; t + 2 < volume.size(); t += 3)
    if (volume[t].w == 1 && volume[t + 1].w == 1 && volume[t + 2].w == 1) {
      EXPECT_EQ(volume[t].x, 1.0f);
    }
  std::string why;
  EXPECT_TRUE(ClosedAndConsistent(volume, why)) << why;
}

TEST(InfiniteVolume, FollowsNewCornerPositions) {
  TAll3dsMesh model;
  AddBox(model, {0, 0, 0}, {1, 1, 1});
  std::vector<TShadowCaster> casters = FindShadowCasters(model);
  ASSERT_EQ(casters.size(), 1u);
  std::vector<TVector3> corners;
  DrawnCorners(*model.GetMesh(0), corners);
  for (TVector3& c : corners) c.x += 10;
  casters[0].Build(corners, {10.5f, 0.5f, 5.0f});
  std::string why;
  EXPECT_TRUE(ClosedAndConsistent(casters[0].Volume(), why)) << why;
  for (const TVector4& v : casters[0].Volume())
    if (v.w == 1) {
      EXPECT_GE(v.x, 10.0f);
    }
}

namespace {

// A floor with a box standing on it, both with a flat material; drawn from
// arrays or triangle by triangle (the test's parameter).
class ViewerFrame : public ::testing::TestWithParam<TDrawPath> {
 protected:
  void SetUp() override {
    AddMaterial(model, 0.8f, 0.8f, 0.8f);
    AddFloor(model, -4, -4, 4, 4, 0, 2, 0);
    AddBox(model, {-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1.5f}, 0);
    model.CalcBounds();
  }

  bool Arrays() const { return GetParam() == TDrawPath::Arrays; }

  // How one pass sends `corners` corners of the one caster's volume from
  // corner `first` of the list on (the per-triangle path: one block).
  std::vector<std::string> VolumeCalls(size_t first, size_t corners) const {
    if (!Arrays()) return {"glBegin(GL_TRIANGLES)", "glEnd()"};
    // Buffer 5: the model's arrays took the first four (floor and box, a
    // list buffer and an index buffer each).
    return {"glBindBuffer(GL_ARRAY_BUFFER, 5)",
            "glEnableClientState(GL_VERTEX_ARRAY)",
            "glVertexPointer(4, GL_FLOAT, 0, 0)",
            "glDrawArrays(GL_TRIANGLES, " + std::to_string(first) + ", " + std::to_string(corners) + ")",
            "glDisableClientState(GL_VERTEX_ARRAY)",
            "glBindBuffer(GL_ARRAY_BUFFER, 0)"};
  }

  // The box's volume for the scene's starting light.
  TShadowCaster BoxCaster() const {
    std::vector<TShadowCaster> casters = FindShadowCasters(model);
    casters[0].Build(TViewerScene::StartLightPosition(model.BoundsMin, model.BoundsMax));
    return casters[0];
  }
  size_t VolumeVertices() const { return BoxCaster().Volume().size(); }
  size_t SideVertices() const { return BoxCaster().Volume().size() - BoxCaster().CapCorners(); }

  // One frame from the framing camera, outside the box's volume, or from a
  // camera standing in the box's shadow (the light stands above the box, to
  // the front left: the shadow falls behind it to the right).
  std::vector<std::string> Frame(const std::string& version, const std::string& extensions = "",
                                 bool inShadow = false) {
    TViewerScene scene(model, GetParam());
    TGlRecorder recorder;
    recorder.Version = version;
    recorder.Extensions = extensions;
    scene.SetUp();
    if (inShadow) {
      const TVector3 light = TViewerScene::StartLightPosition(model.BoundsMin, model.BoundsMax);
      // Beyond the box on the ray from the light through its centre, low
      // above the floor, looking back at the box.
      const TVector3 centre{0, 0, 1};
      const float t = (0.3f - light.z) / (centre.z - light.z);
      const TVector3 eye{light.x + t * (centre.x - light.x), light.y + t * (centre.y - light.y), 0.3f};
      scene.Camera.LookAt(eye, centre);
    }
    recorder.Clear();
    scene.Render(800, 600, 0.0);
    return recorder.Calls;
  }

  TAll3dsMesh model;
};

class ViewerFrameDefault : public ::testing::Test {
 protected:
  void SetUp() override {
    AddMaterial(model, 0.8f, 0.8f, 0.8f);
    AddFloor(model, -4, -4, 4, 4, 0, 2, 0);
    AddBox(model, {-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1.5f}, 0);
    model.CalcBounds();
  }
  TAll3dsMesh model;
};

// The calls between the two colour-mask changes of the stencil passes that
// set state (not the vertices).
std::vector<std::string> CountingState(const std::vector<std::string>& calls) {
  std::vector<std::string> state;
  bool inside = false;
  for (const std::string& call : calls) {
    if (call == "glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE)") inside = true;
    if (!inside) continue;
    // Vertices, and the scissor rectangles (tested on their own).
    if (call.rfind("glVertex4f", 0) == 0 || call.rfind("glScissor(", 0) == 0) continue;
    state.push_back(call);
    if (call == "glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)") break;
  }
  return state;
}

}  // namespace

// The counting state, with the draws of each of the four passes: additions
// (depth-fail back faces, depth-pass front faces), then subtractions.
std::vector<std::string> CountingPasses(const std::string& increment, const std::string& decrement,
                                        const std::vector<std::string>& failDraws,
                                        const std::vector<std::string>& passDraws) {
  std::vector<std::string> expected = {
      "glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE)",
      "glDepthMask(GL_FALSE)",
      "glDepthFunc(GL_LESS)",
      "glEnable(GL_STENCIL_TEST)",
      "glStencilFunc(GL_ALWAYS, 0, 4294967295)",
      "glEnable(GL_CULL_FACE)",
      "glEnable(GL_SCISSOR_TEST)",
  };
  auto pass = [&](const char* cull, const std::string& op, const std::vector<std::string>& draws) {
    expected.push_back(std::string("glCullFace(") + cull + ")");
    expected.push_back(op);
    expected.insert(expected.end(), draws.begin(), draws.end());
  };
  pass("GL_FRONT", "glStencilOp(GL_KEEP, " + increment + ", GL_KEEP)", failDraws);
  pass("GL_BACK", "glStencilOp(GL_KEEP, GL_KEEP, " + increment + ")", passDraws);
  pass("GL_FRONT", "glStencilOp(GL_KEEP, GL_KEEP, " + decrement + ")", passDraws);
  pass("GL_BACK", "glStencilOp(GL_KEEP, " + decrement + ", GL_KEEP)", failDraws);
  expected.push_back("glDisable(GL_SCISSOR_TEST)");
  expected.push_back("glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)");
  return expected;
}

// Corners sent as glVertex4f: finite (w = 1) and at infinity (w = 0).
std::pair<size_t, size_t> SentCorners(const std::vector<std::string>& calls) {
  size_t finite = 0, infinite = 0;
  for (const std::string& call : calls) {
    if (call.rfind("glVertex4f(", 0) != 0) continue;
    (call.size() > 4 && call.compare(call.size() - 4, 4, ", 0)") == 0 ? infinite : finite) += 1;
  }
  return {finite, infinite};
}

TEST_P(ViewerFrame, FromOutsideTheVolumeItsSidesAreCountedDepthPass) {
  const std::vector<std::string> calls = Frame("1.4 recording");
  const size_t sides = SideVertices();
  ASSERT_GT(sides, 0u);
  ASSERT_LT(sides, VolumeVertices());
  EXPECT_EQ(CountingState(calls),
            CountingPasses("GL_INCR_WRAP", "GL_DECR_WRAP", {}, VolumeCalls(0, sides)));
  if (Arrays()) return;  // the list's corners: checked by their count above
  // Each side is a quad with two corners at infinity: half the corners sent
  // are finite, and nothing of the caps (all finite or all infinite) is.
  const auto [finite, infinite] = SentCorners(calls);
  EXPECT_EQ(finite + infinite, 2 * sides);
  EXPECT_EQ(finite, infinite);
}

TEST_P(ViewerFrame, FromInsideTheVolumeTheWholeVolumeIsCountedDepthFail) {
  const std::vector<std::string> calls = Frame("1.4 recording", "", true);
  const size_t whole = VolumeVertices();
  EXPECT_EQ(CountingState(calls), CountingPasses("GL_INCR_WRAP", "GL_DECR_WRAP", VolumeCalls(0, whole), {}));
  if (Arrays()) return;
  // The light lies above the box: both passes draw the closed volume, caps
  // included (more than the sides), some corners at infinity.
  const auto [finite, infinite] = SentCorners(calls);
  EXPECT_EQ(finite + infinite, 2 * whole);
  EXPECT_GT(whole, SideVertices());
  EXPECT_GT(finite, 0u);
  EXPECT_GT(infinite, 0u);
}

TEST_P(ViewerFrame, WithoutWrappingTheAdditionsComeFirstAndSaturate) {
  for (bool inShadow : {false, true}) {
    SCOPED_TRACE(inShadow ? "depth-fail" : "depth-pass");
    const std::vector<std::string> draws =
        inShadow ? VolumeCalls(0, VolumeVertices()) : VolumeCalls(0, SideVertices());
    const std::vector<std::string> none;
    EXPECT_EQ(CountingState(Frame("1.3 recording", "", inShadow)),
              CountingPasses("GL_INCR", "GL_DECR", inShadow ? draws : none, inShadow ? none : draws));
    EXPECT_EQ(CountingState(Frame("1.3 recording", "GL_ARB_multitexture GL_EXT_stencil_wrap", inShadow)),
              CountingPasses("GL_INCR_WRAP", "GL_DECR_WRAP", inShadow ? draws : none, inShadow ? none : draws));
  }
}

// The window rectangles the volumes are drawn in: for a model that stays
// where it was loaded, the part of the picture where the box's volume can
// meet the model (inside the 800 x 600 viewport, smaller than it: the
// volume's reach ends at the model's box); for a model whose vertices may
// move with bones, the whole viewport.
TEST_P(ViewerFrame, VolumesAreDrawnInsideTheirWindowRectangle) {
  auto scissors = [](const std::vector<std::string>& calls) {
    std::vector<std::array<int, 4>> rects;
    for (const std::string& call : calls) {
      std::array<int, 4> r{};
      if (std::sscanf(call.c_str(), "glScissor(%d, %d, %d, %d)", &r[0], &r[1], &r[2], &r[3]) == 4) rects.push_back(r);
    }
    return rects;
  };
  const std::vector<std::array<int, 4>> still = scissors(Frame("1.4 recording"));
  ASSERT_EQ(still.size(), 2u) << "one rectangle before each of the two depth-pass draws";
  EXPECT_EQ(still[0], still[1]);
  const std::array<int, 4> r = still[0];
  EXPECT_GE(r[0], 0);
  EXPECT_GE(r[1], 0);
  EXPECT_GT(r[2], 0);
  EXPECT_GT(r[3], 0);
  EXPECT_LE(r[0] + r[2], 800);
  EXPECT_LE(r[1] + r[3], 600);
  EXPECT_LT(static_cast<long>(r[2]) * r[3], 800L * 600L);

  // A floor vertex bound to a bone: no box holds the model any more.
  model.Meshes[0]->VertexBones.assign(model.Meshes[0]->Vertices.size(), -1);
  model.Meshes[0]->VertexBones[0] = 0;
  const std::vector<std::array<int, 4>> moving = scissors(Frame("1.4 recording"));
  ASSERT_EQ(moving.size(), 2u);
  for (const std::array<int, 4>& whole : moving) EXPECT_EQ(whole, (std::array<int, 4>{0, 0, 800, 600}));
}

TEST_P(ViewerFrame, TheMaterialsEntryIsOffTheStackBeforeTheSceneSetsItsOwnState) {
  const std::vector<std::string> calls = Frame("1.4 recording");
  // Two lit passes, each applying the floor's and the box's material and
  // then ending the material state: every push is popped before the next
  // scene state, and no material pops an entry it did not push.
  int depth = 0;
  int draws = 0;
  for (const std::string& call : calls) {
    if (call == "glPushAttrib(GL_TEXTURE_BIT)") ++depth;
    if (call == "glPopAttrib()") {
      --depth;
      ASSERT_GE(depth, 0);
    }
    if (call == "glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE)" ||
        call == "glStencilFunc(GL_EQUAL, 0, 4294967295)") {
      EXPECT_EQ(depth, 0) << "before " << call;
    }
    if (call.rfind("glMaterialfv(GL_FRONT, GL_AMBIENT", 0) == 0) ++draws;
  }
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(draws, 4) << "two materials applied in each of the two lit passes";
}

TEST_P(ViewerFrame, TheAddedPassLightsOnlyWhereTheCountIsZero) {
  const std::vector<std::string> calls = Frame("1.4 recording");
  auto at = [&](const std::string& call) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i] == call) return static_cast<int>(i);
    return -1;
  };
  const int lit = at("glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)");
  const int equal = at("glStencilFunc(GL_EQUAL, 0, 4294967295)");
  const int add = at("glBlendFunc(GL_ONE, GL_ONE)");
  const int off = at("glDisable(GL_STENCIL_TEST)");
  ASSERT_GE(lit, 0);
  EXPECT_LT(lit, equal);
  EXPECT_LT(equal, add);
  EXPECT_LT(add, off);
  int materials = 0;
  for (int i = add; i < off; ++i) materials += calls[static_cast<size_t>(i)].rfind("glMaterialfv(GL_FRONT, GL_DIFFUSE", 0) == 0;
  EXPECT_EQ(materials, 2) << "the model is drawn once more between";
}

TEST_P(ViewerFrame, ShadowsOffOrWireframeDrawTheModelOnceWithoutStencil) {
  for (int mode = 0; mode < 3; ++mode) {
    TViewerScene scene(model, GetParam());
    TGlRecorder recorder;
    scene.SetUp();
    if (mode == 0)
      scene.KeyPressed('S');
    else if (mode == 1)
      scene.KeyPressed('W');
    else
      scene.SetShadows(false);  // --shadows off
    recorder.Clear();
    scene.Render(800, 600, 0.0);
    EXPECT_EQ(recorder.Count("glStencilOp"), 0u);
    EXPECT_EQ(recorder.Count("glVertex4f"), 0u);
    EXPECT_EQ(recorder.Count("glDrawArrays"), 0u);
    EXPECT_EQ(recorder.Only({"glMaterialfv(GL_FRONT, GL_DIFFUSE"}).size(), 2u);
    if (mode == 1) {
      const std::vector<std::string> modes = recorder.Only({"glPolygonMode"});
      ASSERT_EQ(modes.size(), 2u);
      EXPECT_EQ(modes[0], "glPolygonMode(GL_FRONT_AND_BACK, GL_LINE)");
      EXPECT_EQ(modes[1], "glPolygonMode(GL_FRONT_AND_BACK, GL_FILL)");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ViewerFrame, ::testing::Values(TDrawPath::Arrays, TDrawPath::Triangles),
                         [](const ::testing::TestParamInfo<TDrawPath>& p) {
                           return std::string(p.param == TDrawPath::Arrays ? "Arrays" : "Triangles");
                         });

TEST_F(ViewerFrameDefault, TheModelGoesFromArraysUnlessTrianglesAreAsked) {
  // Arrays by default: one draw call per run, no per-triangle blocks in the
  // lit passes; asked for triangles, one block per triangle.
  for (bool arrays : {true, false}) {
    SCOPED_TRACE(arrays ? "arrays" : "triangles");
    std::unique_ptr<TViewerScene> scene =
        arrays ? std::make_unique<TViewerScene>(model) : std::make_unique<TViewerScene>(model, TDrawPath::Triangles);
    EXPECT_EQ(scene->DrawPath(), arrays ? TDrawPath::Arrays : TDrawPath::Triangles);
    TGlRecorder recorder;
    scene->SetUp();
    scene->SetShadows(false);
    recorder.Clear();
    scene->Render(800, 600, 0.0);
    // The floor (8 triangles, one run) and the box (12, one run).
    EXPECT_EQ(recorder.Count("glDrawElements"), arrays ? 2u : 0u);
    EXPECT_EQ(recorder.Count("glBegin"), arrays ? 1u : 21u);  // and the light's point
    scene.reset();
  }
}

TEST_F(ViewerFrameDefault, TheArrayPathSendsTheVolumesOnlyWhenTheLightMoved) {
  TViewerScene scene(model);
  TGlRecorder recorder;
  scene.SetUp();
  auto frame = [&] {
    recorder.Clear();
    scene.Render(800, 600, 0.0);
    return recorder.Only({"glBufferData"});
  };
  // The camera stands outside the volume: its sides alone are counted.
  std::vector<TShadowCaster> casters = FindShadowCasters(model);
  casters[0].Build(TViewerScene::StartLightPosition(model.BoundsMin, model.BoundsMax));
  const size_t sides = casters[0].Volume().size() - casters[0].CapCorners();
  const std::string upload = "glBufferData(GL_ARRAY_BUFFER, " + std::to_string(sides * 16) + ", GL_DYNAMIC_DRAW)";
  // The first frame uploads the model's arrays and the volume.
  EXPECT_EQ(frame().back(), upload);
  EXPECT_EQ(frame(), std::vector<std::string>{});
  scene.PlaceLight({3, -2, 6});
  const std::vector<std::string> moved = frame();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].rfind("glBufferData(GL_ARRAY_BUFFER, ", 0), 0u);
  EXPECT_EQ(recorder.Count("glDrawArrays"), 2u);

  // Without buffer objects the same list is drawn from client memory.
  gl.GenBuffers = nullptr;
  gl.BindBuffer = nullptr;
  gl.BufferData = nullptr;
  gl.BufferSubData = nullptr;
  gl.DeleteBuffers = nullptr;
  TViewerScene client(model);
  client.SetUp();
  recorder.Clear();
  client.Render(800, 600, 0.0);
  EXPECT_EQ(recorder.Only({"glVertexPointer(4"}),
            (std::vector<std::string>{"glVertexPointer(4, GL_FLOAT, 0, client)", "glVertexPointer(4, GL_FLOAT, 0, client)"}));
}

TEST_F(ViewerFrameDefault, ACasterRebuildsItsVolumeWhenTheLightMovesOrItsMeshIsBoneBound) {
  std::vector<TShadowCaster> casters = FindShadowCasters(model);
  ASSERT_EQ(casters.size(), 1u);
  TShadowCaster& box = casters[0];
  EXPECT_TRUE(box.Build({0, 0, 5}));
  const std::vector<TVector4> first = box.Volume();
  EXPECT_FALSE(box.Build({0, 0, 5}));
  EXPECT_EQ(box.Volume(), first);
  EXPECT_TRUE(box.Build({2, 0, 5}));
  EXPECT_NE(box.Volume(), first);
  // Corners given by the caller: the next build from the drawn corners
  // starts afresh, also for the same light.
  std::vector<TVector3> corners;
  DrawnCorners(*box.Mesh(), corners);
  for (TVector3& c : corners) c.z += 1;
  box.Build(corners, {2, 0, 5});
  EXPECT_TRUE(box.Build({2, 0, 5}));

  // A bone-bound box follows its bone: every build is a new one.
  TMatrix44 lift = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  T3dsBone* bone = AddOneBoneSkeleton(model, lift);
  model.Meshes[1]->VertexBones.assign(model.Meshes[1]->VertexBones.size(), 0);
  std::vector<TShadowCaster> bound = FindShadowCasters(model);
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_TRUE(bound[0].Build({0, 0, 5}));
  const std::vector<TVector4> rest = bound[0].Volume();
  bone->Matrix->SetTranslationPart(0, 0, 0.25f);
  EXPECT_TRUE(bound[0].Build({0, 0, 5}));
  EXPECT_NE(bound[0].Volume(), rest);
}

TEST(ViewerFrameOpen, AModelWithoutAClosedMeshIsDrawnOnceFullyLit) {
  TAll3dsMesh model;
  AddMaterial(model, 0.8f, 0.8f, 0.8f);
  AddFloor(model, -4, -4, 4, 4, 0, 2, 0);
  model.CalcBounds();
  TViewerScene scene(model);
  EXPECT_TRUE(scene.Casters().empty());
  TGlRecorder recorder;
  scene.SetUp();
  recorder.Clear();
  scene.Render(640, 480, 0.0);
  EXPECT_EQ(recorder.Count("glStencilOp"), 0u);
  EXPECT_EQ(recorder.Only({"glMaterialfv(GL_FRONT, GL_DIFFUSE"}).size(), 1u);
}

TEST_F(ViewerFrame, ThePointLightStandsAboveTheBoxAndCirclesItWithL) {
  TViewerScene scene(model);
  TGlRecorder recorder;
  scene.SetUp();
  scene.Render(640, 480, 1.0);
  const TVector3 start = scene.LightPosition();
  EXPECT_GT(start.z, model.BoundsMax.z) << "above the box";
  // A point light (w = 1) at that place, in the model's coordinates.
  bool found = false;
  for (const std::string& call : recorder.Only({"glLightfv(GL_LIGHT0, GL_POSITION"}))
    found = found || (call.size() > 5 && call.compare(call.size() - 5, 5, ", 1])") == 0);
  EXPECT_TRUE(found) << "no point light";
  EXPECT_EQ(SceneLightPosition, start) << "bump offsets follow the light";

  scene.Render(640, 480, 3.0);
  EXPECT_EQ(scene.LightPosition(), start) << "still until L";
  scene.KeyPressed('L');
  scene.Render(640, 480, 5.0);  // a quarter of the eight-second turn
  const TVector3 moved = scene.LightPosition();
  const TVector3 c = scene.Camera.Centre();
  auto radius = [&](const TVector3& p) { return std::hypot(p.x - c.x, p.y - c.y); };
  EXPECT_NEAR(radius(moved), radius(start), 1e-4);
  EXPECT_EQ(moved.z, start.z);
  const double turned = std::atan2(moved.y - c.y, moved.x - c.x) - std::atan2(start.y - c.y, start.x - c.x);
  EXPECT_NEAR(std::remainder(turned, 2 * 3.14159265358979), 3.14159265358979 / 2, 1e-3);
  scene.KeyPressed('L');
  scene.Render(640, 480, 9.0);
  EXPECT_EQ(scene.LightPosition(), moved) << "L again stops it where it is";
}

// Which volumes may reach the near plane: the caster, a ball of radius 0.5
// at (0, 0, 1), under a light at (0, 0, 10) (or inside it); the near plane's
// rectangle a square of half side h around a point, in the plane x = const
// (facing along x) or z = const.
TEST(NeedsDepthFail, OnlyARectangleTheCasterStandsBeforeFromTheLightNeedsIt) {
  struct TCase {
    const char* what;
    TVector3 light;
    TVector3 at;
    float h;
    bool facingX;
    bool expected;
  };
  const TCase cases[] = {
      {"beside the shadow", {0, 0, 10}, {5, 0, 1}, 0.2f, true, false},
      // The shadow's cross-section at z = 0: a disc of radius 0.56.
      {"beside the shadow, rectangle wide but short of it", {0, 0, 10}, {1.5f, 0, 0}, 0.8f, false, false},
      {"in the shadow under the caster", {0, 0, 10}, {0, 0, 0.2f}, 0.1f, false, true},
      {"in the shadow, far below", {0, 0, 10}, {0.3f, 0, -20}, 0.1f, false, true},
      {"beside the shadow, its edge reaching in", {0, 0, 10}, {1.0f, 0, 0}, 0.6f, false, true},
      {"between the light and the caster", {0, 0, 10}, {0, 0, 5}, 0.2f, false, false},
      {"above the light", {0, 0, 10}, {0, 0, 12}, 0.5f, false, false},
      {"the light inside the caster", {0, 0, 1.2f}, {5, 0, 1}, 0.2f, true, true},
  };
  for (const TCase& c : cases) {
    TVector3 corners[4];
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k)
      corners[k] = c.facingX ? TVector3{c.at.x, c.at.y + signs[k][0] * c.h, c.at.z + signs[k][1] * c.h}
                             : TVector3{c.at.x + signs[k][0] * c.h, c.at.y + signs[k][1] * c.h, c.at.z};
    EXPECT_EQ(NeedsDepthFail(c.light, {0, 0, 1}, 0.5, corners), c.expected) << c.what;
  }
}
