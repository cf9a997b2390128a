// The 3DS writer against the chunk loader and against lib3ds: what it writes
// reads back to the same model as far as the format holds it, and lib3ds
// finds the same materials, meshes and faces in it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/model/writer_3ds.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/model/skinned_positions.h"
#include "support/model_builder.h"
#include "support/model_compare.h"

using namespace ketrel2;

namespace {

void Load3ds(TAll3dsMesh& model, const std::string& bytes) {
  TMemoryStream stream(bytes);
  model.Load3dsFromStream(stream);
}

bool HasWarning(const std::vector<std::string>& warnings, const std::string& part) {
  for (const std::string& w : warnings)
    if (w.find(part) != std::string::npos) return true;
  return false;
}

std::string Joined(const std::vector<std::string>& warnings) {
  std::string out;
  for (const std::string& w : warnings) out += w + "\n";
  return out;
}

// A file of this test's own in the temporary folder, removed at the end.
class TTempFile {
 public:
  explicit TTempFile(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".3ds")) {}
  ~TTempFile() { std::filesystem::remove(path_); }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// What lib3ds reads from the file, one line per material and mesh (see
// tests/lib3ds/read_scene.c).
std::vector<std::string> Lib3dsReads(const std::string& bytes) {
  TTempFile file("written_scene");
  WriteFileSafely(file.Path(), bytes);
  std::string command = std::string("'") + KETREL_LIB3DS_READER + "' '" + file.Path() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pipe ? ::pclose(pipe) : -1;
  EXPECT_EQ(status, 0) << command << "\n" << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> LinesStarting(const std::vector<std::string>& lines, const std::string& start) {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    if (line.rfind(start, 0) == 0) out.push_back(line);
  return out;
}

// The mesh lines lib3ds should print for a model: name, points, texels,
// faces (the rest of the line is not compared here), sorted, since lib3ds
// keeps its meshes in order of name.
std::vector<std::string> ExpectedMeshCounts(const TAll3dsMesh& model) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < model.NumMeshes; ++i) {
    const T3dsMesh& m = *model.Meshes[static_cast<size_t>(i)];
    const std::string texels = m.NumVertices > 0 ? std::to_string(m.NumVertices) : "0";
    out.push_back("mesh " + m.Name + "|" + std::to_string(m.NumVertices) + "|" + texels + "|" +
                  std::to_string(m.NumIndices / 3));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> CountsOnly(const std::vector<std::string>& meshLines) {
  std::vector<std::string> out;
  for (const std::string& line : meshLines) {
    size_t cut = line.find('|');
    for (int k = 0; k < 3 && cut != std::string::npos; ++k) cut = line.find('|', cut + 1);
    out.push_back(line.substr(0, cut));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Writer3ds, SceneWrittenByLib3dsReadsBackTheSameAndLib3dsReadsOurs) {
  TTempFile scene("lib3ds_scene_in");
  const std::string command = std::string("'") + KETREL_LIB3DS_WRITER + "' '" + scene.Path() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  TAll3dsMesh source;
  source.Load3dsFromFile(scene.Path());
  ASSERT_EQ(source.NumMeshes, 3);  // a box, a light and a camera

  std::vector<std::string> warnings;
  const std::string bytes = Save3dsToString(source, &warnings);
  TAll3dsMesh back;
  Load3ds(back, bytes);
  // Everything but the face groups' names (a group of faces without a
  // material gets a name of its own) and the pivot, which the vertices
  // already hold; normals too, since both loads make them from the same
  // vertices.
  EXPECT_EQ(ModelDifferences(source, back, {.GroupNames = false}), "");
  EXPECT_TRUE(HasWarning(warnings, "pivots are not stored")) << Joined(warnings);

  const std::vector<std::string> lines = Lib3dsReads(bytes);
  EXPECT_EQ(LinesStarting(lines, "scale "), std::vector<std::string>{"scale 10"});
  EXPECT_EQ(CountsOnly(LinesStarting(lines, "mesh ")), ExpectedMeshCounts(source));
  const std::vector<std::string> materials = LinesStarting(lines, "material ");
  ASSERT_EQ(materials.size(), 2u);
  // Glass: lib3ds's default ambient and specular (150 and 229 of 255),
  // blue, a quarter transparent, bump map at 50 (0.005 here), mask.
  EXPECT_EQ(materials[0], "material Glass|0.588235 0.588235 0.588235|0 0 1|0.898039 0.898039 0.898039|0.25|0||mask.tga|"
                          "bump.tga 0.5");
  EXPECT_EQ(materials[1].substr(0, 14), "material Red|0");
  EXPECT_NE(materials[1].find("|0|1|red.tga||"), std::string::npos) << materials[1];
}

TEST(Writer3ds, DemoModelAs3dsIsTheSamePictureAndLib3dsCountsIt) {
  TAll3dsMesh source;
  source.LoadFromFile(std::string(KETREL_SOURCE_DIR) + "/data/meshes/test.txt");
  std::vector<std::string> warnings;
  const std::string bytes = Save3dsToString(source, &warnings);
  for (const char* expected : {"skeletons are dropped", "vertices bound to bones are written where the rest pose",
                               "normals are not stored"})
    EXPECT_TRUE(HasWarning(warnings, expected)) << expected << "\n" << Joined(warnings);

  TAll3dsMesh back;
  Load3ds(back, bytes);
  EXPECT_EQ(ModelDifferences(source, back,
                             {.Normals = false, .ColourFlags = false, .GroupNames = false, .Skeleton = false,
                              .VertexBones = false, .BoundPositions = false, .Bounds = false}),
            "");
  // Bound vertices stand where the rest pose drew them, bit for bit.
  const std::vector<TMeshPositions> drawn = SkinnedPositions(source, RestPose(*source.Skeletons[0]));
  for (size_t i = 0; i < source.Meshes.size(); ++i) {
    SCOPED_TRACE(i);
    const T3dsMesh& mesh = *back.Meshes[i];
    ASSERT_EQ(mesh.Vertices.size(), drawn[i].size());
    EXPECT_EQ(std::memcmp(mesh.Vertices.data(), drawn[i].data(), drawn[i].size() * sizeof(TVector3)), 0);
    EXPECT_EQ(mesh.VertexBones, std::vector<int32_t>(mesh.Vertices.size(), -1));
    // The loader's flat normals.
    EXPECT_EQ(mesh.NormalIndices, mesh.Indices);
    EXPECT_EQ(mesh.Normals.size(), mesh.Vertices.size());
  }
  for (size_t i = 0; i < source.Materials.size(); ++i)
    EXPECT_EQ(back.Materials[i]->HasAmbient, source.Materials[i]->HasAmbient) << i;
  EXPECT_TRUE(back.Skeletons.empty());

  const std::vector<std::string> lines = Lib3dsReads(bytes);
  const std::vector<std::string> meshes = LinesStarting(lines, "mesh ");
  EXPECT_EQ(CountsOnly(meshes), ExpectedMeshCounts(source));
  EXPECT_EQ(LinesStarting(lines, "material ").size(), source.Materials.size());
  // Every face of a mesh has the mesh's one material.
  for (const T3dsMesh* mesh : source.Meshes) {
    const std::string group = source.Materials[mesh->FaceMaterials[0]]->Name + "=" + std::to_string(mesh->NumIndices / 3);
    const std::vector<std::string> line = LinesStarting(meshes, "mesh " + mesh->Name + "|");
    ASSERT_EQ(line.size(), 1u) << mesh->Name;
    EXPECT_EQ(line[0].substr(line[0].rfind('|') + 1), group);
  }
}

// Only the last colour chunk's flag stays: the order keeps HasAmbient.
TEST(Writer3ds, ColourChunkOrderKeepsHasAmbient) {
  struct TCase {
    std::array<bool, 3> Flags;     // HasAmbient, HasDiffuse, HasSpecular
    std::array<bool, 3> ReadBack;  // as the loader leaves them
    bool Warned;
  };
  const TCase cases[] = {
      {{true, false, false}, {true, false, false}, false},  {{false, true, false}, {false, true, false}, false},
      {{false, false, true}, {false, false, true}, false},  {{true, true, true}, {true, false, false}, true},
      {{false, true, true}, {false, true, false}, true},    {{false, false, false}, {false, true, false}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Flags[0] << c.Flags[1] << c.Flags[2]);
    TAll3dsMesh source;
    T3dsMaterial* m = AddMaterial(source, 0.25f, 0.5f, 0.75f);
    m->Ambient = {0.1f, 0.2f, 0.3f};
    m->Specular = {0.9f, 0.8f, 0.7f};
    m->HasAmbient = c.Flags[0];
    m->HasDiffuse = c.Flags[1];
    m->HasSpecular = c.Flags[2];
    std::vector<std::string> warnings;
    TAll3dsMesh back;
    Load3ds(back, Save3dsToString(source, &warnings));
    ASSERT_EQ(back.NumMaterials, 1);
    const T3dsMaterial& r = *back.Materials[0];
    EXPECT_EQ((std::array<bool, 3>{r.HasAmbient, r.HasDiffuse, r.HasSpecular}), c.ReadBack);
    // Each colour arrives exactly, whatever the order.
    EXPECT_EQ(r.Ambient, m->Ambient);
    EXPECT_EQ(r.Diffuse, m->Diffuse);
    EXPECT_EQ(r.Specular, m->Specular);
    EXPECT_EQ(HasWarning(warnings, "last colour chunk"), c.Warned) << Joined(warnings);
  }
}

TEST(Writer3ds, TransparencyAndBumpStrengthReadBackToTheFormatsSteps) {
  struct TCase {
    float Alpha, Bump;
    float AlphaBack, BumpBack;
    bool AlphaWarned, BumpWarned;
  };
  const TCase cases[] = {
      {1.0f, 0.005f, 1.0f, 0.005f, false, false},
      {0.75f, 0.03f, 0.75f, 0.03f, false, false},
      {0.333f, 0.12345f, 0.33f, 0.1235f, true, true},
      {0.0f, 5.0f, 0.0f, 3.2767f, false, true},  // beyond a 16-bit step count
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Alpha << " " << c.Bump);
    TAll3dsMesh source;
    T3dsMaterial* m = AddMaterial(source, 1, 1, 1);
    m->Alpha = c.Alpha;
    m->BumpStrength = c.Bump;
    m->HasBumpMap = true;
    m->BumpMapName = "bumps.tga";
    std::vector<std::string> warnings;
    TAll3dsMesh back;
    Load3ds(back, Save3dsToString(source, &warnings));
    ASSERT_EQ(back.NumMaterials, 1);
    EXPECT_FLOAT_EQ(back.Materials[0]->Alpha, c.AlphaBack);
    EXPECT_FLOAT_EQ(back.Materials[0]->BumpStrength, c.BumpBack);
    EXPECT_EQ(back.Materials[0]->BumpMapName, "bumps.tga");
    EXPECT_EQ(HasWarning(warnings, "whole percent"), c.AlphaWarned) << Joined(warnings);
    EXPECT_EQ(HasWarning(warnings, "steps of 1/10000"), c.BumpWarned) << Joined(warnings);
  }
}

TEST(Writer3ds, MaterialNamesThatFoldAlikeAreMadeUniqueSoFacesKeepTheirMaterial) {
  TAll3dsMesh source;
  AddMaterial(source, 1, 0, 0)->Name = "Paint";
  AddMaterial(source, 0, 1, 0)->Name = "PAINT";
  AddStrip(source, {1, 0, kNoMaterial, 1});
  std::vector<std::string> warnings;
  TAll3dsMesh back;
  Load3ds(back, Save3dsToString(source, &warnings));
  EXPECT_TRUE(HasWarning(warnings, "made unique")) << Joined(warnings);
  ASSERT_EQ(back.NumMaterials, 2);
  EXPECT_EQ(back.Materials[1]->Name, "PAINT.2");
  ASSERT_EQ(back.NumMeshes, 1);
  EXPECT_EQ(back.Meshes[0]->FaceMaterials, (std::vector<uint16_t>{1, 0, kNoMaterial, 1}));
}

// 65,536 vertices and 130,050 faces do not fit 16-bit counts: several
// objects, together the same triangles.
TEST(Writer3ds, MeshBeyondSixteenBitCountsIsSplitIntoWholeTriangles) {
  TAll3dsMesh source;
  AddMaterial(source, 1, 1, 1);
  const T3dsMesh& floor = *AddFloor(source, 0, 0, 255, 255, 0, 255, 0);
  ASSERT_EQ(floor.NumVertices, 65536);
  std::vector<std::string> warnings;
  TAll3dsMesh back;
  Load3ds(back, Save3dsToString(source, &warnings));
  EXPECT_TRUE(HasWarning(warnings, "several objects")) << Joined(warnings);
  ASSERT_GE(back.NumMeshes, 2);
  size_t t = 0;
  for (int32_t i = 0; i < back.NumMeshes; ++i) {
    const T3dsMesh& part = *back.Meshes[static_cast<size_t>(i)];
    EXPECT_LE(part.NumVertices, 65535);
    EXPECT_EQ(part.Name, i == 0 ? floor.Name : floor.Name + "." + std::to_string(i + 1));
    for (int32_t k = 0; k < part.NumIndices; ++k, ++t) {
      const TVector3 got = part.Vertices[part.Indices[static_cast<size_t>(k)]];
      const TVector3 want = floor.Vertices[floor.Indices[t]];
      ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "corner " << t;
    }
    EXPECT_EQ(part.FaceMaterials, std::vector<uint16_t>(static_cast<size_t>(part.NumIndices / 3), 0));
  }
  EXPECT_EQ(t, floor.Indices.size());
}

}  // namespace
