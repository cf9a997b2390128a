// The 3DS loader's steps after the file is read (pivots, scale, normals,
// boxes) run mesh by mesh on several threads. The model must come out the
// same bit for bit as with the four model-wide passes on one thread
// (LoadThreads = 1), whatever the number of threads, for small scenes full
// of corner cases and for a generated scene of many large meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/model/model.h"
#include "support/chunk_writer_3ds.h"
#include "support/model_compare.h"

using namespace ketrel2;

namespace {

using W = TChunkWriter3ds;
using TVertices = std::vector<std::array<float, 3>>;
using TFaces = std::vector<std::array<uint16_t, 3>>;

constexpr uint16_t kMain = 0x4D4D, kEditor = 0x3D3D, kMaterialEntry = 0xAFFF, kMaterialName = 0xA000,
                   kDiffuse = 0xA020, kTransparency = 0xA050, kNamedObject = 0x4000, kTriangleMesh = 0x4100,
                   kLight = 0x4600, kKeyframer = 0xB000, kObjectNode = 0xB002, kNodeHeader = 0xB010,
                   kPivot = 0xB013, kMasterScale = 0x0100;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct TMeshSpec {
  std::string Name;
  TVertices Vertices;
  TFaces Faces;
  std::vector<std::array<float, 2>> TexCoords;
  std::vector<std::pair<std::string, std::vector<uint16_t>>> Groups;
};

struct TScene {
  float MasterScale = 1.0f;
  std::vector<std::pair<std::string, float>> Materials;  // name, transparency percent
  std::vector<TMeshSpec> Meshes;
  std::vector<std::array<float, 3>> Pivots;  // object nodes, in mesh order
  bool LightAfterFirstMesh = false;
  bool EmptyObjectAfterFirstMesh = false;  // a named object with no triangle mesh
};

std::string Write(const TScene& scene) {
  W w;
  w.Begin(kMain).Begin(kEditor);
  w.Begin(kMasterScale).F32(scene.MasterScale).End();
  for (const auto& [name, percent] : scene.Materials) {
    w.Begin(kMaterialEntry).StringChunk(kMaterialName, name);
    w.Begin(kDiffuse).ColourBytes(200, 100, 50).End();
    w.BeginWithPercentage(kTransparency, static_cast<int16_t>(percent)).End();
    w.End();
  }
  for (size_t m = 0; m < scene.Meshes.size(); ++m) {
    const TMeshSpec& mesh = scene.Meshes[m];
    w.Begin(kNamedObject).Str(mesh.Name).Begin(kTriangleMesh).VertexList(mesh.Vertices);
    if (!mesh.TexCoords.empty()) w.TexCoordList(mesh.TexCoords);
    if (!mesh.Faces.empty()) {
      w.BeginFaceList(mesh.Faces);
      for (const auto& [material, list] : mesh.Groups) w.FaceGroup(material, list);
      w.End();
    }
    w.End().End();
    if (m == 0 && scene.LightAfterFirstMesh) w.Begin(kNamedObject).Str("lamp").Begin(kLight).Floats({1, 2, 3}).End().End();
    if (m == 0 && scene.EmptyObjectAfterFirstMesh) w.Begin(kNamedObject).Str("nothing").End();
  }
  w.End();
  if (!scene.Pivots.empty()) {
    w.Begin(kKeyframer);
    for (const auto& p : scene.Pivots) {
      w.Begin(kObjectNode).Begin(kNodeHeader).Str("node").U16(0).U16(0).U16(0xFFFF).End();
      w.Begin(kPivot).Floats({p[0], p[1], p[2]}).End();
      w.End();
    }
    w.End();
  }
  w.End();
  return w.Take();
}

std::unique_ptr<TAll3dsMesh> Load(const std::string& bytes, int32_t threads) {
  auto model = std::make_unique<TAll3dsMesh>();
  model->LoadThreads = threads;
  TMemoryStream stream(bytes);
  model->Load3dsFromStream(stream);
  return model;
}

// What a face list makes of its corners, with every field of the records:
// a record per three corners (normal corners the same, edges (a, b), (b, c),
// (c, a) with their counters at 0) and normal indices equal to the corners.
std::string FaceRecordProblem(const T3dsMesh& mesh) {
  const size_t faces = static_cast<size_t>(std::max(mesh.NumIndices, 0)) / 3;
  if (mesh.Faces.size() != faces) return "face count " + std::to_string(mesh.Faces.size());
  if (mesh.NormalIndices != mesh.Indices) return "normal indices differ from the corners";
  for (size_t f = 0; f < faces; ++f) {
    const T3dsFace& face = mesh.Faces[f];
    const uint16_t a = mesh.Indices[3 * f], b = mesh.Indices[3 * f + 1], c = mesh.Indices[3 * f + 2];
    const std::array<uint16_t, 3> corners{a, b, c};
    const std::array<std::array<uint16_t, 2>, 3> edges{{{a, b}, {b, c}, {c, a}}};
    if (face.Vertex != corners || face.Normal != corners) return "face " + std::to_string(f) + " corners";
    for (size_t e = 0; e < 3; ++e)
      if (face.Edges[e].V1 != edges[e][0] || face.Edges[e].V2 != edges[e][1] || face.Edges[e].Counter != 0)
        return "face " + std::to_string(f) + " edge " + std::to_string(e);
  }
  return "";
}

// Loads `bytes` on one thread and with each thread count (0: the load's own
// choice), and compares every field of every mesh bit for bit.
void ExpectSameOnEveryThreadCount(const std::string& bytes, const std::string& what) {
  const std::unique_ptr<TAll3dsMesh> one = Load(bytes, 1);
  for (size_t i = 0; i < one->Meshes.size(); ++i)
    EXPECT_EQ(FaceRecordProblem(*one->Meshes[i]), "") << what << ", mesh " << i;
  for (int32_t threads : {0, 2, 3, 8}) {
    const std::unique_ptr<TAll3dsMesh> many = Load(bytes, threads);
    EXPECT_EQ(ModelDifferences(*one, *many), "") << what << ", " << threads << " threads";
    // Also what the comparison leaves out.
    EXPECT_EQ(std::memcmp(&one->Scale, &many->Scale, sizeof(float)), 0) << what;
    ASSERT_EQ(one->Meshes.size(), many->Meshes.size()) << what;
    for (size_t i = 0; i < one->Meshes.size(); ++i) {
      EXPECT_EQ(FaceRecordProblem(*many->Meshes[i]), "") << what << ", mesh " << i << ", " << threads << " threads";
      EXPECT_EQ(one->Meshes[i]->NormalIndices, many->Meshes[i]->NormalIndices) << what << ", mesh " << i;
      EXPECT_EQ(one->Meshes[i]->Normals.size(), many->Meshes[i]->Normals.size()) << what << ", mesh " << i;
    }
  }
}

TMeshSpec Cube(const std::string& name, float size) {
  TMeshSpec mesh{name, {{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}, {0, 0, size}, {size, 0, size},
                        {size, size, size}, {0, size, size}},
                 {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                  {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}},
                 {}, {}};
  return mesh;
}

struct TSceneCase {
  const char* Name;
  std::function<TScene()> Make;
};

const std::vector<TSceneCase>& SceneCases() {
  static const std::vector<TSceneCase> cases = {
      {"one cube, no pivot", [] {
         TScene s;
         s.Meshes = {Cube("box", 10)};
         return s;
       }},
      {"pivots and a master scale that do not commute", [] {
         TScene s;
         s.MasterScale = 0.37f;
         s.Meshes = {Cube("a", 10), Cube("b", 3.3f), Cube("c", 1e-3f)};
         s.Pivots = {{1.5f, -2.25f, 0.1f}, {1e5f, 3, -7}, {0.3f, 0.3f, 0.3f}};
         return s;
       }},
      {"triangles without area pass on the previous normal", [] {
         TScene s;
         TMeshSpec m{"flat", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 2}, {4, 4, 4}}, {{0, 1, 2}, {3, 3, 3}, {3, 4, 3}, {0, 3, 4}}, {}, {}};
         TMeshSpec first{"first-flat", {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {{0, 1, 2}, {2, 1, 0}}, {}, {}};
         s.Meshes = {m, first, Cube("after", 2)};
         return s;
       }},
      {"NaN, infinity and signed zeros", [] {
         TScene s;
         s.MasterScale = 2.5f;
         TMeshSpec m{"odd", {{kNaN, 0, 0}, {1, kInf, 0}, {-0.0f, 0.0f, -0.0f}, {0, 0, 1}, {-1, -0.0f, 0}},
                     {{0, 1, 2}, {2, 3, 4}, {4, 3, 1}, {2, 4, 3}}, {}, {}};
         s.Meshes = {m, Cube("plain", 1)};
         s.Pivots = {{-0.0f, 0, kNaN}, {0, -0.0f, 0}};
         return s;
       }},
      {"meshes without faces, without texture coordinates, a light and an empty object", [] {
         TScene s;
         TMeshSpec points{"points", {{5, 6, 7}, {-8, 9, 10}}, {}, {}, {}};
         TMeshSpec textured = Cube("textured", 4);
         textured.TexCoords = {{0.5f, 0.25f}, {1, 0}, {0, 1}};  // shorter than the vertices
         s.Meshes = {Cube("first", 1), points, textured, Cube("last", 9)};
         s.LightAfterFirstMesh = true;
         s.EmptyObjectAfterFirstMesh = true;
         s.Pivots = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}};
         return s;
       }},
      {"face groups, a transparent material and the draw order", [] {
         TScene s;
         s.Materials = {{"Opaque", 0}, {"Glass", 60}};
         TMeshSpec glass = Cube("glass", 2);
         glass.Groups = {{"Opaque", {0, 1, 2}}, {"Glass", {3, 4}}};
         TMeshSpec wall = Cube("wall", 5);
         wall.Groups = {{"Opaque", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
         s.Meshes = {glass, wall, Cube("ungrouped", 1), glass};
         s.Meshes.back().Name = "glass2";
         return s;
       }},
  };
  return cases;
}

