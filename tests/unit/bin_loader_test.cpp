// The binary model loader, on files built here byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"

using namespace ketrel2;

namespace {

// Writes the fields of a binary model file, little-endian.
class TBinBuilder {
 public:
  // Appends the bytes as they are, with no length and no terminator. It writes the magic, and lets
  // a test lay down a string's bytes separately from its length.
  TBinBuilder& Raw(const std::string& bytes) {
    Bytes += bytes;
    return *this;
  }
  // Takes 64 bits so that signed values, unsigned bit patterns and counts near the 32-bit limit
  // all go through one method; the cast keeps the low 32 bits. The low byte goes first: 65537
  // (0x00010001) becomes 01 00 01 00, and -1 becomes four bytes FF.
  TBinBuilder& Int(int64_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) Bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
  // The float's bit pattern passes through Int unchanged: it widens to 64 bits as a non-negative
  // number and is cut back to the same 32 bits, so a value read back can be compared exactly.
  TBinBuilder& Float(float value) { return Int(std::bit_cast<uint32_t>(value)); }
  TBinBuilder& Floats(std::initializer_list<float> values) {
    for (float f : values) Float(f);
    return *this;
  }
  // A string with its length; a length of 0 or 1 is written without bytes.
  TBinBuilder& String(const std::string& text) {
    // The length written is the real size even when no byte follows. A one-character text such as
    // "A" therefore gives just the count 1 and loads as an empty name; tests that check a name
    // need two characters or more.
    Int(static_cast<int64_t>(text.size()));
    if (text.size() > 1) Bytes += text;
    return *this;
  }

  // Fields stand in the order Mesh writes them: five floats and the bone index, 24 bytes in the
  // file. A bone of -1 means that the vertex is bound to none.
  struct Vertex {
    float x, y, z, u, v;
    int32_t bone;
  };
  // Wider than the 16 bits the loader keeps, so that tests can write indices such as 65537 or
  // -65536 and see what is left of them.
  struct Corner {
    int64_t vertex, normal;
  };
  // One mesh record; `normalCount` is what the file claims.
  TBinBuilder& Mesh(const std::string& name, int64_t material, const std::vector<Vertex>& vertices,
                    const std::vector<TVector3>& normals, const std::vector<Corner>& corners,
                    const std::vector<int64_t>& triangleMaterials, int64_t normalCount = -2) {
    // A mesh with empty lists and a name of at most one character takes 20 bytes: name length,
    // material index and the three counts. The expected "needs ... bytes" numbers for mesh counts
    // below rest on that minimum.
    String(name).Int(material).Int(static_cast<int64_t>(vertices.size()));
    for (const Vertex& v : vertices) Floats({v.x, v.y, v.z, v.u, v.v}).Int(v.bone);
    // -2 stands for "write the true number", so a test can claim any count but -2. Only the claim
    // changes; the normals written after it are the ones passed in.
    Int(normalCount == -2 ? static_cast<int64_t>(normals.size()) : normalCount);
    for (const TVector3& n : normals) Floats({n.x, n.y, n.z});
    Int(static_cast<int64_t>(corners.size()));
    for (const Corner& c : corners) Int(c.vertex).Int(c.normal);
    // The list has no count of its own in the file. Its length follows from the corner count, one
    // entry for three corners, so callers must pass two materials for six corners to keep the
    // following fields in place.
    for (int64_t m : triangleMaterials) Int(m);
    return *this;
  }
  // One material record; colours are given red, green, blue as in the file.
  TBinBuilder& Material(const std::string& name, TVector3 ambient, TVector3 diffuse, float alpha, TVector3 specular,
                        const std::string& texture, const std::string& bump, float bumpStrength) {
    // With names of at most one character the record takes 56 bytes: three string lengths (12),
    // ten colour and alpha floats (40) and the bump strength (4). Longer names add their bytes to
    // that.
    String(name);
    Floats({ambient.x, ambient.y, ambient.z, diffuse.x, diffuse.y, diffuse.z, alpha});
    Floats({specular.x, specular.y, specular.z});
    String(texture).String(bump).Float(bumpStrength);
    return *this;
  }

