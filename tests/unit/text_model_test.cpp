// The text model loader: sections, fields and quoting, the keyword and
// last-line rules, the finishing steps, the skeleton hook-up with skinning,
// and every error, with what a failed load leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "ketrel2/model/model.h"
#include "ketrel2/model/text_loader.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/skeleton.h"
#include "support/model_compare.h"

using namespace ketrel2;

namespace {

std::string FixturePath(const std::string& name) { return std::string(KETREL_FIXTURES) + "/text/" + name; }

std::string ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << name;
  return text.str();
}

// The fixture with the first occurrence of `from` replaced by `to`.
std::string Edited(const std::string& fixture, const std::string& from, const std::string& to) {
  std::string text = ReadFixture(fixture);
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A full text load (model and skeleton steps) of the given bytes.
void LoadText(TAll3dsMesh& model, const std::string& text) {
  TMemoryStream stream(text);
  LoadTextModelWithSkeleton(model, stream, "model.txt");
}

std::string LoadError(TAll3dsMesh& model, const std::string& text) {
  try {
    LoadText(model, text);
  } catch (const TException& error) {
    return error.what();
  }
  return "(loaded)";
}

void ExpectNear(const TVector3& actual, const TVector3& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(TextModel, ReadsMeshesMaterialsAndFinishes) {
  TAll3dsMesh model;
  model.LoadFromFile(FixturePath("two_meshes.TXT"));  // the extension test ignores case; so does the open

  // "meshes: 9" and "Meshes:3" are not keywords; "Bones: 4" is the last line.
  ASSERT_EQ(model.NumMeshes, 2);
  ASSERT_EQ(model.Meshes.size(), 2u);
  EXPECT_FALSE(model.HasBones);
  EXPECT_EQ(model.NumSkeletons, 0);
  EXPECT_TRUE(model.Skeletons.empty());

  const T3dsMesh& glass = *model.Meshes[0];
  EXPECT_EQ(glass.Name, "Glass");
  EXPECT_EQ(glass.NumVertices, 3);
  // Blanks, tabs and commas all separate fields.
  EXPECT_EQ(glass.Vertices[1], (TVector3{1, -1, -1}));
  EXPECT_EQ(glass.Vertices[2], (TVector3{-1, 1, -1}));
  EXPECT_EQ(glass.TexCoords[1], (TTexCoord{1.0f, 1.0f}));
  EXPECT_EQ(glass.TexCoords[2], (TTexCoord{0.0f, 0.0f}));
  EXPECT_EQ(glass.NumIndices, 6);
  EXPECT_EQ(glass.Indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 0}));
  EXPECT_EQ(glass.NormalIndices, (std::vector<uint16_t>{0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(glass.Faces.size(), 2u);
  const T3dsFace& face = glass.Faces[1];
  EXPECT_EQ(face.Vertex, (std::array<uint16_t, 3>{2, 1, 0}));
  EXPECT_EQ(face.Edges[0].V1, 2);
  EXPECT_EQ(face.Edges[0].V2, 1);
  EXPECT_EQ(face.Edges[2].V1, 0);
  EXPECT_EQ(face.Edges[2].V2, 2);
  EXPECT_EQ(face.Edges[1].Counter, 0);
  EXPECT_EQ(glass.FaceMaterials, (std::vector<uint16_t>{1, 1}));
  EXPECT_EQ(glass.GroupMaterialNames, (std::vector<std::string>{"1"}));

  const T3dsMesh& body = *model.Meshes[1];
  EXPECT_EQ(body.Name, "Body");
  EXPECT_EQ(body.Vertices[0], (TVector3{1, 2, 3}));
  EXPECT_EQ(body.TexCoords[0], (TTexCoord{0.25f, 0.75f}));
  EXPECT_EQ(body.VertexBones, (std::vector<int32_t>{-1, -1, -1, -1}));
  EXPECT_EQ(body.Normals, (std::vector<TVector3>{{0, 0, 1}, {0, 1, 0}}));
  EXPECT_EQ(body.NormalIndices, (std::vector<uint16_t>{0, 1, 1}));
  EXPECT_EQ(body.FaceMaterials, (std::vector<uint16_t>{kNoMaterial}));
  EXPECT_EQ(body.GroupMaterialNames, (std::vector<std::string>{""}));
  EXPECT_EQ(body.Pivot, (TVector3{}));
  // Vertex 3 (9, 9, 9) is used by no triangle and does not widen the box.
  EXPECT_EQ(body.BoundsMin, (TVector3{1, 2, 3}));
  EXPECT_EQ(body.BoundsMax, (TVector3{5, 6, 3}));
  EXPECT_EQ(model.BoundsMin, (TVector3{-1, -1, -1}));
  EXPECT_EQ(model.BoundsMax, (TVector3{5, 6, 3}));
  // Mesh 0 uses the transparent material and is drawn last.
  EXPECT_EQ(model.DrawOrder, (std::vector<int32_t>{1, 0}));

  ASSERT_EQ(model.NumMaterials, 2);
  const T3dsMaterial& stone = *model.Materials[0];
  EXPECT_EQ(stone.Name, "Stone");
  EXPECT_EQ(stone.Ambient, (TColourBGR{0, 0.5f, 0}));
  EXPECT_TRUE(stone.HasAmbient);
  EXPECT_EQ(stone.Diffuse, (TColourBGR{0.6f, 0.4f, 0.2f}));  // blue, green, red
  EXPECT_TRUE(stone.HasDiffuse);
  EXPECT_EQ(stone.Alpha, 1.0f);
  EXPECT_FALSE(stone.HasSpecular);  // 0, 0, 0 and a fourth field 1
  EXPECT_EQ(stone.BumpStrength, 0.01f);
  EXPECT_EQ(stone.TextureName, "Stone.JPG");
  EXPECT_TRUE(stone.HasTexture);
  EXPECT_EQ(stone.BumpMapName, "");
  EXPECT_FALSE(stone.HasBumpMap);
  EXPECT_FALSE(stone.HasOpacityMap);
  EXPECT_FALSE(stone.TwoSided);

  const T3dsMaterial& pane = *model.Materials[1];
  EXPECT_EQ(pane.Name, "Glass pane");
  EXPECT_FALSE(pane.HasAmbient);
  EXPECT_EQ(pane.Alpha, 0.5f);
  EXPECT_EQ(pane.Specular, (TColourBGR{0.3f, 0.2f, 0.1f}));
  EXPECT_TRUE(pane.HasSpecular);
  EXPECT_EQ(pane.BumpStrength, 0.5f);
  EXPECT_FALSE(pane.HasTexture);
  EXPECT_EQ(pane.BumpMapName, "  glass bump.tga");  // only the quotes go
  EXPECT_TRUE(pane.HasBumpMap);
}

// Small inline files for the rules of the section scan.
struct TScanCase {
  const char* name;
  std::string text;
  std::function<void(const TAll3dsMesh&)> check;
};
// Test listings show a case by its name.
void PrintTo(const TScanCase& c, std::ostream* out) { *out << c.name; }

class TextModelScan : public testing::TestWithParam<TScanCase> {};

TEST_P(TextModelScan, Loads) {
  TAll3dsMesh model;
  TMemoryStream stream(GetParam().text);
  model.LoadTextFromStream(stream);
  GetParam().check(model);
}

const char kOneTriangle[] = "\"M\" x 0\n3\n0 2 0 0 0 0 -1\n0 5 1 0 0 0 -1\n0 3 2 1 0 0 -1\n1\n0 0 1\n1\n0 0 1 2 0 0 0\n";

INSTANTIATE_TEST_SUITE_P(
    Rules, TextModelScan,
    testing::Values(
        TScanCase{"NoKeywords", "just\nsome\ntext\n",
                  [](const TAll3dsMesh& m) {
                    EXPECT_EQ(m.NumMeshes, 0);
                    EXPECT_EQ(m.NumMaterials, 0);
                    EXPECT_FALSE(m.HasBones);
                  }},
        TScanCase{"ZeroMeshes", "Meshes: 0\nBones: 0\nend\n",
                  [](const TAll3dsMesh& m) {
                    EXPECT_EQ(m.NumMeshes, 0);
                    EXPECT_TRUE(m.Meshes.empty());
                  }},
        TScanCase{"BonesOnLastLineIsNotSeen", "Meshes: 0\nBones: 3",
                  [](const TAll3dsMesh& m) { EXPECT_FALSE(m.HasBones); }},
        TScanCase{"BonesEarlierIsSeen", "Bones: 3\nend",
                  [](const TAll3dsMesh& m) { EXPECT_TRUE(m.HasBones); }},
        TScanCase{"KeywordsAreCaseSensitiveWithOneBlank", "MESHES: 1\nMeshes:1\n Meshes: 1\nbones: 2\nBones:2\nend\n",
                  [](const TAll3dsMesh& m) {
                    EXPECT_EQ(m.NumMeshes, 0);
                    EXPECT_FALSE(m.HasBones);
                  }},
        // Only a count other than 0 touches the flag: once set it stays set,
        // also through a later count of 0 (which a bone's name line may read,
        // since the scan does not skip bone blocks).
        TScanCase{"LaterZeroCountKeepsBones", "Bones: 1\nBones: 0\n\"\"\n0 0 0 0 0 0 0\n0\n0\nBones: 0\nend\n",
                  [](const TAll3dsMesh& m) { EXPECT_TRUE(m.HasBones); }},
        TScanCase{"ZeroCountAloneSetsNothing", "Bones: 0\nBones: 0\nend\n",
                  [](const TAll3dsMesh& m) { EXPECT_FALSE(m.HasBones); }},
        // The count is the line without its keyword: leading blanks are allowed.
        TScanCase{"CountMayHaveLeadingBlanks", "Bones:  2\nend\n",
                  [](const TAll3dsMesh& m) { EXPECT_TRUE(m.HasBones); }},
        // The line a section read last is tested for the next keyword: a
        // section of no meshes leaves the header line current, so the
        // "Materials: " test after it looks at "Meshes: 0" and the materials
        // line is reached by the scan on the next round.
        TScanCase{"ScanResumesAfterTheSection",
                  "Meshes: 1\n\"M\" x 0\n0\n0\n0\nMaterials: 0\nBones: 1\nend\n",
                  [](const TAll3dsMesh& m) {
                    ASSERT_EQ(m.NumMeshes, 1);
                    EXPECT_TRUE(m.Meshes[0]->Indices.empty());
                    EXPECT_TRUE(m.Meshes[0]->Faces.empty());
                    EXPECT_TRUE(m.Meshes[0]->FaceMaterials.empty());
                    EXPECT_EQ(m.Meshes[0]->GroupMaterialNames, (std::vector<std::string>{"0"}));
                    EXPECT_TRUE(m.HasBones);
                  }},
        // A mesh without triangles does not count for the model's box; the
        // material index 0 needs no material when no triangle uses it.
        TScanCase{"MeshWithoutTrianglesHasNoBox",
                  "Meshes: 1\n\"M\" x 0\n1\n0 7 7 7 0 0 -1\n0\n0\nend\n",
                  [](const TAll3dsMesh& m) {
                    EXPECT_EQ(m.BoundsMax, (TVector3{}));
                    EXPECT_EQ(m.Meshes[0]->Vertices[0], (TVector3{7, 7, 7}));
                  }},
        TScanCase{"BoxContainsTheOrigin", std::string("Meshes: 1\n") + kOneTriangle + "Materials: 1\n\"A\"\n" +
                                           "0 0 0\n0 0 0 0.999\n0 0 0\n\n\n0\n\"\"\n\"\"\nend\n",
                  [](const TAll3dsMesh& m) {
                    EXPECT_EQ(m.BoundsMin.x, 0.0f);
                    EXPECT_EQ(m.BoundsMax.x, 5.0f);
                    EXPECT_EQ(m.Meshes[0]->BoundsMin.x, 2.0f);
                    EXPECT_EQ(m.Materials[0]->Alpha, 0.999f);
                  }},
        // Every way of writing the same numbers reads the same: blanks or
        // commas, signs, exponents, leading zeros, quoted fields, extra
        // fields, a value too small for a float.
        TScanCase{"NumberForms",
                  "Meshes: 1\n\"M\" x -1\n6\n"
                  "0 1.5 -2 3e0 0.25 0.75 -1\n"
                  "\"q\" 1.5 -2 3 0.25 0.75 -1\n"
                  "2,+1.5,-2.0,30e-1,.25,0.75,-1\n"
                  "3 1.5 -2 3 0.25 0.75 -0000000001\n"
                  "4\t1.5   -2 , 3 0.25 \"0.75\" -1 \"extra\" 9\n"
                  "5 15E-1 -2 3 0.25 0.75 -1,\n"
                  "3\n0 0 1e-50\n0 0 -0\n\"0\" 0 0\n"
                  "2\n\"t\" +0 1 2 0 1 2\n1 3 4 00000000005 0 0 2\nend\n",
                  [](const TAll3dsMesh& m) {
                    const T3dsMesh& mesh = *m.Meshes[0];
                    for (size_t j = 0; j < 6; ++j) {
                      EXPECT_EQ(mesh.Vertices[j], (TVector3{1.5f, -2, 3})) << j;
                      EXPECT_EQ(mesh.TexCoords[j], (TTexCoord{0.25f, 0.25f})) << j;
                      EXPECT_EQ(mesh.VertexBones[j], -1) << j;
                    }
                    for (const TVector3& normal : mesh.Normals) EXPECT_EQ(normal, (TVector3{})) ;
                    EXPECT_EQ(mesh.Indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
                    EXPECT_EQ(mesh.NormalIndices, (std::vector<uint16_t>{0, 1, 2, 0, 0, 2}));
                  }},
        // Indices keep their low 16 bits, so 65536 names vertex 0.
        TScanCase{"IndicesKeepTheirLow16Bits",
                  "Meshes: 1\n\"M\" x 65535\n1\n0 1 1 1 0 0 -1\n1\n0 0 1\n1\n0 65536 0 0 0 0 0\nend\n",
                  [](const TAll3dsMesh& m) {
                    EXPECT_EQ(m.Meshes[0]->Indices, (std::vector<uint16_t>{0, 0, 0}));
                    EXPECT_EQ(m.Meshes[0]->FaceMaterials, (std::vector<uint16_t>{kNoMaterial}));
                    EXPECT_EQ(m.Meshes[0]->GroupMaterialNames, (std::vector<std::string>{"65535"}));
                  }}),
    [](const testing::TestParamInfo<TScanCase>& c) { return c.param.name; });

// Every error: the fixture with one line changed, and the message.
struct TErrorCase {
  const char* name;
  const char* fixture;  // nullptr: `from` is the whole file
  const char* from;
  const char* to;
  const char* message;
};
void PrintTo(const TErrorCase& c, std::ostream* out) { *out << c.name; }

class TextModelErrors : public testing::TestWithParam<TErrorCase> {};

TEST_P(TextModelErrors, EndTheLoad) {
  const TErrorCase& c = GetParam();
  std::string text = c.fixture ? Edited(c.fixture, c.from, c.to) : std::string(c.from);
  TAll3dsMesh model;
  EXPECT_EQ(LoadError(model, text), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextModelErrors,
    testing::Values(
        TErrorCase{"MeshCount", "two_meshes.txt", "Meshes: 2", "Meshes: 2x", "line 4: '2x' is not a valid integer value"},
        TErrorCase{"TrailingBlankInCount", "two_meshes.txt", "\"Glass\" 0 1\n3\n", "\"Glass\" 0 1\n3 \n",
                   "line 6: '3 ' is not a valid integer value"},
        TErrorCase{"MaterialIndexText", "two_meshes.txt", "\"Glass\" 0 1", "\"Glass\" 0 1 ",
                   "line 5: '1 ' is not a valid integer value"},
        TErrorCase{"HeaderWithoutIndex", "two_meshes.txt", "\"Glass\" 0 1", "\"Glass\" 0",
                   "line 5: List index out of bounds (2)"},
        TErrorCase{"VertexFloat", "two_meshes.txt", "0 -1 -1 -1 0 0 -1", "0 -1 -1 -1x 0 0 -1",
                   "line 7: '-1x' is not a valid floating point value"},
        TErrorCase{"BoneIndexNotInteger", "two_meshes.txt", "0 -1 -1 -1 0 0 -1", "0 -1 -1 -1 0 0 -1.0",
                   "line 7: '-1.0' is not a valid integer value"},
        TErrorCase{"VertexLineShort", "two_meshes.txt", "1, 1, -1, -1, 1, 0, -1", "1, 1, -1, -1, 1, 0",
                   "line 8: List index out of bounds (6)"},
        TErrorCase{"NormalLineShort", "two_meshes.txt", "\n0 0 -1\n", "\n0 0\n", "line 11: List index out of bounds (2)"},
        TErrorCase{"TriangleLineShort", "two_meshes.txt", "0 0 1 2 0 0 0", "0 0 1 2 0", "line 13: List index out of bounds (5)"},
        TErrorCase{"MaterialLineShort", "two_meshes.txt", "1 1 1 0.5", "1 1 1", "line 38: List index out of bounds (3)"},
        TErrorCase{"BumpStrength", "two_meshes.txt", "0.01", "one", "line 33: 'one' is not a valid floating point value"},
        TErrorCase{"MeshPastTheEnd", nullptr, "Meshes: 1\n\"A\" 0 -1\n2\n0 0 0 0 0 0 -1\n", nullptr,
                   "line 5: List index out of bounds (4)"},
        TErrorCase{"MeshesPastTheEnd", nullptr, "Meshes: 9999999\n\"A\" 0 -1\n0\n0\n0\n", nullptr,
                   "line 6: List index out of bounds (5)"},
        TErrorCase{"MaterialPastTheEnd", nullptr, "Materials: 1\n\"M\"\n0 0 0\n", nullptr,
                   "line 4: List index out of bounds (3)"},
        TErrorCase{"HugeVertexCount", nullptr, "Meshes: 1\n\"A\" 0 -1\n2147483647\n0 0 0 0 0 0 -1\n", nullptr,
                   "line 5: List index out of bounds (4)"},
        TErrorCase{"NegativeMeshCount", "two_meshes.txt", "Meshes: 2", "Meshes: -2", "line 4: Range check error"},
        TErrorCase{"NegativeVertexCount", "two_meshes.txt", "\"Glass\" 0 1\n3\n", "\"Glass\" 0 1\n-3\n",
                   "line 6: Range check error"},
        TErrorCase{"NegativeTriangleCount", "two_meshes.txt", "0 0 -1\n2\n", "0 0 -1\n-2\n", "line 12: Range check error"},
        TErrorCase{"TriangleCountBeyond32Bits", nullptr, "Meshes: 1\n\"A\" 0 -1\n0\n0\n715827883\nend\n", nullptr,
                   "line 5: Range check error"},
        TErrorCase{"NegativeMaterialCount", "two_meshes.txt", "Materials: 2", "Materials: -1", "line 26: Range check error"},
        TErrorCase{"NegativeBoneCount", "two_meshes.txt", "Bones: 0", "Bones: -1", "line 45: Range check error"},
        // Indices that would be read outside their lists.
        TErrorCase{"VertexIndex", "two_meshes.txt", "1 2 1 0 0 0 0 ignored", "1 2 3 0 0 0 0",
                   "Vertex index 3 out of range in line 14"},
        TErrorCase{"NegativeVertexIndex", "two_meshes.txt", "0 0 1 2 0 0 0", "0 0 -1 2 0 0 0",
                   "Vertex index -1 out of range in line 13"},
        TErrorCase{"NormalIndex", "two_meshes.txt", "0 0 1 2 0 0 0", "0 0 1 2 0 1 0",
                   "Normal index 1 out of range in line 13"},
        TErrorCase{"MaterialIndex", "two_meshes.txt", "\"Glass\" 0 1", "\"Glass\" 0 2",
                   "Material index 2 out of range in line 5"},
        TErrorCase{"NegativeMaterialIndex", "two_meshes.txt", "\"Body\" 0 -1", "\"Body\" 0 -2",
                   "Material index -2 out of range in line 15"},
        TErrorCase{"BoneIndex", "skinned.txt", "2 3 1 1 0 0 2", "2 3 1 1 0 0 3", "Bone index 3 out of range in line 7"},
        TErrorCase{"NegativeBoneIndex", "skinned.txt", "4 0.5 0.5 0.5 0 0 -1", "4 0.5 0.5 0.5 0 0 -2",
                   "Bone index -2 out of range in line 9"},
        // The skeleton's own errors.
        TErrorCase{"FrameHeader", "skinned.txt", "Frame: 3", "Frame: 3 ", "line 22: '3 ' is not a valid integer value"},
        TErrorCase{"KeyFrame", "skinned.txt", "2.5 0 0 0.1", "2.5x 0 0 0.1",
                   "line 35: '2.5x' is not a valid floating point value"},
        TErrorCase{"KeyCount", "skinned.txt", "0\n2\n2.5", "0\nTwo\n2.5", "line 34: 'Two' is not a valid integer value"},
        TErrorCase{"NegativeKeyCount", "skinned.txt", "0\n2\n2.5", "0\n-2\n2.5", "line 34: Range check error"},
        TErrorCase{"PoseLineShort", "skinned.txt", "0  1  0  0   0  0.7  0", "0  1  0  0   0  0.7",
                   "line 39: List index out of bounds (6)"},
        TErrorCase{"KeyLineShort", "skinned.txt", "0 1 0 0\n", "0 1 0\n", "line 28: List index out of bounds (3)"},
        // A later "Bones: " header starts the skeleton again at slot 0; what
        // it leaves out is out of range (skinned.txt binds vertices to bones
        // 0, 1 and 2 on lines 5 to 8).
        TErrorCase{"LaterZeroBonesHeader", "skinned.txt", "0.7  0\n0\n0\n", "0.7  0\n0\n0\nBones: 0\nend\n",
                   "Bone index 0 out of range in line 5"},
        TErrorCase{"LaterShorterBonesHeader", "skinned.txt", "0.7  0\n0\n0\n",
                   "0.7  0\n0\n0\nBones: 1\n\"Only\"\n\"\"\n0 0 0 0 0 0 0\n0\n0\nend\n",
                   "Bone index 1 out of range in line 6"},
        TErrorCase{"BoneBlockPastTheEnd", nullptr, "Bones: 2\n\"A\"\n\"\"\n0 0 0 0 0 0 0\n0\n0\n\"B\"\n", nullptr,
                   "line 8: List index out of bounds (7)"},
        // Counts far beyond what the rest of the text can hold: each list
        // takes room for what the bytes left could fill, and the read ends
        // at the first line that is missing.
        TErrorCase{"HugeNormalCount", nullptr, "Meshes: 1\n\"A\" 0 -1\n0\n2147483647\n0 0 1\n", nullptr,
                   "line 6: List index out of bounds (5)"},
        TErrorCase{"HugeTriangleCount", nullptr,
                   "Meshes: 1\n\"A\" 0 -1\n1\n0 0 0 0 0 0 -1\n1\n0 0 1\n715827882\n0 0 0 0 0 0 0\n", nullptr,
                   "line 9: List index out of bounds (8)"},
        TErrorCase{"HugeMaterialCount", nullptr, "Materials: 2147483647\n\"M\"\n0 0 0\n0 0 0 1\n0 0 0\n\n\n0\n\n\n", nullptr,
                   "line 11: List index out of bounds (10)"},
        TErrorCase{"HugeBoneCount", nullptr, "Bones: 2147483647\n\"A\"\n\"\"\n0 0 0 0 0 0 0\n0\n0\n", nullptr,
                   "line 7: List index out of bounds (6)"},
        TErrorCase{"HugeKeyCount", nullptr, "Bones: 1\n\"A\"\n\"\"\n0 0 0 0 0 0 0\n2147483647\n0 1 2 3\n", nullptr,
                   "line 7: List index out of bounds (6)"}),
    [](const testing::TestParamInfo<TErrorCase>& c) { return c.param.name; });

TEST(TextModel, FailedLoadKeepsWhatWasReadAndSkipsTheFinishing) {
  TAll3dsMesh model;
  EXPECT_EQ(LoadError(model, Edited("two_meshes.txt", "1 1 1 0.5", "1 1 1 half")),
            "line 38: 'half' is not a valid floating point value");
  ASSERT_EQ(model.NumMeshes, 2);
  EXPECT_EQ(model.Meshes[1]->Vertices[1], (TVector3{5, 2, 3}));
  ASSERT_EQ(model.NumMaterials, 2);
  EXPECT_EQ(model.Materials[0]->Name, "Stone");
  EXPECT_EQ(model.Materials[1]->Name, "Glass pane");
  EXPECT_EQ(model.Materials[1]->Ambient, (TColourBGR{0, 0, 0}));
  // Neither the boxes nor the draw order were computed.
  EXPECT_EQ(model.Meshes[1]->BoundsMax, (TVector3{}));
  EXPECT_EQ(model.BoundsMin, (TVector3{}));
  EXPECT_EQ(model.DrawOrder, (std::vector<int32_t>{0, 1}));
}

TEST(TextModel, MissingFileIsReported) {
  TAll3dsMesh model;
  try {
    model.LoadFromFile("no/such/model.txt");
    FAIL() << "loaded";
  } catch (const TException& error) {
    EXPECT_STREQ(error.what(), "Cannot open file no/such/model.txt");
  }
  EXPECT_EQ(model.NumMeshes, 0);
  EXPECT_EQ(model.FileName, "no/such/model.txt");
}

// Local transform of a bone: rotation Rz Ry Rx, then translation, as 4x4
// column-major doubles.
using TDoubleMatrix = std::array<double, 16>;

TDoubleMatrix Multiply(const TDoubleMatrix& a, const TDoubleMatrix& b) {
  TDoubleMatrix r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) r[4 * c + row] += a[4 * k + row] * b[4 * c + k];
  return r;
}

TDoubleMatrix Local(double tx, double ty, double tz, double rx, double ry, double rz) {
  TDoubleMatrix x{1, 0, 0, 0, 0, std::cos(rx), std::sin(rx), 0, 0, -std::sin(rx), std::cos(rx), 0, 0, 0, 0, 1};
  TDoubleMatrix y{std::cos(ry), 0, -std::sin(ry), 0, 0, 1, 0, 0, std::sin(ry), 0, std::cos(ry), 0, 0, 0, 0, 1};
  TDoubleMatrix z{std::cos(rz), std::sin(rz), 0, 0, -std::sin(rz), std::cos(rz), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  TDoubleMatrix r = Multiply(z, Multiply(y, x));
  r[12] = tx;
  r[13] = ty;
  r[14] = tz;
  return r;
}

TEST(TextModel, SkinnedMeshReadsItsSkeletonAndDrawsBackInPlace) {
  TAll3dsMesh model;
  std::string path = FixturePath("skinned.txt");
  model.LoadFromFile(path);

  EXPECT_TRUE(model.HasBones);
  ASSERT_EQ(model.NumSkeletons, 1);
  ASSERT_EQ(model.Skeletons.size(), 1u);
  const TSkeleton& skeleton = *model.Skeletons[0];
  EXPECT_EQ(skeleton.FileName, path);
  EXPECT_EQ(skeleton.NumFrames, 10);
  EXPECT_EQ(skeleton.CurrentFrame, 3);
  ASSERT_EQ(skeleton.NumBones, 3);
  ASSERT_EQ(skeleton.Bones.size(), 3u);
  const T3dsBone& root = *skeleton.Bones[0];
  const T3dsBone& upper = *skeleton.Bones[1];
  const T3dsBone& hand = *skeleton.Bones[2];
  EXPECT_EQ(root.BoneName, "Root");
  EXPECT_EQ(root.ParentName, "");
  EXPECT_EQ(root.Parent, nullptr);
  EXPECT_EQ(upper.BoneName, "  Upper Arm ");  // blanks outside the quotes stay
  EXPECT_EQ(upper.Parent, &root);             // "root" finds "Root"
  EXPECT_EQ(hand.ParentName, "  UPPER ARM ");
  EXPECT_EQ(hand.Parent, &upper);
  EXPECT_EQ(upper.Rotation, (TVector3{0.3f, 0, 0}));  // written with commas
  EXPECT_EQ(hand.Rotation, (TVector3{0, 0.7f, 0}));   // written with several blanks
  EXPECT_EQ(hand.Translation, (TVector3{1, 0, 0}));

  ASSERT_EQ(root.NumTranslateKeys, 1);
  EXPECT_EQ(root.TranslateKeys[0].Frame, 0);
  EXPECT_EQ(root.TranslateKeys[0].Value, (TVector3{1, 0, 0}));
  EXPECT_EQ(root.NumRotateKeys, 0);
  EXPECT_TRUE(root.RotateKeys.empty());
  EXPECT_EQ(upper.NumTranslateKeys, 0);
  ASSERT_EQ(upper.NumRotateKeys, 2);
  EXPECT_EQ(upper.RotateKeys[0].Frame, 2);  // 2.5, halves to even
  EXPECT_EQ(upper.RotateKeys[1].Frame, 4);  // 3.5
  EXPECT_EQ(upper.RotateKeys[1].Value, (TVector3{0, 0.2f, 0}));
  EXPECT_EQ(upper.RotateKeys[1].Source, (TVector3{}));
  for (const T3dsBone* bone : skeleton.Bones) EXPECT_EQ(bone->ChannelLayout, 0);

  // Each matrix is the parent's times the bone's own transform.
  TDoubleMatrix rootMatrix = Local(1, 0, 0, 0, 0, 0.5);
  TDoubleMatrix upperMatrix = Multiply(rootMatrix, Local(1, 0, 0, 0.3, 0, 0));
  TDoubleMatrix handMatrix = Multiply(upperMatrix, Local(1, 0, 0, 0, 0.7, 0));
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(root.Matrix->Elements[k], rootMatrix[k], 1e-6) << k;
    EXPECT_NEAR(upper.Matrix->Elements[k], upperMatrix[k], 1e-6) << k;
    EXPECT_NEAR(hand.Matrix->Elements[k], handMatrix[k], 1e-6) << k;
  }

  // The boxes are those of the drawn pose, computed before binding.
  const T3dsMesh& arm = *model.Meshes[0];
  EXPECT_EQ(arm.BoundsMin, (TVector3{1, 0, -0.5f}));
  EXPECT_EQ(arm.BoundsMax, (TVector3{3, 1, 1}));

  // Vertex 0 sits at the root's origin; vertex 4 has no bone.
  ExpectNear(arm.Vertices[0], TVector3{0, 0, 0});
  EXPECT_EQ(arm.Vertices[4], (TVector3{0.5f, 0.5f, 0.5f}));
  // Drawing places bound vertices through their bone: R v' + t.
  const std::vector<TVector3> original{{1, 0, 0}, {2, 1, 0}, {3, 1, 1}, {2.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
  for (size_t j = 0; j < original.size(); ++j) {
    TVector3 p = arm.Vertices[j];
    int32_t b = arm.VertexBones[j];
    if (b != -1) {
      EXPECT_NE(p, original[j]) << j;
      skeleton.Bones[static_cast<size_t>(b)]->Matrix->ApplyRotation(p);
      skeleton.Bones[static_cast<size_t>(b)]->Matrix->ApplyTranslation(p);
    }
    ExpectNear(p, original[j]);
  }
  // A mesh without triangles is not bound, whatever its bone indices say.
  EXPECT_EQ(model.Meshes[1]->Vertices[0], (TVector3{4, 4, 4}));
  EXPECT_EQ(model.Meshes[1]->VertexBones[0], 7);
}

TEST(TextModel, FailedSkeletonLoadLeavesVerticesInModelSpace) {
  TAll3dsMesh model;
  EXPECT_EQ(LoadError(model, Edited("skinned.txt", "0  1  0  0   0  0.7  0", "0  1  0  0   0  0.7")),
            "line 39: List index out of bounds (6)");
  ASSERT_EQ(model.NumSkeletons, 1);
  ASSERT_EQ(model.Skeletons.size(), 1u);
  EXPECT_EQ(model.Skeletons[0]->NumBones, 3);
  EXPECT_EQ(model.Skeletons[0]->Bones[2]->BoneName, "Hand");
  EXPECT_EQ(model.Meshes[0]->Vertices[0], (TVector3{1, 0, 0}));
  EXPECT_EQ(model.Meshes[0]->BoundsMax, (TVector3{3, 1, 1}));  // the model itself had finished
}

// The model's scan passes over bone blocks, so a bone named "Bones: 0"
// looks like a count of 0 to it; the skeleton is still read and bound.
TEST(TextModel, BoneNamedLikeAZeroCountStillBindsItsVertices) {
  TAll3dsMesh model;
  LoadText(model, Edited("skinned.txt", "\"Root\"\n", "Bones: 0\n"));
  EXPECT_TRUE(model.HasBones);
  ASSERT_EQ(model.NumSkeletons, 1);
  ASSERT_EQ(model.Skeletons[0]->NumBones, 3);
  EXPECT_EQ(model.Skeletons[0]->Bones[0]->BoneName, "Bones: 0");
  ExpectNear(model.Meshes[0]->Vertices[0], TVector3{0, 0, 0});  // at its bone's origin
}

TEST(TextModel, StreamLoadReadsNoSkeleton) {
  TAll3dsMesh model;
  TMemoryStream stream(ReadFixture("skinned.txt"));
  model.LoadTextFromStream(stream);
  EXPECT_TRUE(model.HasBones);
  EXPECT_EQ(model.NumSkeletons, 0);
  EXPECT_EQ(model.Meshes[0]->Vertices[1], (TVector3{2, 1, 0}));
}

}  // namespace

// A program without any graphics context (this test links only the model
// library) loads the demo's textured model: no texture builder is installed,
// so the materials keep their flags and names and nothing is built.
TEST(TextModel, TexturedModelLoadsWithoutAGraphicsContext) {
  TAll3dsMesh model;
  model.TexturePath = std::string(KETREL_SOURCE_DIR) + "/data/textures/";
  model.LoadFromFile(std::string(KETREL_SOURCE_DIR) + "/data/meshes/test.txt");
  EXPECT_GE(model.NumMeshes, 4);
  ASSERT_GE(model.NumMaterials, 1);
  bool bump = false;
  for (const T3dsMaterial* material : model.Materials) {
    EXPECT_TRUE(material->HasTexture) << material->Name;
    EXPECT_FALSE(material->TextureName.empty()) << material->Name;
    EXPECT_EQ(material->Texture, nullptr) << material->Name;
    EXPECT_EQ(material->TextureId, 0u) << material->Name;
    bump = bump || material->HasBumpMap;
  }
  EXPECT_TRUE(bump);
  EXPECT_EQ(model.NumSkeletons, 1);
}

// Every cut of a whole file says where it falls, or loads what the file
// holds whole: a cut before the first section's header line has ended
// leaves a text without sections (the last line is never examined), which
// loads as an empty model, as such a file does; a cut in the sections ends
// the load with an error that names a line; a cut inside the last line that
// a section reads (no line break after it) loads with a warning that names
// that line; a cut after it loads the whole model, as the whole file gives
// it.
TEST(TextModel, EveryCutOfAFileSaysWhereItFalls) {
  const std::string text = ReadFixture("two_meshes.txt");
  TAll3dsMesh whole;
  LoadText(whole, text);
  ASSERT_EQ(whole.Warnings, std::vector<std::string>{});
  const std::string lastData = "  \"glass bump.tga\"";  // line 44, the last line the material section reads
  const size_t lastDataStart = text.find(lastData);
  ASSERT_NE(lastDataStart, std::string::npos);
  const size_t lastDataEnd = lastDataStart + lastData.size();
  const size_t meshesHeaderEnd = text.find("\nMeshes: 2\n") + 11;  // just after its line break
  const std::regex errorForm("line [0-9]+: .+|.+ out of range in line [0-9]+");
  for (size_t cut = 1; cut < text.size(); ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    TAll3dsMesh model;
    const std::string error = LoadError(model, text.substr(0, cut));
    if (cut <= meshesHeaderEnd) {
      EXPECT_EQ(error, "(loaded)");
      EXPECT_EQ(model.NumMeshes, 0);
      EXPECT_EQ(model.Warnings, std::vector<std::string>{});
      continue;
    }
    if (cut <= lastDataStart) {
      EXPECT_TRUE(std::regex_match(error, errorForm)) << error;
      continue;
    }
    ASSERT_EQ(error, "(loaded)");
    EXPECT_EQ(model.NumMeshes, 2);
    EXPECT_EQ(model.NumMaterials, 2);
    if (cut <= lastDataEnd) {
      EXPECT_EQ(model.Warnings, std::vector<std::string>{"line 44: the file ends inside this line (no line break "
                                                         "after it), so it may be cut short"});
      std::string name = lastData.substr(0, cut - lastDataStart);  // as cut, its quotes removed
      name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
      EXPECT_EQ(model.Materials[1]->BumpMapName, name);
    } else {
      EXPECT_EQ(model.Warnings, std::vector<std::string>{});
      EXPECT_EQ(model.Materials[1]->BumpMapName, whole.Materials[1]->BumpMapName);
    }
  }
}

namespace {

// The text with every line break written as `lineEnd`.
std::string WithLineEnds(const std::string& text, const std::string& lineEnd) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += lineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

// The loader reads its text through a window of 256 KB, and a skinned
// model's skeleton through a second one. Put behind 300 KB of lines that
// hold no keyword, a model meets the window's edges at other places with
// every shift of the padding: it loads as the same model, and its errors
// name the same lines moved down by the padding's lines.
TEST(TextModel, SectionsBeyondTheFirstWindowLoadAsTheSameModel) {
  struct TEdit {
    const char* fixture;
    const char* from;
    const char* to;
    const char* message;  // %d: the line number in the fixture
    int line;
  };
  const TEdit edits[] = {
      {"two_meshes.txt", "0 0 1 2 0 0 0", "0 0 1 2 0", "line %d: List index out of bounds (5)", 13},
      {"two_meshes.txt", "0.01", "one", "line %d: 'one' is not a valid floating point value", 33},
      {"skinned.txt", "2 3 1 1 0 0 2", "2 3 1 1 0 0 3", "Bone index 3 out of range in line %d", 7},
      {"skinned.txt", "0  1  0  0   0  0.7  0", "0  1  0  0   0  0.7", "line %d: List index out of bounds (6)", 39},
  };
  for (const char* fixture : {"two_meshes.txt", "skinned.txt"}) {
    const std::string text = ReadFixture(fixture);
    TAll3dsMesh plain;
    LoadText(plain, text);
    for (const std::string lineEnd : {"\n", "\r\n", "\r"}) {
      const int padLines = 50000;
      std::string lines;
      for (int i = 0; i < padLines; ++i) lines += "pad " + std::to_string(i % 10) + lineEnd;
      for (size_t shift = 0; shift < text.size(); shift += 29) {
        SCOPED_TRACE(std::string(fixture) + " shifted by " + std::to_string(shift) + ", line end of " +
                     std::to_string(lineEnd.size()));
        const std::string pad = std::string(shift, 'x') + lines;
        TAll3dsMesh model;
        LoadText(model, pad + WithLineEnds(text, lineEnd));
        EXPECT_EQ(ModelDifferences(model, plain), "");
        EXPECT_EQ(model.NumSkeletons, plain.NumSkeletons);
        EXPECT_EQ(model.Warnings, plain.Warnings);
        for (const TEdit& edit : edits) {
          if (std::string(edit.fixture) != fixture) continue;
          TAll3dsMesh failed;
          char message[128];
          std::snprintf(message, sizeof message, edit.message, edit.line + padLines);
          EXPECT_EQ(LoadError(failed, pad + WithLineEnds(Edited(fixture, edit.from, edit.to), lineEnd)), message);
        }
      }
    }
  }
}

}  // namespace