class Loader3dsThreads : public testing::TestWithParam<size_t> {};

TEST_P(Loader3dsThreads, TheModelIsTheSameOnEveryThreadCount) {
  const TSceneCase& c = SceneCases()[GetParam()];
  ExpectSameOnEveryThreadCount(Write(c.Make()), c.Name);
}

INSTANTIATE_TEST_SUITE_P(Scenes, Loader3dsThreads, testing::Range<size_t>(0, SceneCases().size()),
                         [](const testing::TestParamInfo<size_t>& param) { return "scene" + std::to_string(param.param); });

// Many meshes of random sizes (up to the format's 65,535 vertices), random
// coordinates across many magnitudes, corners repeated so that some
// triangles have no area, random pivots, a master scale and face groups:
// enough faces that the load picks several threads itself.
TEST(Loader3dsThreadsLarge, AGeneratedSceneOfManyMeshesIsTheSameBitForBit) {
  std::mt19937 random(28);
  auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
  TScene s;
  s.MasterScale = 0.123f;
  s.Materials = {{"Stone", 0}, {"Smoke", 40}};
  const int meshes = 23;
  size_t faceCount = 0;
  for (int m = 0; m < meshes; ++m) {
    TMeshSpec mesh;
    mesh.Name = "mesh" + std::to_string(m);
    const size_t vertices = m == 0 ? 65535 : 3 + random() % 12000;
    const float magnitude = std::ldexp(1.0f, static_cast<int>(random() % 40) - 20);
    for (size_t v = 0; v < vertices; ++v)
      mesh.Vertices.push_back({uniform(-1, 1) * magnitude, uniform(-1, 1) * magnitude, uniform(-1, 1) * magnitude});
    const size_t faces = m == 1 ? 65535 : random() % 14000;
    auto corner = [&] { return static_cast<uint16_t>(random() % vertices); };
    for (size_t f = 0; f < faces; ++f) {
      const uint16_t a = corner(), b = corner();
      mesh.Faces.push_back({a, b, random() % 16 == 0 ? a : corner()});
    }
    if (m % 3 == 0) {
      for (size_t v = 0; v < vertices / 2; ++v) mesh.TexCoords.push_back({uniform(0, 1), uniform(0, 1)});
    }
    if (m % 4 == 1 && faces > 0) {
      std::vector<uint16_t> stone, smoke;
      for (size_t f = 0; f < faces; ++f) (f % 5 == 0 ? smoke : stone).push_back(static_cast<uint16_t>(f));
      mesh.Groups = {{"Stone", stone}, {"Smoke", smoke}};
    }
    faceCount += faces;
    s.Meshes.push_back(std::move(mesh));
    s.Pivots.push_back({uniform(-100, 100), uniform(-1, 1), uniform(-1e4f, 1e4f)});
  }
  ASSERT_GE(faceCount, size_t{2} * 32768) << "too few faces for the load to choose several threads";
  ExpectSameOnEveryThreadCount(Write(s), "generated scene");
}