  // Public, so that a test can take the finished file, cut it with substr or measure it to work
  // out offsets.
  std::string Bytes;
};

// The caller owns the model and an exception passes through, so a test can look at what a failed
// load left behind.
void Load(TAll3dsMesh& model, const std::string& bytes) {
  TMemoryStream stream(bytes);
  model.LoadBinFromStream(stream);
}

// Loads into a fresh model and gives back the error text. A load that succeeds gives "(loaded)",
// which matches none of the expected messages, so comparing the result also catches a missing
// error.
std::string LoadError(const std::string& bytes) {
  TAll3dsMesh model;
  try {
    Load(model, bytes);
  } catch (const TException& e) {
    return e.what();
  }
  return "(loaded)";
}

// A triangle over three of four vertices; vertex 3 is used by no triangle.
std::vector<TBinBuilder::Vertex> QuadVertices() {
  // The unused vertex lies far out at 100 on each axis: if it were counted in a bounding box, the
  // box would show it at once.
  return {{1, 2, 3, 0.25f, 0.75f, -1}, {4, -5, 6, 1, 0, 2}, {-7, 8, 9, 0, 1, 0}, {100, 100, 100, 0.5f, 0.5f, -1}};
}
// Four different directions, so that a swapped or shifted normal index changes the result.
std::vector<TVector3> QuadNormals() { return {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}}; }

