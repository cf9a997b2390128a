// The 3DS chunk loader, against files built byte by byte by TChunkWriter3ds
// and one file written by lib3ds (an independent writer).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>

#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "support/chunk_writer_3ds.h"
#include "support/model_consistency.h"

using namespace ketrel2;

namespace {

using W = TChunkWriter3ds;

// The table holds only the ids that the tests name. Others are written as plain numbers where they
// are used, and the expected messages tell what they are: 0x4110 is a vertex list, 0x4120 a face
// list, 0x4130 a face-material group and 0x4140 a texture coordinate list.
constexpr uint16_t kMain = 0x4D4D, kEditor = 0x3D3D, kMaterialEntry = 0xAFFF, kMaterialName = 0xA000,
                   kAmbient = 0xA010, kDiffuse = 0xA020, kSpecular = 0xA030, kTransparency = 0xA050,
                   kTwoSided = 0xA081, kTextureMap = 0xA200, kBumpMap = 0xA230, kOpacityMap = 0xA210,
                   kMapName = 0xA300, kNamedObject = 0x4000, kTriangleMesh = 0x4100, kLight = 0x4600,
                   kCamera = 0x4700, kKeyframer = 0xB000, kObjectNode = 0xB002, kPivot = 0xB013,
                   kMasterScale = 0x0100, kVersion = 0x0002;

// A unit cube: 8 corners, 12 faces wound counter-clockwise seen from outside.
const std::vector<std::array<float, 3>> kCubeVertices = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                                          {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
// The order of the faces matters, not just their winding. The faces come in pairs, one pair per
// side, and the normal tests rely on which face uses a vertex last: for vertex 0 that is face 10,
// for vertex 6 it is face 9. Reordering this list changes the expected normals and the face
// numbers used by the material groups. The edge length of 10 becomes 1 under the default scale of
// 1/10.
const std::vector<std::array<uint16_t, 3>> kCubeFaces = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                                          {0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                                                          {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};

// A whole file: main chunk, version, editor block with what `editor` writes,
// then the keyframer block with what `keyframer` writes (when given).
std::string File(const std::function<void(W&)>& editor, const std::function<void(W&)>& keyframer = nullptr) {
  // One writer serves the whole file, so the size a callback reads from it is already an offset in
  // the finished file. The editor callback starts at offset 22: 6 bytes of main header, 10 bytes
  // of version chunk and 6 bytes of editor header.
  W w;
  w.Begin(kMain).Begin(kVersion).U32(3).End();
  w.Begin(kEditor);
  editor(w);
  w.End();
  // An empty std::function tests as false, so a file built without the second argument has no
  // keyframer block at all, and its meshes get no pivot from it.
  if (keyframer) {
    w.Begin(kKeyframer);
    keyframer(w);
    w.End();
  }
  w.End();
  return w.Take();
}

// A named object with one triangle mesh.
void Mesh(W& w, const std::string& name, const std::vector<std::array<float, 3>>& vertices,
          const std::vector<std::array<uint16_t, 3>>& faces,
          const std::vector<std::pair<std::string, std::vector<uint16_t>>>& groups = {},
          const std::vector<std::array<float, 2>>& texCoords = {}) {
  // The vertex list is complete after this call, while the named object and the triangle mesh stay
  // open for the lists that follow. This order, vertices before faces, is the ordinary one; the
  // tests about other orders write their chunks by hand.
  w.Begin(kNamedObject).Str(name).Begin(kTriangleMesh).VertexList(vertices);
  // An empty argument writes no chunk, which differs from a chunk with count 0. The count of 0 has
  // its own cases in MalformedData.
  if (!texCoords.empty()) w.TexCoordList(texCoords);
  // The face list is written even when it is empty, and it stays open because the face groups are
  // nested inside it. The three End calls below close the face list, the triangle mesh and the
  // named object, in that order.
  w.BeginFaceList(faces);
  for (const auto& [material, list] : groups) w.FaceGroup(material, list);
  w.End().End().End();
}

// Every node carries the same name, "node", which no object in these tests has. A pivot can
// therefore reach a mesh only through the position of its node among the object nodes.
void ObjectNode(W& w, float x, float y, float z) {
  w.Begin(kObjectNode).Begin(0xB010).Str("node").U16(0).U16(0).U16(0xFFFF).End();
  w.Begin(kPivot).Floats({x, y, z}).End();
  w.End();
}

// Owns a loaded model for the length of a test. The model sits behind a pointer, so returning this
// struct from Load does not move the model itself. Both accessors use at(), so a missing mesh or
// material throws and fails the test instead of reading past the list.
struct TLoaded {
  std::unique_ptr<TAll3dsMesh> Model = std::make_unique<TAll3dsMesh>();
  T3dsMesh& Mesh(size_t i) const { return *Model->Meshes.at(i); }
  T3dsMaterial& Material(size_t i) const { return *Model->Materials.at(i); }
};

// For files that must load. An exception from the loader is not caught here and fails the calling
// test. The consistency check runs on each model loaded this way, so the tests need only check the
// values they are about.
TLoaded Load(const std::string& bytes) {
  TLoaded loaded;
  TMemoryStream stream(bytes);
  loaded.Model->Load3dsFromStream(stream);
  EXPECT_EQ(ModelConsistencyProblem(*loaded.Model), "");
  return loaded;
}

// The message of the error that loading raises, "" when it loads. The
// partly filled model must still be consistent.
std::string LoadError(const std::string& bytes) {
  // The model is declared outside the try block so that it outlives the exception and can be
  // examined in its half-loaded state.
  TAll3dsMesh model;
  TMemoryStream stream(bytes);
  std::string message;
  try {
    model.Load3dsFromStream(stream);
  } catch (const TException& error) {
    message = error.what();
  }
  // This stands after the catch block so that it covers both outcomes. The loader's message is
  // added to the failure text to show which error left the model inconsistent.
  EXPECT_EQ(ModelConsistencyProblem(model), "") << message;
  return message;
}

// EXPECT_FLOAT_EQ allows a few units in the last place, which is needed because scaled values such
// as 9 * 0.1 are not exact in binary.
void ExpectVector(const TVector3& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

// The scene of the loader's main path: two materials, a box using both and a
// missing one, a light, a camera and an object node with a pivot.
std::string Scene(bool withMasterScale) {
  // Both materials come before the box because a group finds only materials that were read before
  // it. Changing names, counts or order here affects several tests: the material, pivot and draw
  // order checks and the reload test all use this scene.
  return File(
      [&](W& w) {
        // A master scale of 10 gives a model scale of 1, so the box keeps its file coordinates.
        // Without this chunk the scale is 0.1.
        if (withMasterScale) w.Begin(kMasterScale).F32(10.0f).End();
        w.Begin(kMaterialEntry).StringChunk(kMaterialName, "Red");
        w.Begin(kDiffuse).ColourBytes(255, 128, 0).End();
        w.Leaf(kTwoSided);
        w.BeginWithPercentage(kTextureMap, 100).StringChunk(kMapName, "red.tga").End();
        w.End();
        w.Begin(kMaterialEntry).StringChunk(kMaterialName, "Glass");
        w.Begin(kDiffuse).ColourFloats(0.25f, 0.5f, 0.75f).End();
        // 25 percent transparency becomes an alpha of 1 - 0.25 = 0.75, which makes the box a
        // transparent mesh for the draw order.
        w.BeginWithPercentage(kTransparency, 25).End();
        w.End();
        // The light carries a colour chunk of its own, read while Glass is the latest material and
        // diffuse its latest colour. The check of Glass's diffuse colour in MaterialFields would
        // fail if this white ended up in the material.
        w.Begin(kNamedObject).Str("Lamp").Begin(kLight).Floats({1, 2, 3}).ColourFloats(1, 1, 1).End().End();
        // The groups cover faces 0 to 5 and face 11. Faces 6 to 10 are left out on purpose, to
        // reach the rule for faces that belong to no group.
        Mesh(w, "Box", kCubeVertices, kCubeFaces, {{"red", {0, 1, 2, 3}}, {"Nowhere", {4, 5}}, {"GLASS", {11}}});
        w.Begin(kNamedObject).Str("Eye").Begin(kCamera).Floats({0, 0, 0, 1, 1, 1, 0, 45}).End().End();
      },
      [](W& w) {
        // The first node's pivot goes to mesh 0, the lamp, and the second one's to mesh 1, the
        // box. There is no node for the camera.
        ObjectNode(w, 0, 0, 0);
        ObjectNode(w, 1, 0, 0);
      });
}

TEST(Loader3ds, SceneWithLightCameraAndBox) {
  TLoaded scene = Load(Scene(false));
  TAll3dsMesh& model = *scene.Model;
  ASSERT_EQ(model.Meshes.size(), 3u);
  EXPECT_EQ(model.NumMeshes, 3);
  EXPECT_EQ(model.NumMaterials, 2);
  EXPECT_EQ(scene.Mesh(0).Name, "Lamp");
  EXPECT_EQ(scene.Mesh(1).Name, "Box");
  EXPECT_EQ(scene.Mesh(2).Name, "Eye");
  // The light and the camera each take a place in the mesh list and are counted, but hold no
  // geometry. Their group name list is not empty: it has one entry, the empty string.
  for (size_t i : {0u, 2u}) {
    EXPECT_EQ(scene.Mesh(i).NumVertices, 0);
    EXPECT_EQ(scene.Mesh(i).NumIndices, 0);
    EXPECT_EQ(scene.Mesh(i).GroupMaterialNames, std::vector<std::string>{""});
  }

  T3dsMesh& box = scene.Mesh(1);
  EXPECT_EQ(box.NumVertices, 8);
  EXPECT_EQ(box.NumIndices, 36);
  ASSERT_EQ(box.Faces.size(), 12u);
  // Each face is stored in several forms that must agree: its own corner numbers, the flat index
  // lists at 3 * f + k, and three edges. Edge k runs from corner k to the next one and the last
  // edge wraps round, so face 0, {0, 2, 1}, has the edges 0-2, 2-1 and 1-0.
  for (size_t f = 0; f < 12; ++f) {
    const auto& abc = kCubeFaces[f];
    EXPECT_EQ(box.Faces[f].Vertex, abc);
    EXPECT_EQ(box.Faces[f].Normal, abc);
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(box.Indices[3 * f + k], abc[k]);
      EXPECT_EQ(box.NormalIndices[3 * f + k], abc[k]);
      EXPECT_EQ(box.Faces[f].Edges[k].V1, abc[k]);
      EXPECT_EQ(box.Faces[f].Edges[k].V2, abc[(k + 1) % 3]);
      EXPECT_EQ(box.Faces[f].Edges[k].Counter, 0);
    }
  }
  // The file has no bones and no texture coordinates, yet both lists have one entry per vertex: -1
  // for no bone and (0, 0) for the coordinates.
  EXPECT_EQ(box.VertexBones, std::vector<int32_t>(8, -1));
  EXPECT_EQ(box.TexCoords, std::vector<TTexCoord>(8));
  // Groups: "red" finds Red (case folded), Nowhere has no material, GLASS
  // finds Glass; faces of no group get material 0.
  EXPECT_EQ(box.GroupMaterialNames, (std::vector<std::string>{"red", "Nowhere", "GLASS"}));
  // Read by face number: 0 to 3 are Red (0), 4 and 5 name an unknown material, 6 to 10 are in no
  // group and fall back to 0, and 11 is Glass (1). An unknown material name does not fall back to
  // 0.
  EXPECT_EQ(box.FaceMaterials, (std::vector<uint16_t>{0, 0, 0, 0, kNoMaterial, kNoMaterial, 0, 0, 0, 0, 0, 1}));

  // Pivot of object node 2 belongs to mesh 1 (the box), by count, not name;
  // the box is moved by it and then scaled by 1/10 (no master scale).
  ExpectVector(box.Pivot, 1, 0, 0);
  ExpectVector(scene.Mesh(0).Pivot, 0, 0, 0);
  EXPECT_FLOAT_EQ(model.Scale, 0.1f);
  // Vertex 0 gives (0 - 1) * 0.1 = -0.1 and vertex 6 gives (10 - 1) * 0.1 = 0.9 in x. The pivot is
  // subtracted, not added.
  ExpectVector(box.Vertices[0], -0.1f, 0, 0);
  ExpectVector(box.Vertices[6], 0.9f, 1, 1);

  // Finishing: flat normals, boxes, draw order with the transparent box last.
  ASSERT_EQ(box.Normals.size(), 8u);
  // Normals are not averaged: a vertex shared by several sides keeps the normal of the last face
  // that uses it.
  ExpectVector(box.Normals[0], -1, 0, 0);  // last face using vertex 0 is {3, 0, 4}, the x = 0 side
  ExpectVector(box.Normals[6], 0, 1, 0);   // last: {2, 7, 6}, the y = 10 side
  // The box limits are taken after pivot and scale. The model's limits below equal those of this
  // mesh because the other two have no vertices.
  ExpectVector(box.BoundsMin, -0.1f, 0, 0);
  ExpectVector(box.BoundsMax, 0.9f, 1, 1);
  ExpectVector(model.BoundsMin, -0.1f, 0, 0);
  ExpectVector(model.BoundsMax, 0.9f, 1, 1);
  // Meshes without transparency keep their file order, 0 then 2. Mesh 1 moves behind them because
  // face 11 uses Glass.
  EXPECT_EQ(model.DrawOrder, (std::vector<int32_t>{0, 2, 1}));
}

TEST(Loader3ds, MaterialFields) {
  TLoaded scene = Load(Scene(false));
  T3dsMaterial& red = scene.Material(0);
  EXPECT_EQ(red.Name, "Red");
  EXPECT_TRUE(red.HasDiffuse);
  EXPECT_FALSE(red.HasAmbient);
  EXPECT_FALSE(red.HasSpecular);
  // Stored blue, green, red.
  EXPECT_FLOAT_EQ(red.Diffuse[0], 0.0f);
  // Colour bytes are divided by 255, so 128 becomes about 0.502 and not 0.5.
  EXPECT_FLOAT_EQ(red.Diffuse[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(red.Diffuse[2], 1.0f);
  EXPECT_TRUE(red.TwoSided);
  EXPECT_TRUE(red.HasTexture);
  EXPECT_EQ(red.TextureName, "red.tga");
  // Red has no transparency chunk, so this checks the default of a fully opaque material.
  EXPECT_FLOAT_EQ(red.Alpha, 1.0f);

  T3dsMaterial& glass = scene.Material(1);
  // The file holds 0.25, 0.5, 0.75 as red, green, blue, and the stored order is reversed. Exact
  // comparison works here because all three values are exact in binary.
  EXPECT_EQ(glass.Diffuse, (TColourBGR{0.75f, 0.5f, 0.25f}));
  EXPECT_FLOAT_EQ(glass.Alpha, 0.75f);
  EXPECT_FALSE(glass.TwoSided);
  EXPECT_FALSE(glass.HasTexture);
}

TEST(Loader3ds, ScaleAndPivot) {
  struct TCase {
    const char* Name;
    bool MasterScale;
    float Pivot[3];
    float Vertex[3];
    float Expected[3];
  };
  // The third case tells the two possible orders apart: pivot first gives (11 - 1) * 0.1 = 1,
  // whereas scale first would give 1.1 - 1 = 0.1. The first two cases have a zero pivot and so
  // test the scale alone.
  const TCase cases[] = {
      {"no master scale gives 1/10", false, {0, 0, 0}, {10, 20, 30}, {1, 2, 3}},
      {"master scale 10 keeps the vertex", true, {0, 0, 0}, {10, 20, 30}, {10, 20, 30}},
      {"pivot first, scale after", false, {1, 0, 0}, {11, 0, 0}, {1, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoaded loaded = Load(File(
        [&](W& w) {
          if (c.MasterScale) w.Begin(kMasterScale).F32(10.0f).End();
          // The two vertices at the origin only complete the triangle. It has no area, so loading
          // must also get through a face without a usable normal.
          Mesh(w, "M", {{c.Vertex[0], c.Vertex[1], c.Vertex[2]}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
        },
        [&](W& w) { ObjectNode(w, c.Pivot[0], c.Pivot[1], c.Pivot[2]); }));
    ExpectVector(loaded.Mesh(0).Vertices[0], c.Expected[0], c.Expected[1], c.Expected[2]);
  }
}

TEST(Loader3ds, ColourFlagsSelectTheTargetAndKeepTheLastSetting) {
  TLoaded loaded = Load(File([](W& w) {
    w.Begin(kMaterialEntry).StringChunk(kMaterialName, "M");
    w.ColourBytes(9, 9, 9);  // before any selection: changes nothing
    w.Begin(kAmbient).ColourBytes(255, 0, 0).End();
    w.Begin(kDiffuse).ColourBytes(0, 255, 0).End();
    // Specular comes last, so its flag is the one that remains set. The colour is given as floats
    // to cover both colour formats in one material.
    w.Begin(kSpecular).ColourFloats(0, 0, 0.5f).End();
    w.End();
  }));
  T3dsMaterial& m = loaded.Material(0);
  EXPECT_EQ(m.Ambient, (TColourBGR{0, 0, 1}));
  EXPECT_EQ(m.Diffuse, (TColourBGR{0, 1, 0}));
  EXPECT_EQ(m.Specular, (TColourBGR{0.5f, 0, 0}));
  // Selecting a new colour clears the flag of the one before but leaves its value in place. A
  // false flag therefore does not mean that the file had no such colour.
  EXPECT_FALSE(m.HasAmbient);
  EXPECT_FALSE(m.HasDiffuse);
  EXPECT_TRUE(m.HasSpecular);
}

TEST(Loader3ds, PercentagesAndMaps) {
  TLoaded loaded = Load(File([](W& w) {
    // Zero percent is written explicitly here, unlike in Scene, where the opaque material has no
    // transparency chunk at all.
    w.Begin(kMaterialEntry).StringChunk(kMaterialName, "Opaque").BeginWithPercentage(kTransparency, 0).End().End();
    w.Begin(kMaterialEntry).StringChunk(kMaterialName, "Maps");
    w.BeginWithPercentage(kTransparency, 25).End();
    w.BeginWithPercentage(kTextureMap, 100).StringChunk(kMapName, "colour.jpg").End();
    // A map name belongs to the map chunk opened before it. The three maps have different names so
    // that a name stored in the wrong field shows up.
    w.BeginWithPercentage(kBumpMap, 50).StringChunk(kMapName, "bump.tga").End();
    w.BeginWithPercentage(kOpacityMap, 100).StringChunk(kMapName, "mask.bmp").End();
    w.End();
    // A map name without any texture-map chunk names the colour texture
    // but does not set HasTexture.
    w.Begin(kMaterialEntry).StringChunk(kMaterialName, "NameOnly").StringChunk(kMapName, "plain.tga").End();
    // A texture map after a bump map that named nothing takes the name.
    w.Begin(kMaterialEntry).StringChunk(kMaterialName, "BumpThenTexture");
    // This bump map has a strength but no name, so it is still waiting for one when the texture
    // map begins.
    w.BeginWithPercentage(kBumpMap, 10).End();
    w.BeginWithPercentage(kTextureMap, 100).StringChunk(kMapName, "t.tga").End();
    w.End();
  }));
  EXPECT_FLOAT_EQ(loaded.Material(0).Alpha, 1.0f);
  T3dsMaterial& maps = loaded.Material(1);
  EXPECT_FLOAT_EQ(maps.Alpha, 0.75f);
  EXPECT_TRUE(maps.HasTexture);
  EXPECT_EQ(maps.TextureName, "colour.jpg");
  EXPECT_TRUE(maps.HasBumpMap);
  EXPECT_EQ(maps.BumpMapName, "bump.tga");
  // The strength is the percentage divided by 10000: 50 gives 0.005, and the 10 of the last
  // material gives 0.001.
  EXPECT_FLOAT_EQ(maps.BumpStrength, 0.005f);
  EXPECT_TRUE(maps.HasOpacityMap);
  EXPECT_EQ(maps.OpacityMapName, "mask.bmp");

  T3dsMaterial& nameOnly = loaded.Material(2);
  EXPECT_EQ(nameOnly.TextureName, "plain.tga");
  EXPECT_FALSE(nameOnly.HasTexture);
  EXPECT_FALSE(nameOnly.HasBumpMap);
  EXPECT_FALSE(nameOnly.HasOpacityMap);

  T3dsMaterial& bumpThenTexture = loaded.Material(3);
  EXPECT_EQ(bumpThenTexture.TextureName, "t.tga");
  // The texture map withdraws the bump flag because the bump map never got a name. The strength
  // already read is kept, as the next check shows.
  EXPECT_FALSE(bumpThenTexture.HasBumpMap);
  EXPECT_FLOAT_EQ(bumpThenTexture.BumpStrength, 0.001f);
}

// Maps that drawing does not use keep their names in OtherMaps, and only
// there: the colour texture, the bump and opacity flags and what a later
// name chunk names stay as if those chunks had been skipped.
TEST(Loader3ds, MapsDrawingDoesNotUseAreKeptApart) {
  TLoaded loaded = Load(File([](W& w) {
    w.Begin(kMaterialEntry).StringChunk(kMaterialName, "Shine");
    w.BeginWithPercentage(kTextureMap, 100).StringChunk(kMapName, "colour.jpg").End();
    w.BeginWithPercentage(0xA204, 100).StringChunk(kMapName, "shine.png").End();
    w.BeginWithPercentage(0xA33C, 100).StringChunk(kMapName, "gloss.png").End();
    w.BeginWithPercentage(0xA220, 100).StringChunk(kMapName, "sky.jpg").End();
    w.BeginWithPercentage(0xA33D, 100).StringChunk(kMapName, "glow.tga").End();
    w.BeginWithPercentage(0xA33A, 100).StringChunk(kMapName, "detail.bmp").End();
    w.End();
    // A specular map without a name, then a name chunk after it: that
    // name is the colour texture's, as it would be were the map skipped.
    w.Begin(kMaterialEntry).StringChunk(kMaterialName, "Stray");
    w.BeginWithPercentage(0xA204, 100).End();
    w.StringChunk(kMapName, "after.tga");
    w.End();
    // A bump map that named nothing, then a specular map with a name: the
    // bump map stays without a name (the specular map's name is its own).
    w.Begin(kMaterialEntry).StringChunk(kMaterialName, "BumpThenSpecular");
    w.BeginWithPercentage(kBumpMap, 10).End();
    w.BeginWithPercentage(0xA204, 100).StringChunk(kMapName, "spec2.png").End();
    w.End();
  }));
  const T3dsMaterial& shine = loaded.Material(0);
  EXPECT_EQ(shine.TextureName, "colour.jpg");
  EXPECT_TRUE(shine.HasTexture);
  EXPECT_FALSE(shine.HasBumpMap || shine.HasOpacityMap);
  std::vector<std::pair<std::string, std::string>> others;
  for (const auto& map : shine.OtherMaps) others.emplace_back(map.Kind, map.FileName);
  EXPECT_EQ(others, (std::vector<std::pair<std::string, std::string>>{{"specular map", "shine.png"},
                                                                       {"shininess map", "gloss.png"},
                                                                       {"reflection map", "sky.jpg"},
                                                                       {"self-illumination map", "glow.tga"},
                                                                       {"second texture map", "detail.bmp"}}));
  const T3dsMaterial& bump = loaded.Material(2);
  EXPECT_FALSE(bump.HasBumpMap);
  EXPECT_EQ(bump.BumpMapName, "");
  ASSERT_EQ(bump.OtherMaps.size(), 1u);
  EXPECT_EQ(bump.OtherMaps[0].FileName, "spec2.png");
  const T3dsMaterial& stray = loaded.Material(1);
  EXPECT_EQ(stray.TextureName, "after.tga");
  EXPECT_TRUE(stray.OtherMaps.empty());
}

TEST(Loader3ds, FacesOutsideEveryGroup) {
  const std::vector<std::array<float, 3>> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<std::array<uint16_t, 3>> faces = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
  auto material = [](W& w) { w.Begin(kMaterialEntry).StringChunk(kMaterialName, "Red").End(); };
  enum TMaterialAt { kNone, kBefore, kAfter };  // where the file holds material "Red"
  struct TCase {
    const char* Name;
    TMaterialAt MaterialAt;
    std::vector<std::pair<std::string, std::vector<uint16_t>>> Groups;
    std::vector<uint16_t> Expected;
  };
  // Two rules act at different times. A group looks up its material when it is read, whereas faces
  // in no group are given material 0 with regard to the whole file. In the third case face 1
  // therefore stays without a material although "Red" follows, while faces 0 and 2 get it.
  const TCase cases[] = {
      {"a group without faces leaves FaceMaterials empty", kBefore, {{"Red", {}}}, {}},
      {"faces outside the groups get material 0", kBefore, {{"Red", {1}}, {"Gone", {2}}}, {0, 0, kNoMaterial}},
      // A group finds only the materials read before it, but the faces
      // outside every group get material 0 since the model has one.
      {"a material after the object still gives material 0", kAfter, {{"Red", {1}}}, {0, kNoMaterial, 0}},
      // Without any material there is no material 0 to draw with.
      {"without materials they get none", kNone, {{"Gone", {1}}}, {kNoMaterial, kNoMaterial, kNoMaterial}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoaded loaded = Load(File([&](W& w) {
      if (c.MaterialAt == kBefore) material(w);
      Mesh(w, "M", three, faces, c.Groups);
      if (c.MaterialAt == kAfter) material(w);
    }));
    EXPECT_EQ(loaded.Mesh(0).FaceMaterials, c.Expected);
    // Group names are kept for every group, including one without faces and one whose material was
    // not found.
    EXPECT_EQ(loaded.Mesh(0).GroupMaterialNames.size(), c.Groups.size());
  }
}

// The order of a mesh's lists inside its named object does not matter: the
// faces are checked when the object ends. A texture-coordinate list shorter
// than the vertex list is padded with (0, 0).
TEST(Loader3ds, ListsOfAnObjectInAnyOrder) {
  const std::vector<std::array<float, 3>> three = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  struct TCase {
    const char* Name;
    std::function<void(W&)> Lists;  // the triangle mesh's sub-chunks
    std::vector<TTexCoord> TexCoords;
  };
  // The texture coordinates are where the order does show. A vertex list resets them, so
  // coordinates read before it are lost, while a list read after it overwrites the first entries
  // and leaves the rest at (0, 0).
  const TCase cases[] = {
      {"faces before vertices", [&](W& w) { w.BeginFaceList({{0, 1, 2}}).FaceGroup("Red", {0}).End().VertexList(three); },
       {{0, 0}, {0, 0}, {0, 0}}},
      {"faces, texture coordinates, then vertices",
       [&](W& w) { w.BeginFaceList({{0, 1, 2}}).FaceGroup("Red", {0}).End().TexCoordList({{1, 1}}).VertexList(three); },
       {{0, 0}, {0, 0}, {0, 0}}},  // the vertex list sets every coordinate to (0, 0)
      {"short texture coordinates after the vertices",
       [&](W& w) { w.VertexList(three).TexCoordList({{0.5f, 0.25f}}).BeginFaceList({{0, 1, 2}}).FaceGroup("Red", {0}).End(); },
       {{0.5f, 0.25f}, {0, 0}, {0, 0}}},
      {"short texture coordinates after the faces",
       [&](W& w) { w.VertexList(three).BeginFaceList({{0, 1, 2}}).FaceGroup("Red", {0}).End().TexCoordList({{1, 2}, {3, 4}}); },
       {{1, 2}, {3, 4}, {0, 0}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoaded loaded = Load(File([&](W& w) {
      w.Begin(kMaterialEntry).StringChunk(kMaterialName, "Red").End();
      // The object is written by hand because Mesh always puts the vertices first. The case fills
      // in the triangle mesh, and the two End calls after it close the mesh and the object.
      w.Begin(kNamedObject).Str("M").Begin(kTriangleMesh);
      c.Lists(w);
      w.End().End();
      // A second object follows, so the first one's end is a chunk boundary.
      Mesh(w, "N", three, {{2, 1, 0}});
    }));
    const T3dsMesh& mesh = loaded.Mesh(0);
    EXPECT_EQ(mesh.NumVertices, 3);
    EXPECT_EQ(mesh.Indices, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(mesh.FaceMaterials, (std::vector<uint16_t>{0}));
    EXPECT_EQ(mesh.TexCoords, c.TexCoords);
    // The normal and the limits need both lists, so they show that finishing ran with the vertices
    // in place, even where the faces came first.
    ExpectVector(mesh.Normals[0], 0, 0, 1);
    ExpectVector(mesh.BoundsMax, 1, 1, 0);
    // The second object uses the reverse winding, so indices taken over from the first object
    // would be noticed.
    EXPECT_EQ(loaded.Mesh(1).Indices, (std::vector<uint16_t>{2, 1, 0}));
  }
}

TEST(Loader3ds, TexCoordsAreStoredAsRead) {
  TLoaded loaded = Load(File([](W& w) {
    // The values are chosen to reveal any change: 0.75 would show a flipped V (0.25), and 2 would
    // show clamping to the range 0 to 1.
    Mesh(w, "M", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}, {{0.25f, 0.75f}, {1, 0}, {0.5f, 2}});
  }));
  EXPECT_EQ(loaded.Mesh(0).TexCoords, (std::vector<TTexCoord>{{0.25f, 0.75f}, {1, 0}, {0.5f, 2}}));
  ExpectVector(loaded.Mesh(0).Normals[0], 0, 0, 1);
}

TEST(Loader3ds, MeshCounting) {
  struct TCase {
    const char* Name;
    std::function<void(W&)> Editor;
    int32_t NumMeshes;
    size_t Meshes;
  };
  // NumMeshes and the length of Meshes are different numbers. Each named object adds a mesh, but
  // it is counted only when it holds a triangle mesh, a light or a camera, and then once however
  // many it holds.
  const TCase cases[] = {
      {"an object without geometry adds a mesh but does not count",
       [](W& w) {
         w.Begin(kNamedObject).Str("Empty").Begin(0x4010).End().End();
         Mesh(w, "Box", kCubeVertices, kCubeFaces);
         // "Last" has a triangle mesh chunk with empty lists. That chunk is enough for it to
         // count, so this case gives 2 counted meshes out of 3.
         Mesh(w, "Last", {}, {});
       },
       2, 3},
      {"an object with two triangle meshes counts once",
       [](W& w) {
         w.Begin(kNamedObject).Str("Twice").Leaf(kTriangleMesh).Leaf(kTriangleMesh).End();
       },
       1, 1},
      {"an object with a light and a camera counts once",
       [](W& w) { w.Begin(kNamedObject).Str("Both").Leaf(kLight).Leaf(kCamera).End(); }, 1, 1},
      {"a vertex list of count 0 after one of count 3",
       [](W& w) {
         w.Begin(kNamedObject).Str("Nothing").Begin(kTriangleMesh);
         // A later vertex list replaces the earlier one instead of adding to it, so the mesh ends
         // with no vertices.
         w.VertexList({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}).VertexList({});
         w.End().End();
       },
       1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoaded loaded = Load(File(c.Editor));
    EXPECT_EQ(loaded.Model->NumMeshes, c.NumMeshes);
    EXPECT_EQ(loaded.Model->Meshes.size(), c.Meshes);
    // The draw order has an entry for every mesh, including those that NumMeshes leaves out. Code
    // that walks it must use the length of the list, not NumMeshes.
    EXPECT_EQ(loaded.Model->DrawOrder.size(), c.Meshes);
    EXPECT_EQ(loaded.Mesh(c.Meshes - 1).NumVertices, 0);
  }
}

TEST(Loader3ds, PivotsFollowObjectNodeCountAndIgnoreExtraNodes) {
  TLoaded loaded = Load(File(
      [](W& w) {
        // All vertices lie at the origin, so after loading each one is simply the negative pivot
        // times 0.1, for example (0 - 4) * 0.1 = -0.4 for mesh B.
        Mesh(w, "A", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
        Mesh(w, "B", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
      },
      [](W& w) {
        // With no object node counted yet there is no mesh for this pivot, so it must be ignored
        // and not given to mesh 0.
        w.Begin(kPivot).Floats({9, 9, 9}).End();                       // before any object node
        w.Begin(0xB001).Begin(kPivot).Floats({7, 7, 7}).End().End();  // not an object node: skipped whole
        ObjectNode(w, 1, 2, 3);
        ObjectNode(w, 4, 5, 6);
        ObjectNode(w, 8, 8, 8);  // a third node: there is no third mesh
      }));
  ExpectVector(loaded.Mesh(0).Pivot, 1, 2, 3);
  ExpectVector(loaded.Mesh(1).Pivot, 4, 5, 6);
  ExpectVector(loaded.Mesh(1).Vertices[0], -0.4f, -0.5f, -0.6f);
}

TEST(Loader3ds, SkippingReloadAndFileLoading) {
  // An unknown chunk is skipped with everything in it, even what looks like
  // an object; a last chunk whose length runs past the end ends the loop;
  // fewer than 6 trailing bytes end it too.
  std::string bytes = File([](W& w) {
    w.Begin(0x1234).Begin(kNamedObject).Str("Hidden").Leaf(kTriangleMesh).End().End();
    Mesh(w, "Seen", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  });
  std::string overlong = bytes + W().Header(0x5555, 1000).Raw("abc").Take();
  std::string tail = bytes + std::string("\x01\x02\x03", 3);
  for (const std::string* file : {&bytes, &overlong, &tail}) {
    TLoaded loaded = Load(*file);
    ASSERT_EQ(loaded.Model->Meshes.size(), 1u);
    EXPECT_EQ(loaded.Mesh(0).Name, "Seen");
  }
  // Both come after the model's data, so the model is whole, and the load
  // says where the file ends.
  const std::string end = std::to_string(bytes.size());
  EXPECT_EQ(Load(bytes).Model->Warnings, std::vector<std::string>{});
  EXPECT_EQ(Load(overlong).Model->Warnings,
            std::vector<std::string>{"3DS file is cut short at offset " + std::to_string(overlong.size()) +
                                     ", after the model's data: chunk 0x5555 at offset " + end +
                                     " needs 1000 bytes, 9 remain"});
  EXPECT_EQ(Load(tail).Model->Warnings,
            std::vector<std::string>{"3DS file is cut short at offset " + std::to_string(tail.size()) +
                                     ", after the model's data: the chunk header at offset " + end +
                                     " needs 6 bytes, 3 remain"});

  // A second load into the same model starts from empty lists.
  TAll3dsMesh model;
  for (int i = 0; i < 2; ++i) {
    TMemoryStream stream(Scene(true));
    model.Load3dsFromStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size());
  }
  EXPECT_EQ(model.Meshes.size(), 3u);
  EXPECT_EQ(model.Materials.size(), 2u);
  EXPECT_EQ(model.NumMeshes, 3);
  EXPECT_EQ(model.DrawOrder, (std::vector<int32_t>{0, 2, 1}));
  EXPECT_FLOAT_EQ(model.Scale, 1.0f);

  // Through LoadFromFile, the extension compared without regard to case.
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("loader3ds_" + std::to_string(::getpid()) + ".3DS");
  {
    std::ofstream out(path, std::ios::binary);
    out << Scene(true);
  }
  TAll3dsMesh fromFile;
  fromFile.LoadFromFile(path.string());
  std::filesystem::remove(path);
  EXPECT_EQ(fromFile.NumMeshes, 3);
  ExpectVector(fromFile.GetMesh(1)->Vertices[6], 9, 10, 10);

  TAll3dsMesh missing;
  try {
    missing.Load3dsFromFile("/nonexistent/box.3ds");
    FAIL() << "no error";
  } catch (const TException& error) {
    EXPECT_STREQ(error.what(), "Cannot open file /nonexistent/box.3ds");
  }
}


// Every cut of a whole file says where it falls. A cut anywhere in the
// editor block (inside a chunk or between two) ends the load with an error
// that names the innermost chunk cut and its offset; a cut after it (in the
// keyframer) loads the model's data whole, with a warning that names the
// offset where the file ends. Either way the model is safe to draw.
TEST(Loader3ds, EveryCutOfAFileSaysWhereItFalls) {
  const std::string whole = Scene(true);
  ASSERT_EQ(whole.substr(16, 2), "\x3D\x3D");  // the editor block, after the main chunk and version
  const size_t editorEnd = 16 + (static_cast<unsigned char>(whole[18]) | static_cast<unsigned char>(whole[19]) << 8);
  ASSERT_LT(editorEnd, whole.size());
  EXPECT_EQ(Load(whole).Model->Warnings, std::vector<std::string>{});
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
    TAll3dsMesh model;
    TMemoryStream stream(whole.substr(0, cut));
    std::string error;
    try {
      model.Load3dsFromStream(stream);
    } catch (const TException& e) {
      error = e.what();
    }
    EXPECT_EQ(ModelConsistencyProblem(model), "");
    if (cut < editorEnd) {
      EXPECT_TRUE(std::regex_match(error, std::regex("3DS file is cut short: (chunk 0x[0-9A-F]{4}|the chunk header) "
                                                     "at offset [0-9]+ needs [0-9]+ bytes, [0-9]+ remain.*")))
          << error;
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(model.NumMeshes, 3);
      EXPECT_EQ(model.NumMaterials, 2);
      ASSERT_EQ(model.Warnings.size(), 1u);
      const std::string start = "3DS file is cut short at offset " + std::to_string(cut) + ", after the model's data: ";
      EXPECT_EQ(model.Warnings[0].substr(0, start.size()), start);
    }
  }
}

// An empty stream or file is no model: the load says so and leaves the
// model as it was.
TEST(Loader3ds, EmptyDataIsAnError) {
  TAll3dsMesh model;
  TMemoryStream empty("");
  EXPECT_THROW(
      {
        try {
          model.Load3dsFromStream(empty);
        } catch (const TException& error) {
          EXPECT_STREQ(error.what(), "The 3DS data is empty");
          throw;
        }
      },
      TException);
  TMemoryStream atEnd("xyz");
  atEnd.SetPosition(3);
  EXPECT_THROW(model.Load3dsFromStream(atEnd), TException);

  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("loader3ds_empty_" + std::to_string(::getpid()) + ".3ds");
  { std::ofstream out(path, std::ios::binary); }
  try {
    model.LoadFromFile(path.string());
    ADD_FAILURE() << "an empty file loaded";
  } catch (const TException& error) {
    EXPECT_EQ(std::string(error.what()), path.string() + " is empty");
  }
  std::filesystem::remove(path);
}

// Broken files: each case writes its editor block and notes where the chunk
// at fault begins; the error must name that offset. Cases with an empty
// message load (what they break is harmless).
TEST(Loader3ds, MalformedData) {
  using TBuild = std::function<void(W&, size_t&)>;
  const std::vector<std::array<float, 3>> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  auto object = [](W& w) { w.Begin(kNamedObject).Str("M").Begin(kTriangleMesh); };
  struct TCase {
    const char* Name;
    TBuild Build;
    const char* Message;  // printf pattern with the offset, "" when the file loads
  };
  const TCase cases[] = {
      {"skipped chunk shorter than its header",
       [](W& w, size_t& at) { at = w.Size(), w.Header(0x1234, 3).U32(0).U32(0); },
       "3DS chunk 0x1234 at offset %zu has length 3, below its 6-byte header"},
      {"light chunk of length 0",
       [&](W& w, size_t& at) { w.Begin(kNamedObject).Str("L"), at = w.Size(), w.Header(kLight, 0).U32(0); },
       "3DS chunk 0x4600 at offset %zu has length 0, below its 6-byte header"},
      {"material name without its zero",
       [](W& w, size_t& at) { at = w.Size(), w.Header(kMaterialName, 9).Raw("abc"); },
       "3DS chunk 0xA000 at offset %zu: string without terminating zero"},
      {"object name at the very end",
       [](W& w, size_t& at) { at = w.Size(), w.Header(kNamedObject, 6); },
       "3DS chunk 0x4000 at offset %zu: string without terminating zero"},
      {"vertex count past the data",
       [&](W& w, size_t& at) { object(w), at = w.Size(), w.Header(0x4110, 20).U16(1000).Floats({1, 2, 3}); },
       "3DS vertex list at offset %zu: 1000 entries need 12000 bytes, but only 12 remain"},
      {"texture coordinate count past the data",
       [&](W& w, size_t& at) { object(w), w.VertexList(three), at = w.Size(), w.Header(0x4140, 8).U16(5); },
       "3DS texture coordinate list at offset %zu: 5 entries need 40 bytes, but only 0 remain"},
      {"face count past the data",
       [&](W& w, size_t& at) { object(w), w.VertexList(three), at = w.Size(), w.Header(0x4120, 8).U16(2).U16(0); },
       "3DS face list at offset %zu: 2 entries need 16 bytes, but only 2 remain"},
      {"face-group count past the data",
       [&](W& w, size_t& at) {
         object(w), w.VertexList(three).BeginFaceList({{0, 1, 2}});
         at = w.Size(), w.Header(0x4130, 8).Str("X").U16(3).U16(0);
       },
       "3DS face-material group at offset %zu: 3 entries need 6 bytes, but only 2 remain"},
      {"face naming a vertex past the list",
       [&](W& w, size_t& at) { object(w), w.VertexList(three), at = w.Size(), w.BeginFaceList({{0, 1, 2}, {1, 2, 3}}).End(); },
       "3DS face list at offset %zu: face 1 uses vertex 3, but mesh 'M' has 3 vertices"},
      {"face list before the vertex list",
       [&](W& w, size_t& at) { object(w), at = w.Size(), w.BeginFaceList({{0, 0, 0}}).End(); },
       "3DS face list at offset %zu: face 0 uses vertex 0, but mesh 'M' has 0 vertices"},
      {"face number past the face list",
       [&](W& w, size_t& at) {
         object(w), w.VertexList(three).BeginFaceList({{0, 1, 2}}).FaceGroup("X", {0});
         at = w.Size(), w.FaceGroup("Y", {1});
       },
       "3DS face-material group at offset %zu: face number 1, but mesh 'M' has 1 faces"},
      {"face group in a mesh without faces",
       [&](W& w, size_t& at) { object(w), w.VertexList(three), at = w.Size(), w.FaceGroup("X", {0}); },
       "3DS face-material group at offset %zu: face number 0, but mesh 'M' has 0 faces"},
      {"empty texture coordinate list is ignored",
       [&](W& w, size_t&) { object(w), w.VertexList(three).TexCoordList({}).BeginFaceList({{0, 1, 2}}).End(); }, ""},
      {"empty face list", [&](W& w, size_t&) { object(w), w.VertexList(three).BeginFaceList({}).End(); }, ""},
      {"empty texture coordinate list in a mesh without vertices",
       [&](W& w, size_t&) { object(w), w.TexCoordList({}); }, ""},
      {"256 face-material groups",
       [&](W& w, size_t& at) {
         object(w), w.VertexList(three).BeginFaceList({{0, 1, 2}});
         for (int i = 0; i < 255; ++i) w.FaceGroup("G", {0});
         at = w.Size(), w.FaceGroup("G", {0});
       },
       "3DS face-material group at offset %zu: mesh 'M' has more than 255 groups"},
      // Faces are checked against the vertices the object holds at its end,
      // so the error names the face list.
      {"vertex list that drops vertices the faces use",
       [&](W& w, size_t& at) {
         object(w), w.VertexList(three);
         at = w.Size(), w.BeginFaceList({{0, 1, 2}}).End();
         w.VertexList({{0, 0, 0}, {1, 1, 1}});
       },
       "3DS face list at offset %zu: face 0 uses vertex 2, but mesh 'M' has 2 vertices"},
      {"faces of one object against the vertex list of the next",
       [&](W& w, size_t& at) {
         object(w), at = w.Size(), w.BeginFaceList({{0, 1, 2}}).End();
         w.End().End(), object(w), w.VertexList(three);
       },
       "3DS face list at offset %zu: face 0 uses vertex 0, but mesh 'M' has 0 vertices"},
      {"vertex list after its object has ended",
       [&](W& w, size_t& at) {
         object(w), w.VertexList(three);
         at = w.Size(), w.BeginFaceList({{0, 1, 2}}).End();
         w.End().End(), w.VertexList({{0, 0, 0}});
       },
       "3DS face list at offset %zu: face 0 uses vertex 1, but mesh 'M' has 1 vertices"},
      // An error inside an object whose faces still wait for their vertices:
      // the partly loaded model must hold no face that names a missing vertex.
      {"error while faces wait for their vertex list",
       [&](W& w, size_t& at) {
         object(w), w.BeginFaceList({{0, 1, 2}}).FaceGroup("X", {0}).End();
         at = w.Size(), w.Header(kMaterialName, 9).Raw("abc");
       },
       "3DS chunk 0xA000 at offset %zu: string without terminating zero"},
      {"face list after face-material groups",
       [&](W& w, size_t& at) {
         object(w), w.VertexList(three).BeginFaceList({{0, 1, 2}}).FaceGroup("X", {0}).End();
         at = w.Size(), w.BeginFaceList({{0, 1, 2}, {0, 1, 2}}).End();
       },
       "3DS face list at offset %zu: mesh 'M' already has face-material groups"},
      {"vertex list before any object",
       [&](W& w, size_t& at) { at = w.Size(), w.VertexList(three); },
       "3DS vertex list at offset %zu stands before any named object"},
      {"triangle mesh before any object",
       [](W& w, size_t& at) { at = w.Size(), w.Leaf(kTriangleMesh); },
       "3DS triangle mesh at offset %zu stands before any named object"},
      {"camera before any object",
       [](W& w, size_t& at) { at = w.Size(), w.Leaf(kCamera); },
       "3DS camera at offset %zu stands before any named object"},
      {"face group before any object",
       [](W& w, size_t& at) { at = w.Size(), w.FaceGroup("X", {}); },
       "3DS face-material group at offset %zu stands before any named object"},
      {"transparency before any material",
       [](W& w, size_t& at) { at = w.Size(), w.BeginWithPercentage(kTransparency, 5).End(); },
       "3DS transparency at offset %zu stands before any material"},
      {"diffuse colour before any material",
       [](W& w, size_t& at) { at = w.Size(), w.Begin(kDiffuse).ColourBytes(1, 2, 3).End(); },
       "3DS diffuse colour at offset %zu stands before any material"},
      {"map name before any material",
       [](W& w, size_t& at) { at = w.Size(), w.StringChunk(kMapName, "a.tga"); },
       "3DS map file name at offset %zu stands before any material"},
      {"colour chunk before any material is ignored", [](W& w, size_t&) { w.ColourBytes(1, 2, 3); }, ""},
      // A chunk that runs past the end of the chunk around it is cut short
      // (the editor block begins at offset 16, the triangle mesh at 30).
      {"master scale cut short at the end",
       [](W& w, size_t& at) { at = w.Size(), w.Header(kMasterScale, 10).U16(0); },
       "3DS chunk 0x0100 at offset %zu needs 10 bytes, but only 8 remain in the chunk 0x3D3D at offset 16 around it"},
      {"vertex count cut short at the end",
       [&](W& w, size_t& at) { object(w), at = w.Size(), w.Header(0x4110, 8).U8(3); },
       "3DS chunk 0x4110 at offset %zu needs 8 bytes, but only 7 remain in the chunk 0x4100 at offset 30 around it"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    size_t at = 0;
    std::string bytes = File([&](W& w) { c.Build(w, at); });
    char expected[256];
    std::snprintf(expected, sizeof expected, c.Message, at);
    EXPECT_EQ(LoadError(bytes), expected);
  }
}

TEST(Loader3ds, LoadsFromTheStreamPositionAndReportsStreamOffsets) {
  std::string good = Scene(false);
  // Five bytes that are not part of the model stand in front. Loading starts at the stream's
  // current position and does not rewind, otherwise these bytes would be taken for a chunk header.
  TMemoryStream stream("12345" + good);
  stream.SetPosition(5);
  TAll3dsMesh model;
  model.Load3dsFromStream(stream);
  EXPECT_EQ(model.NumMeshes, 3);
  EXPECT_EQ(stream.Position(), stream.Size());

  // The vertex list follows the 6-byte main header, so its offset is 5 + 6 = 11. Offsets in
  // messages count from the start of the stream and not from where loading began.
  TMemoryStream broken("12345" + W().Header(0x4D4D, 20).Header(0x4110, 8).U16(1).Take());
  broken.SetPosition(5);
  TAll3dsMesh other;
  try {
    other.Load3dsFromStream(broken);
    FAIL() << "no error";
  } catch (const TException& error) {
    EXPECT_STREQ(error.what(), "3DS vertex list at offset 11 stands before any named object");
  }
}


// A file written by lib3ds. It stores its lists last-inserted first: the
// materials as Glass, Red and the objects as Eye (camera), Lamp (light), Box.
// Its only object node (for Box) therefore gives its pivot to mesh 0, the
// camera: pivots follow the count of object nodes, not names.
TEST(Loader3ds, FileWrittenByLib3ds) {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("lib3ds_scene_" + std::to_string(::getpid()) + ".3ds");
  // The writer is a separate program whose path comes from the build as a string literal. It gets
  // the output path as its only argument, and the single quotes keep paths with spaces in one
  // piece.
  std::string command = std::string("'") + KETREL_LIB3DS_WRITER + "' '" + path.string() + "'";
  // This is an ASSERT because there is no file to load when the writer fails. The command is
  // printed so that it can be run by hand.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  TAll3dsMesh model;
  model.Load3dsFromFile(path.string());
  std::filesystem::remove(path);
  EXPECT_EQ(ModelConsistencyProblem(model), "");

  ASSERT_EQ(model.NumMaterials, 2);
  const T3dsMaterial& glass = *model.Materials[0];
  const T3dsMaterial& red = *model.Materials[1];
  EXPECT_EQ(glass.Name, "Glass");
  EXPECT_EQ(red.Name, "Red");
  // The tolerance is one step of a colour byte. A component of 0.5 cannot be held exactly in a
  // byte: 128 / 255 is about 0.502.
  const float byte = 1.0f / 255.0f;
  for (const T3dsMaterial* m : {&glass, &red}) {
    // Ambient, diffuse and specular were written in this order.
    EXPECT_FALSE(m->HasAmbient);
    EXPECT_FALSE(m->HasDiffuse);
    EXPECT_TRUE(m->HasSpecular);
  }
  EXPECT_NEAR(red.Diffuse[2], 1.0f, byte);
  EXPECT_NEAR(red.Diffuse[1], 0.5f, byte);
  EXPECT_NEAR(red.Diffuse[0], 0.0f, byte);
  EXPECT_NEAR(red.Ambient[2], 0.2f, byte);
  EXPECT_NEAR(red.Specular[0], 0.9f, byte);
  EXPECT_NEAR(glass.Diffuse[0], 1.0f, byte);
  EXPECT_TRUE(red.TwoSided);
  EXPECT_FALSE(glass.TwoSided);
  EXPECT_FLOAT_EQ(red.Alpha, 1.0f);
  EXPECT_FLOAT_EQ(glass.Alpha, 0.75f);
  EXPECT_TRUE(red.HasTexture);
  EXPECT_EQ(red.TextureName, "red.tga");
  EXPECT_FALSE(red.HasBumpMap);
  EXPECT_FALSE(glass.HasTexture);
  EXPECT_TRUE(glass.HasBumpMap);
  EXPECT_EQ(glass.BumpMapName, "bump.tga");
  EXPECT_FLOAT_EQ(glass.BumpStrength, 0.005f);
  EXPECT_TRUE(glass.HasOpacityMap);
  EXPECT_EQ(glass.OpacityMapName, "mask.tga");

  ASSERT_EQ(model.Meshes.size(), 3u);
  EXPECT_EQ(model.NumMeshes, 3);
  EXPECT_EQ(model.Meshes[0]->Name, "Eye");
  EXPECT_EQ(model.Meshes[1]->Name, "Lamp");
  EXPECT_EQ(model.Meshes[0]->NumVertices, 0);
  EXPECT_EQ(model.Meshes[1]->NumVertices, 0);
  // The only object node is the first one, so its pivot goes to mesh 0. The box, which the node
  // was written for, keeps a zero pivot.
  ExpectVector(model.Meshes[0]->Pivot, 1, 0, 0);

  const T3dsMesh& box = *model.Meshes[2];
  EXPECT_EQ(box.Name, "Box");
  ExpectVector(box.Pivot, 0, 0, 0);
  ASSERT_EQ(box.NumVertices, 8);
  ASSERT_EQ(box.NumIndices, 36);
  for (size_t i = 0; i < 8; ++i) {
    // With a zero pivot and no master scale in effect, the expected vertices are just the cube's
    // corners divided by 10.
    ExpectVector(box.Vertices[i], kCubeVertices[i][0] / 10, kCubeVertices[i][1] / 10, kCubeVertices[i][2] / 10);
    // U and V follow different formulas, so swapped or flipped coordinates would show: vertex 4
    // has U = 0.5 and V = 0.75.
    EXPECT_FLOAT_EQ(box.TexCoords[i].U, static_cast<float>(i) / 8.0f);
    EXPECT_FLOAT_EQ(box.TexCoords[i].V, 1.0f - static_cast<float>(i) / 16.0f);
  }
  for (size_t f = 0; f < 12; ++f) EXPECT_EQ(box.Faces[f].Vertex, kCubeFaces[f]);
  // The numbers differ from the built scene because the materials are stored the other way round:
  // Red is 1 and Glass is 0. Faces 6 to 10 are in no group and get material 0, which is Glass
  // here, the same as face 11.
  EXPECT_EQ(box.FaceMaterials, (std::vector<uint16_t>{1, 1, 1, 1, kNoMaterial, kNoMaterial, 0, 0, 0, 0, 0, 0}));
  ExpectVector(box.Normals[0], -1, 0, 0);
  // The box holds the transparent Glass (face 11): it is drawn last.
  EXPECT_EQ(model.DrawOrder, (std::vector<int32_t>{0, 1, 2}));
}

}  // namespace