// PlaceAndShadeMeshes against the four model-wide passes on a model made in
// memory: a null entry, meshes past NumMeshes (which no pass touches) and a
// mesh whose lists are shorter than its counts say.
TEST(PlaceAndShadeMeshes, GivesWhatTheFourPassesGiveInOrder) {
  auto make = [](TAll3dsMesh& model) {
    model.Scale = 0.7f;
    for (int m = 0; m < 6; ++m) {
      T3dsMesh* mesh = model.CreateMesh();
      mesh->Name = "m" + std::to_string(m);
      mesh->Pivot = TVector3{0.5f * static_cast<float>(m), -1.25f, 3.0f};
      for (int v = 0; v < 40; ++v)
        mesh->Vertices.push_back(TVector3{static_cast<float>(v % 7) * 1.1f, static_cast<float>(v % 5) - 2.3f,
                                          static_cast<float>(v * m) * 0.01f});
      mesh->NumVertices = m == 3 ? 50 : 40;  // mesh 3 claims more than it has
      for (int f = 0; f < 30; ++f) {
        T3dsFace face{};
        face.Vertex = {static_cast<uint16_t>(f), static_cast<uint16_t>((f * 3 + 1) % 40), static_cast<uint16_t>((f * 7 + 2) % 40)};
        if (m == 3 && f == 5) face.Vertex[2] = 45;  // names a vertex the list lacks
        mesh->Faces.push_back(face);
        for (uint16_t c : face.Vertex) mesh->Indices.push_back(c);
      }
      mesh->NumIndices = 90;
      mesh->NormalIndices = mesh->Indices;
      mesh->Normals.resize(static_cast<size_t>(mesh->NumVertices));
      mesh->TexCoords.resize(40);
      mesh->VertexBones.assign(40, -1);
      model.Meshes.push_back(mesh);
      if (m == 1) model.Meshes.push_back(nullptr);
    }
    model.NumMeshes = 5;  // the entries from index 5 on are left alone
  };
  TAll3dsMesh reference;
  make(reference);
  reference.ApplyPivots();
  reference.ApplyScale();
  reference.CalcNormals();
  reference.CalcBounds();
  for (int32_t threads : {1, 2, 4, 16}) {
    TAll3dsMesh model;
    make(model);
    model.PlaceAndShadeMeshes(threads);
    ASSERT_EQ(model.Meshes.size(), reference.Meshes.size());
    TModelDifferences d;
    d.Vector("BoundsMin", reference.BoundsMin, model.BoundsMin);
    d.Vector("BoundsMax", reference.BoundsMax, model.BoundsMax);
    for (size_t i = 0; i < model.Meshes.size(); ++i) {
      const T3dsMesh* a = reference.Meshes[i];
      const T3dsMesh* b = model.Meshes[i];
      ASSERT_EQ(a == nullptr, b == nullptr);
      if (!a) continue;
      const std::string w = "mesh " + std::to_string(i);
      d.Vector(w + " BoundsMin", a->BoundsMin, b->BoundsMin);
      d.Vector(w + " BoundsMax", a->BoundsMax, b->BoundsMax);
      d.Same(w + " vertex count", a->Vertices.size(), b->Vertices.size());
      for (size_t j = 0; j < a->Vertices.size() && j < b->Vertices.size(); ++j)
        d.Vector(w + " vertex " + std::to_string(j), a->Vertices[j], b->Vertices[j]);
      d.Same(w + " normal count", a->Normals.size(), b->Normals.size());
      for (size_t j = 0; j < a->Normals.size() && j < b->Normals.size(); ++j)
        d.Vector(w + " normal " + std::to_string(j), a->Normals[j], b->Normals[j]);
      d.Same(w + " NormalIndices", a->NormalIndices, b->NormalIndices);
      for (size_t f = 0; f < a->Faces.size() && f < b->Faces.size(); ++f)
        d.Same(w + " face " + std::to_string(f) + " Normal", a->Faces[f].Normal, b->Faces[f].Normal);
    }
    EXPECT_EQ(d.Report(), "") << threads << " threads";
  }
  // The untouched meshes past NumMeshes really are untouched: their
  // vertices still have no pivot or scale applied.
  EXPECT_EQ(reference.Meshes[6]->Vertices[1].x, 1.1f);
}