// Two meshes (the first uses a transparent material) and two materials.
std::string TwoMeshFile() {
  // The sample most tests here share. Body's own material index 7 names no material in the file,
  // and still the file must load, because the per-triangle list decides. Its triangle uses
  // material 1, the one with alpha 0.5.
  TBinBuilder b;
  b.Raw("qmb").Int(2);
  b.Mesh("Body", 7, QuadVertices(), QuadNormals(), {{0, 3}, {1, 2}, {2, 1}}, {1});
  // Arm's second triangle runs through the same vertices in reverse order, and its material -1
  // means none, so the mesh covers both a valid and an absent triangle material.
  b.Mesh("Arm", 0, {{1, 1, 1, 0, 0, -1}, {2, 1, 1, 0, 0, -1}, {1, 2, 1, 0, 0, -1}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
         {{0, 0}, {1, 1}, {2, 2}, {2, 2}, {1, 1}, {0, 0}}, {0, -1});
  b.Int(2);
  // Each colour has three different channels, which makes a wrong channel order visible: red 0.1,
  // green 0.2, blue 0.3 must come back as TColourBGR{0.3, 0.2, 0.1}.
  b.Material("Skin", {0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, 1.0f, {0.7f, 0.8f, 0.9f}, "skin.tga", "", 0);
  b.Material("Glass", {0, 0, 0}, {1, 1, 1}, 0.5f, {0, 0, 0}, "glass.jpg", "bumps.bmp", 0.25f);
  return b.Bytes;
}

TEST(BinLoader, ReadsMeshesAndMaterialsAsStored) {
  TAll3dsMesh model;
  Load(model, TwoMeshFile());

  ASSERT_EQ(model.NumMeshes, 2);
  ASSERT_EQ(model.Meshes.size(), 2u);
  const T3dsMesh& body = *model.Meshes[0];
  EXPECT_EQ(body.Name, "Body");
  EXPECT_EQ(body.NumVertices, 4);
  EXPECT_EQ(body.Vertices, (std::vector<TVector3>{{1, 2, 3}, {4, -5, 6}, {-7, 8, 9}, {100, 100, 100}}));
  // Texture coordinates keep their stored v.
  EXPECT_EQ(body.TexCoords, (std::vector<TTexCoord>{{0.25f, 0.75f}, {1, 0}, {0, 1}, {0.5f, 0.5f}}));
  EXPECT_EQ(body.VertexBones, (std::vector<int32_t>{-1, 2, 0, -1}));
  EXPECT_EQ(body.Normals, QuadNormals());
  EXPECT_EQ(body.NumIndices, 3);
  EXPECT_EQ(body.Indices, (std::vector<uint16_t>{0, 1, 2}));
  // Normals are indexed separately from vertices: corner 0 pairs vertex 0 with normal 3, so the
  // two lists must not be mixed up.
  EXPECT_EQ(body.NormalIndices, (std::vector<uint16_t>{3, 2, 1}));
  // The mesh's own material index (7) is replaced by the triangle list.
  EXPECT_EQ(body.FaceMaterials, (std::vector<uint16_t>{1}));
  ASSERT_EQ(body.Faces.size(), 1u);
  EXPECT_EQ(body.Faces[0].Vertex, (std::array<uint16_t, 3>{0, 1, 2}));
  EXPECT_EQ(body.Faces[0].Normal, (std::array<uint16_t, 3>{3, 2, 1}));
  const auto& edges = body.Faces[0].Edges;
  // The three edges go round the triangle and close it: 0 to 1, 1 to 2, 2 back to 0.
  EXPECT_EQ(std::vector<int>({edges[0].V1, edges[0].V2, edges[1].V1, edges[1].V2, edges[2].V1, edges[2].V2}),
            std::vector<int>({0, 1, 1, 2, 2, 0}));
  EXPECT_EQ(edges[0].Counter + edges[1].Counter + edges[2].Counter, 0);
  EXPECT_TRUE(body.GroupMaterialNames.empty());

  const T3dsMesh& arm = *model.Meshes[1];
  EXPECT_EQ(arm.NumIndices, 6);
  ASSERT_EQ(arm.Faces.size(), 2u);
  EXPECT_EQ(arm.Faces[1].Vertex, (std::array<uint16_t, 3>{2, 1, 0}));
  EXPECT_EQ(arm.FaceMaterials, (std::vector<uint16_t>{0, kNoMaterial}));

  ASSERT_EQ(model.NumMaterials, 2);
  const T3dsMaterial& skin = *model.Materials[0];
  EXPECT_EQ(skin.Name, "Skin");
  // Stored blue, green, red.
  EXPECT_EQ(skin.Ambient, (TColourBGR{0.3f, 0.2f, 0.1f}));
  EXPECT_EQ(skin.Diffuse, (TColourBGR{0.6f, 0.5f, 0.4f}));
  EXPECT_EQ(skin.Specular, (TColourBGR{0.9f, 0.8f, 0.7f}));
  EXPECT_EQ(skin.Alpha, 1.0f);
  // The has-flags for texture and bump map follow from whether the name is empty; the format
  // stores no flag of its own for them.
  EXPECT_TRUE(skin.HasTexture);
  EXPECT_EQ(skin.TextureName, "skin.tga");
  EXPECT_FALSE(skin.HasBumpMap);
  EXPECT_EQ(skin.BumpMapName, "");
  EXPECT_FALSE(skin.HasAmbient || skin.HasDiffuse || skin.HasSpecular || skin.HasOpacityMap || skin.TwoSided);
  const T3dsMaterial& glass = *model.Materials[1];
  EXPECT_EQ(glass.Alpha, 0.5f);
  EXPECT_TRUE(glass.HasBumpMap);
  EXPECT_EQ(glass.BumpMapName, "bumps.bmp");
  EXPECT_EQ(glass.BumpStrength, 0.25f);
  EXPECT_EQ(glass.Owner, &model);

  // Finishing: boxes of the used vertices only, the model's box holding the
  // origin, and the mesh with the transparent material drawn last.
  EXPECT_EQ(body.BoundsMin, (TVector3{-7, -5, 3}));
  EXPECT_EQ(body.BoundsMax, (TVector3{4, 8, 9}));
  // Body alone starts at z = 3 and Arm at z = 1. The model's minimum z is 0 only because the
  // origin is included.
  EXPECT_EQ(model.BoundsMin, (TVector3{-7, -5, 0}));
  EXPECT_EQ(model.BoundsMax, (TVector3{4, 8, 9}));
  EXPECT_EQ(model.DrawOrder, (std::vector<int32_t>{1, 0}));
}

// Data without the magic is no binary model: the load says so and changes
// nothing (no finishing step runs); empty data says that it is empty.
TEST(BinLoader, WrongMagicChangesNothingAndRunsNoFinishingStep) {
  TAll3dsMesh model;
  // A model filled by hand, with a box of -1 that does not fit its vertex at 5. If the finishing
  // step ran after the failed load, it would replace the box and the check in the loop would
  // notice.
  T3dsMesh* mesh = model.CreateMesh();
  mesh->Vertices = {{5, 5, 5}};
  mesh->Indices = {0};
  mesh->NumIndices = 1;
  mesh->BoundsMin = mesh->BoundsMax = {-1, -1, -1};
  model.Meshes = {mesh};
  model.NumMeshes = 1;
  model.DrawOrder = {0};
  std::string file = TwoMeshFile();
  // Wrong case, a wrong last letter, reversed order and a magic that is too short. With "qm" the
  // replacement shortens the file, so its third byte is the low byte of the mesh count, 2, instead
  // of a letter.
  for (const std::string& magic : {std::string("QMB"), std::string("qmc"), std::string("bmq"), std::string("qm")}) {
    std::string bytes = file;
    bytes.replace(0, 3, magic);
    try {
      Load(model, bytes);
      ADD_FAILURE() << magic << " loaded";
    } catch (const TException& e) {
      EXPECT_STREQ(e.what(), "Binary model, offset 0: the data does not begin with the magic \"qmb\"") << magic;
    }
    // The same model goes through all four attempts, so these checks also show that the failures
    // leave nothing behind one after another.
    EXPECT_EQ(model.NumMeshes, 1) << magic;
    EXPECT_EQ(model.Meshes.size(), 1u) << magic;
    EXPECT_EQ(model.NumMaterials, 0) << magic;
    EXPECT_EQ(mesh->BoundsMin, (TVector3{-1, -1, -1})) << magic;  // CalcBounds did not run
  }
  EXPECT_EQ(LoadError(""), "The binary model data is empty");
  EXPECT_THROW(Load(model, ""), TException);
  EXPECT_EQ(model.NumMeshes, 1);
}

TEST(BinLoader, EmptyModels) {
  // Magic and two zero counts: a whole file of no meshes and no materials.
  // The magic alone is cut short before its mesh count.
  EXPECT_EQ(LoadError("qmb"), "Binary model is cut short at offset 3: the header needs 4 more bytes there, 0 remain");
  // Three bytes of magic and four of mesh count put the missing material count at offset 7. A mesh
  // count of 0 does not make the material count optional.
  EXPECT_EQ(LoadError(TBinBuilder().Raw("qmb").Int(0).Bytes),
            "Binary model is cut short at offset 7: the header needs 4 more bytes there, 0 remain");
  for (const std::string& bytes : {TBinBuilder().Raw("qmb").Int(0).Int(0).Bytes}) {
    TAll3dsMesh model;
    Load(model, bytes);
    EXPECT_EQ(model.NumMeshes, 0);
    EXPECT_EQ(model.NumMaterials, 0);
    EXPECT_TRUE(model.Meshes.empty() && model.DrawOrder.empty() && model.Materials.empty());
    EXPECT_EQ(model.BoundsMin, TVector3{});
    EXPECT_EQ(model.BoundsMax, TVector3{});
  }
}

TEST(BinLoader, MeshWithoutCornersHasNoTriangleLists) {
  TBinBuilder b;
  // The mesh names material 3 although the file has none. With no corners there is no triangle to
  // use a material, so the load must still succeed, and the vertices are kept.
  b.Raw("qmb").Int(1).Mesh("Empty", 3, QuadVertices(), QuadNormals(), {}, {}).Int(0);
  TAll3dsMesh model;
  Load(model, b.Bytes);
  const T3dsMesh& mesh = *model.Meshes[0];
  EXPECT_EQ(mesh.NumIndices, 0);
  EXPECT_TRUE(mesh.Indices.empty());
  EXPECT_TRUE(mesh.NormalIndices.empty());
  EXPECT_TRUE(mesh.FaceMaterials.empty());
  EXPECT_TRUE(mesh.Faces.empty());
  EXPECT_EQ(mesh.NumVertices, 4);
}

TEST(BinLoader, IndicesKeepTheirLow16Bits) {
  // 65,537 names vertex 1, 65,536 + 2 normal 2, and -1 as a triangle's
  // material is "no material".
  TBinBuilder b;
  b.Raw("qmb").Int(1);
  // Besides the cases named above, the normal index -65536 (0xFFFF0000) and the triangle material
  // 65536 both keep 0. The single material below is needed for that last index to be valid.
  b.Mesh("M", -1, QuadVertices(), QuadNormals(), {{65537, 65538}, {0, 0}, {2, -65536}, {3, 3}, {2, 2}, {1, 1}},
         {-1, 65536});
  b.Int(1).Material("Only", {}, {}, 1, {}, "", "", 0);
  TAll3dsMesh model;
  Load(model, b.Bytes);
  const T3dsMesh& mesh = *model.Meshes[0];
  EXPECT_EQ(mesh.Indices, (std::vector<uint16_t>{1, 0, 2, 3, 2, 1}));
  EXPECT_EQ(mesh.NormalIndices, (std::vector<uint16_t>{2, 0, 0, 3, 2, 1}));
  EXPECT_EQ(mesh.FaceMaterials, (std::vector<uint16_t>{kNoMaterial, 0}));
  EXPECT_EQ(mesh.Faces[0].Vertex, (std::array<uint16_t, 3>{1, 0, 2}));
}

TEST(BinLoader, NameLengthOfOneReadsNoByte) {
  // Lengths 0 and 1 are followed directly by the next field.
  TBinBuilder b;
  b.Raw("qmb").Int(1).Int(1).Int(0).Int(0).Int(0).Int(0);  // mesh: name length 1, no vertices, no corners
  b.Int(1).Int(1);                                          // material: name length 1
  // In file order: ambient, diffuse, alpha (0.75), specular. If a byte were read for a name of
  // length 1, these fields would shift and the values checked below would no longer match.
  b.Floats({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.75f, 0.7f, 0.8f, 0.9f});
  b.Int(1);       // texture name length 1: no byte
  b.Int(4).Raw("bump");
  b.Float(2.5f);
  TAll3dsMesh model;
  Load(model, b.Bytes);
  EXPECT_EQ(model.Meshes[0]->Name, "");
  const T3dsMaterial& m = *model.Materials[0];
  EXPECT_EQ(m.Name, "");
  EXPECT_FALSE(m.HasTexture);
  EXPECT_EQ(m.TextureName, "");
  EXPECT_TRUE(m.HasBumpMap);
  EXPECT_EQ(m.BumpMapName, "bump");
  EXPECT_EQ(m.BumpStrength, 2.5f);
  EXPECT_EQ(m.Alpha, 0.75f);
}

TEST(BinLoader, ReadsOneNormalPerVertexWhateverTheNormalCountSays) {
  // Four normals are written each time, whatever is claimed. Believing 0 or 1 would leave normals
  // to be read as the corner count, and believing 1000 would ask for 12,000 bytes. The material's
  // name afterwards shows that reading went on at the right place.
  for (int64_t normalCount : {0, 1, 4, 1000}) {
    TBinBuilder b;
    b.Raw("qmb").Int(1).Mesh("M", 0, QuadVertices(), QuadNormals(), {{0, 3}, {1, 2}, {2, 1}}, {0}, normalCount);
    b.Int(1).Material("Mat", {}, {}, 1, {}, "", "", 0);
    TAll3dsMesh model;
    Load(model, b.Bytes);
    EXPECT_EQ(model.Meshes[0]->Normals, QuadNormals()) << normalCount;
    EXPECT_EQ(model.Materials[0]->Name, "Mat") << normalCount;
  }
}

TEST(BinLoader, MissingFieldsAtTheEndAreACut) {
  // The last material's bump strength is cut off (the fixed part of the
  // record still fits, its texture name being long enough): the error names
  // the offset where the field begins.
  TBinBuilder b;
  // The file is 78 bytes: 11 of header and counts and 67 of material. Cut to 76, it still has 65
  // bytes after the material count, more than the minimum of 56, so the count check passes and the
  // load fails only at the strength, offset 74.
  b.Raw("qmb").Int(0).Int(1).Material("Mat", {1, 1, 1}, {1, 1, 1}, 1, {1, 1, 1}, "wood.tga", "", 3.0f);
  TAll3dsMesh model;
  const std::string cut = b.Bytes.substr(0, b.Bytes.size() - 2);
  EXPECT_EQ(LoadError(cut), "Binary model is cut short at offset " + std::to_string(b.Bytes.size() - 4) +
                                ": material 0 needs 4 more bytes there, 2 remain");
  // LoadError discards its model, so the cut file is loaded once more into one that can be
  // inspected.
  EXPECT_THROW(Load(model, cut), TException);
  EXPECT_EQ(model.Materials[0]->TextureName, "wood.tga");  // what was read stays
}

// No record of a list may be cut short by the end of the file, the last
// one neither: the error names the offset (a count whose records cannot fit
// is found before any of them is read).
TEST(BinLoader, NoRecordOfAListMayBeCutShort) {
  const TVector3 grey{0.5f, 0.5f, 0.5f};
  TBinBuilder oneMesh;
  oneMesh.Raw("qmb").Int(1).Mesh("Box", 0, QuadVertices(), QuadNormals(), {{0, 0}, {1, 1}, {2, 2}}, {-1});
  TBinBuilder twoMaterials;
  twoMaterials.Raw("qmb").Int(0).Int(2);
  twoMaterials.Material("A", grey, grey, 1, grey, "wood.tga", "", 2.0f).Material("B", grey, grey, 1, grey, "", "", 3.0f);
  // "A" takes 64 bytes, the minimum of 56 plus the 8 of "wood.tga", so its record ends at 11 + 64
  // = 75 of 131 bytes.
  const size_t firstMaterialEnd = twoMaterials.Bytes.size() - 56;  // "B" has one-character names: 56 bytes
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Error;  // part of the message, nullptr when the file loads
    std::function<void(const TAll3dsMesh&)> Check;
  };
  // The remaining sizes follow from the record layouts. Dropping 16 bytes from the materials
  // leaves 131 - 16 - 11 = 104. In oneMesh 32 bytes follow the normals (corner count, three
  // corners, one triangle material), so dropping 60 takes 28 of the 48 normal bytes and leaves 20.
  // In the last case "A" takes 20 bytes and the unfinished mesh 12, which makes 32 of the 40
  // needed.
  const TCase cases[] = {
      {"last material without its specular blue and everything after",
       twoMaterials.Bytes.substr(0, twoMaterials.Bytes.size() - 16),
       "at offset 11: material count 2 needs 112 bytes, but only 104 remain", nullptr},
      {"last material with only its first byte", twoMaterials.Bytes.substr(0, firstMaterialEnd + 1),
       "at offset 11: material count 2 needs 112 bytes, but only 65 remain", nullptr},
      {"last material missing", twoMaterials.Bytes.substr(0, firstMaterialEnd),
       "at offset 11: material count 2 needs 112 bytes, but only 64 remain", nullptr},
      {"material before the last cut short", twoMaterials.Bytes.substr(0, firstMaterialEnd - 4),
       "at offset 11: material count 2 needs 112 bytes, but only 60 remain", nullptr},
      // The lists inside the last mesh follow the same rule.
      {"last mesh cut before its last two normals", oneMesh.Bytes.substr(0, oneMesh.Bytes.size() - 60),
       "mesh 0 normal list of 4 vertices needs 48 bytes, but only 20 remain", nullptr},
      {"last mesh cut inside its last normal", oneMesh.Bytes.substr(0, oneMesh.Bytes.size() - 40),
       "mesh 0 normal list of 4 vertices needs 48 bytes, but only 40 remain", nullptr},
      {"last mesh without half its triangle material and the material count",
       oneMesh.Bytes.substr(0, oneMesh.Bytes.size() - 2),
       "mesh 0 triangle material list of 1 triangles needs 4 bytes, but only 2 remain", nullptr},
      {"last mesh of a name and a material index",
       TBinBuilder().Raw("qmb").Int(2).Mesh("A", 0, {}, {}, {}, {}).String("Last").Int(0).Bytes,
       "at offset 7: mesh count 2 needs 40 bytes, but only 32 remain", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAll3dsMesh model;
    try {
      Load(model, c.Bytes);
      if (c.Error) ADD_FAILURE() << "loaded";
      else c.Check(model);
    } catch (const TException& e) {
      if (c.Error) EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
      else ADD_FAILURE() << e.what();
    }
  }
}

TEST(BinLoader, EveryTruncationFailsCleanlyAndSaysWhere) {
  // Cut the file at every length: each load raises an error that names the
  // offset where the data ran out, and whatever it leaves behind only holds
  // indices that stay in their lists.
  const std::string file = TwoMeshFile();
  std::vector<size_t> loaded;
  const std::regex cutForm("Binary model is cut short at offset ([0-9]+): .*");
  // Stops one short of the full length; the uncut file is loaded separately at the end. A length
  // that loads by mistake is collected rather than failing at once, so the final comparison lists
  // all of them.
  for (size_t length = 0; length < file.size(); ++length) {
    TAll3dsMesh model;
    try {
      Load(model, file.substr(0, length));
      loaded.push_back(length);
    } catch (const TException& e) {
      const std::string message = e.what();
      std::smatch match;
      if (length == 0) {
        EXPECT_EQ(message, "The binary model data is empty");
      } else if (length < 3) {
        EXPECT_EQ(message, "Binary model, offset 0: the data does not begin with the magic \"qmb\"");
      } else if (std::regex_match(message, match, cutForm)) {
        // The reported offset is where the unreadable field or list begins, so it can equal the
        // cut length when no byte of it is left, but never lie beyond it.
        EXPECT_LE(std::stoul(match[1]), length) << message;
      } else {
        ADD_FAILURE() << length << ": " << message;
      }
    }
    // The counters and the list sizes must agree even after a failed load, since code that walks
    // the model may use either one.
    EXPECT_EQ(model.NumMeshes, static_cast<int32_t>(model.Meshes.size()));
    EXPECT_EQ(model.NumMaterials, static_cast<int32_t>(model.Materials.size()));
    for (const T3dsMesh* mesh : model.Meshes) {
      // ASSERT rather than EXPECT: the loop below indexes by these sizes, so the test stops if
      // they disagree.
      ASSERT_EQ(mesh->Indices.size(), static_cast<size_t>(mesh->NumIndices));
      ASSERT_EQ(mesh->Faces.size() * 3, mesh->Indices.size());
      for (size_t i = 0; i < mesh->Indices.size(); ++i) {
        EXPECT_LT(mesh->Indices[i], mesh->Vertices.size());
        EXPECT_LT(mesh->NormalIndices[i], mesh->Normals.size());
      }
      // A mesh may keep its triangle materials only if the materials they name exist. After a cut
      // inside the material list, an index left without its material would fail here.
      for (uint16_t m : mesh->FaceMaterials) {
        if (m != kNoMaterial) {
          EXPECT_LT(m, model.Materials.size());
        }
      }
    }
  }
  // No cut loads; the whole file does.
  EXPECT_EQ(loaded, std::vector<size_t>{});
  TAll3dsMesh whole;
  Load(whole, file);
  EXPECT_EQ(whole.NumMeshes, 2);
}

struct TBadCountCase {
  const char* name;
  std::string bytes;
  const char* message;  // part of the error text
};

std::vector<TBadCountCase> BadCountCases() {
  // Writes a mesh up to its corner count, with lengths and counts but no data for them. The 64
  // zero bytes let the file pass the 20-byte minimum for one mesh, so that the load gets as far as
  // the count under test.
  auto mesh = [](int64_t nameLength, int64_t vertices, int64_t corners) {
    return TBinBuilder().Raw("qmb").Int(1).Int(nameLength).Int(0).Int(vertices).Int(0).Int(corners).Bytes +
           std::string(64, '\0');
  };
  // Stops after the first length that is not 0, because that is where the load has to end. The 64
  // zero bytes carry the record past the 56-byte minimum and are all that is left for the string
  // to take.
  auto material = [](int64_t nameLength, int64_t textureLength, int64_t bumpLength) {
    TBinBuilder b;
    b.Raw("qmb").Int(0).Int(1).Int(nameLength);
    if (nameLength > 0) return b.Bytes + std::string(64, '\0');
    b.Floats({0, 0, 0, 0, 0, 0, 1, 0, 0, 0}).Int(textureLength);
    if (textureLength > 0) return b.Bytes + std::string(64, '\0');
    b.Int(bumpLength);
    return b.Bytes + std::string(64, '\0');
  };
  // Some numbers are picked so that only one rule is broken. The corner counts 0x7FFFFFFE and -3
  // are multiples of three, so they fail for their size or sign and not as incomplete triangles. A
  // texture name of 65 is one byte more than the 64 that follow. At 24 bytes a vertex, 0x7FFFFFFF
  // vertices would need over 51 billion bytes, far more than 32 bits can count.
  return {
      {"mesh count", TBinBuilder().Raw("qmb").Int(0x7FFFFFFF).Bytes, "mesh count 2147483647"},
      // Three whole records of at least 20 bytes and one byte of the fourth.
      {"mesh count beyond the records", TBinBuilder().Raw("qmb").Int(4).Bytes + std::string(60, '\0'), "cut short"},
      {"mesh count beyond the records", TBinBuilder().Raw("qmb").Int(1).Bytes, "cut short"},
      {"negative mesh count", TBinBuilder().Raw("qmb").Int(-1).Bytes, "Range check error"},
      {"mesh name length", mesh(0x40000000, 0, 0), "mesh 0 name length"},
      {"vertex count", mesh(0, 0x7FFFFFFF, 0), "mesh 0 vertex count"},
      {"negative vertex count", mesh(0, -5, 0), "Range check error"},
      {"corner count", mesh(0, 0, 0x7FFFFFFE), "mesh 0 corner count"},
      {"negative corner count", mesh(0, 0, -3), "Range check error"},
      {"material count", TBinBuilder().Raw("qmb").Int(0).Int(0x10000000).Bytes, "material count"},
      {"material name length", material(0x7FFFFFFF, 0, 0), "material 0 name length"},
      {"texture name length", material(0, 65, 0), "material 0 texture name length"},
      {"bump-map name length", material(0, 0, 1 << 30), "material 0 bump-map name length"},
  };
}

TEST(BinLoader, CountsThatCannotFitEndTheLoad) {
  for (const TBadCountCase& c : BadCountCases()) {
    std::string error = LoadError(c.bytes);
    // Only part of the text is compared, enough to tell which count was refused.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

TEST(BinLoader, IndicesOutsideTheirListsEndTheLoad) {
  struct Case {
    const char* name;
    std::vector<TBinBuilder::Corner> corners;
    std::vector<int64_t> materials;
    const char* message;
  };
  // The mesh has four vertices and four normals, so 3 is the highest valid index. The check
  // applies to the 16 bits that are kept: 65540 becomes 4 and is reported as 4. Four corners do
  // not make whole triangles, which is an error of its own.
  const std::vector<Case> cases = {
      {"vertex index", {{0, 0}, {1, 1}, {4, 2}}, {0}, "corner 2 names vertex 4 of 4"},
      {"vertex index after truncation", {{0, 0}, {65540, 1}, {2, 2}}, {0}, "corner 1 names vertex 4 of 4"},
      {"normal index", {{0, 0}, {1, 9}, {2, 2}}, {0}, "corner 1 names normal 9 of 4"},
      {"triangle material", {{0, 0}, {1, 1}, {2, 2}}, {2}, "triangle 0 uses material 2 of 2"},
      {"corner count", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {0}, "corner count of 4"},
  };
  for (const Case& c : cases) {
    TBinBuilder b;
    b.Raw("qmb").Int(2);
    // The good mesh comes first and uses the valid material 1, so the error must come from the
    // second mesh, and the checks below can tell what was read before it.
    b.Mesh("Good", 0, QuadVertices(), QuadNormals(), {{0, 0}, {1, 1}, {2, 2}}, {1});
    b.Mesh("Bad", 0, QuadVertices(), QuadNormals(), c.corners, c.materials);
    b.Int(2).Material("A", {}, {}, 1, {}, "", "", 0).Material("B", {}, {}, 1, {}, "", "", 0);
    TAll3dsMesh model;
    try {
      Load(model, b.Bytes);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const TException& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
    // The good mesh stays as read; the bad one keeps no triangle that leads
    // outside its lists. No mesh refers to a material before the materials
    // exist.
    ASSERT_EQ(model.NumMeshes, 2) << c.name;
    EXPECT_EQ(model.Meshes[0]->NumIndices, 3) << c.name;
    EXPECT_TRUE(model.Meshes[0]->FaceMaterials.empty()) << c.name;
    // A triangle material can be judged only once the material count is known, after both meshes
    // are read. That case therefore fails with its corners intact, and the thing to check is that
    // no material was counted yet. The other cases fail while the bad mesh itself is being read.
    if (c.materials[0] == 2) {
      EXPECT_EQ(model.NumMaterials, 0) << c.name;
    } else {
      EXPECT_EQ(model.Meshes[1]->NumIndices, 0) << c.name;
      EXPECT_TRUE(model.Meshes[1]->Indices.empty() && model.Meshes[1]->Faces.empty()) << c.name;
    }
  }
}

TEST(BinLoader, ASecondLoadReplacesTheLists) {
  TAll3dsMesh model;
  Load(model, TwoMeshFile());
  TBinBuilder b;
  // Smaller than the first file in both lists, so anything left over from the first load would
  // show. The triangle uses -1 because this file has no materials to name.
  b.Raw("qmb").Int(1).Mesh("Only", 0, QuadVertices(), QuadNormals(), {{0, 0}, {1, 1}, {2, 2}}, {-1}).Int(0);
  Load(model, b.Bytes);
  ASSERT_EQ(model.NumMeshes, 1);
  EXPECT_EQ(model.Meshes.size(), 1u);
  EXPECT_EQ(model.Meshes[0]->Name, "Only");
  EXPECT_EQ(model.DrawOrder, (std::vector<int32_t>{0}));
  EXPECT_EQ(model.NumMaterials, 0);
  EXPECT_TRUE(model.Materials.empty());
}

TEST(BinLoader, FileNamesPickTheLoaderAndMissingFilesFail) {
  // The process id keeps test processes running at the same time out of each other's folders.
  auto dir = std::filesystem::temp_directory_path() / ("bin_loader_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The upper-case extension is deliberate: picking the binary loader must not depend on the case
  // of the letters.
  std::string path = (dir / "Model.BIN").string();
  {
    // The enclosing block closes the stream, and so flushes the data, before the model opens the
    // file. Binary mode keeps bytes that look like line ends unchanged.
    std::ofstream out(path, std::ios::binary);
    out << TwoMeshFile();
  }
  TAll3dsMesh model;
  model.LoadFromFile(path);
  EXPECT_EQ(model.FileName, path);
  EXPECT_EQ(model.NumMeshes, 2);
  EXPECT_EQ(model.NumMaterials, 2);

  TAll3dsMesh missing;
  std::string absent = (dir / "absent.bin").string();
  try {
    // Calls the binary loader directly, so the error comes from opening the file and not from
    // choosing a loader by its name.
    missing.LoadBinFromFile(absent);
    ADD_FAILURE() << "no error";
  } catch (const TException& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + absent);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