// The normals' room is reserved while the file is read and filled when the
// load ends; a mesh owed normals gets them also where no triangle makes
// them, and a load that stops leaves them as zeros.
TEST(Loader3dsThreadsLarge, EveryMeshOwedNormalsHasThemWhenTheLoadEnds) {
  for (int32_t threads : {1, 4}) {
    // An object checked with its face, then an empty face list after the
    // object's end (it belongs to the same mesh): no faces remain, but the
    // normals owed stay, as zeros. Had the empty list come inside the
    // object, the mesh would never have had faces when checked, and no
    // normals.
    for (bool inside : {false, true}) {
      W w;
      w.Begin(kMain).Begin(kEditor);
      w.Begin(kNamedObject).Str("emptied").Begin(kTriangleMesh).VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
      w.BeginFaceList({{0, 1, 2}}).End();
      if (inside) w.BeginFaceList({}).End();
      w.End().End();
      if (!inside) w.BeginFaceList({}).End();
      w.End().End();
      const std::unique_ptr<TAll3dsMesh> emptied = Load(w.Take(), threads);
      ASSERT_EQ(emptied->Meshes.size(), 1u);
      EXPECT_EQ(emptied->Meshes[0]->NumIndices, 0);
      ASSERT_EQ(emptied->Meshes[0]->Normals.size(), inside ? 0u : 3u) << threads << " threads";
      for (const TVector3& n : emptied->Meshes[0]->Normals) EXPECT_TRUE(n.x == 0 && n.y == 0 && n.z == 0);
    }

    // Mesh data after a named object with no triangle mesh: that object
    // does not count for NumMeshes, so no finishing step walks it, and it
    // still gets its face records and zero normals.
    {
      W w;
      w.Begin(kMain).Begin(kEditor);
      w.Begin(kNamedObject).Str("counted").Begin(kTriangleMesh).VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
      w.BeginFaceList({{0, 1, 2}}).End().End().End();
      w.Begin(kNamedObject).Str("uncounted").End();
      w.VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}).BeginFaceList({{0, 1, 2}, {1, 2, 3}}).End();
      w.End().End();
      const std::unique_ptr<TAll3dsMesh> model = Load(w.Take(), threads);
      ASSERT_EQ(model->NumMeshes, 1);
      ASSERT_EQ(model->Meshes.size(), 2u);
      const T3dsMesh& uncounted = *model->Meshes[1];
      EXPECT_EQ(uncounted.NumIndices, 6);
      EXPECT_EQ(FaceRecordProblem(uncounted), "") << threads << " threads";
      ASSERT_EQ(uncounted.Normals.size(), 4u) << threads << " threads";
      for (const TVector3& n : uncounted.Normals) EXPECT_TRUE(n.x == 0 && n.y == 0 && n.z == 0);
    }

    // A whole mesh, then a broken one: the load ends with an error, and
    // the whole mesh holds a (zero) normal for each of its vertices.
    TScene s;
    s.Meshes = {Cube("whole", 1), Cube("broken", 2)};
    s.Meshes[1].Faces.push_back({0, 1, 8});
    TAll3dsMesh model;
    model.LoadThreads = threads;
    TMemoryStream stream(Write(s));
    EXPECT_THROW(model.Load3dsFromStream(stream), TException);
    ASSERT_EQ(model.Meshes.size(), 2u);
    const T3dsMesh& whole = *model.Meshes[0];
    EXPECT_EQ(whole.NumIndices, 36);
    ASSERT_EQ(whole.Normals.size(), 8u) << threads << " threads";
    for (uint16_t c : whole.NormalIndices) EXPECT_LT(c, whole.Normals.size());
    EXPECT_EQ(FaceRecordProblem(whole), "") << threads << " threads";
    // The broken mesh loses its faces and keeps the normals it was owed.
    EXPECT_EQ(model.Meshes[1]->NumIndices, 0);
    EXPECT_EQ(model.Meshes[1]->Normals.size(), 8u) << threads << " threads";
  }
}

// An error in the file ends the load the same way whatever the threads.
TEST(Loader3dsThreadsLarge, ErrorsAreTheSameOnEveryThreadCount) {
  TScene s;
  s.Meshes = {Cube("a", 1), Cube("b", 2)};
  s.Meshes[1].Faces.push_back({0, 1, 8});  // names a vertex the mesh lacks
  const std::string bytes = Write(s);
  std::string first;
  for (int32_t threads : {1, 0, 4}) {
    std::string message;
    try {
      Load(bytes, threads);
    } catch (const TException& error) {
      message = error.what();
    }
    EXPECT_NE(message, "") << threads << " threads";
    if (threads == 1) first = message;
    EXPECT_EQ(message, first) << threads << " threads";
  }
}

}  // namespace
