// The binary writer against the record layout written out by hand, its
// handling of what the format cannot hold, and the file it leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ketrel2/model/bin_writer.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

// Little-endian fields, appended in the order the layout gives them.
struct TBytes {
  std::string s;
  // The cast to unsigned makes the shifts well defined for negative values: -1 comes out as four
  // 0xFF bytes, and 65537 as 01 00 01 00. Returning *this lets a whole record be chained in one
  // statement.
  TBytes& I(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) s += static_cast<char>((u >> (8 * k)) & 0xFF);
    return *this;
  }
  // Copies the bit pattern and sends it through I, so floats share the integers' byte order. The
  // comparison is therefore exact to the bit, with no tolerance, and -0 would differ from 0.
  TBytes& F(float v) {
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    return I(bits);
  }
  // A four-byte length, then the characters with no terminator: "Box" gives 03 00 00 00 and three
  // letters. An empty string is the same bytes as I(0).
  TBytes& Str(const std::string& text) {
    I(static_cast<int32_t>(text.size()));
    s += text;
    return *this;
  }
};

T3dsMesh* AddMesh(TAll3dsMesh& model, const std::string& name) {
  T3dsMesh* mesh = model.CreateMesh();
  mesh->Name = name;
  // The index is taken before the mesh is appended, so the first mesh gets 0. Pushed after the
  // next line, it would name a slot past the end.
  model.DrawOrder.push_back(static_cast<int32_t>(model.Meshes.size()));
  model.Meshes.push_back(mesh);
  ++model.NumMeshes;
  return mesh;
}

T3dsMaterial* AddMaterial(TAll3dsMesh& model, const std::string& name) {
  T3dsMaterial* material = model.CreateMaterial();
  material->Name = name;
  model.Materials.push_back(material);
  // The count is a separate field from the vector's size, so the two have to be moved together.
  ++model.NumMaterials;
  return material;
}

// Extends the position indices, normal indices and faces in step. NumIndices counts corners, so
// two calls give 6. FaceMaterials is left alone: the caller sets one entry per triangle.
void AddTriangle(T3dsMesh& mesh, uint16_t a, uint16_t b, uint16_t c, uint16_t na, uint16_t nb, uint16_t nc) {
  mesh.Indices.insert(mesh.Indices.end(), {a, b, c});
  mesh.NormalIndices.insert(mesh.NormalIndices.end(), {na, nb, nc});
  mesh.Faces.push_back(MakeFace(a, b, c, na, nb, nc));
  mesh.NumIndices += 3;
}

// Sizes the per-vertex lists alike and overwrites what they held, so a test that wants its own
// texture coordinates or bones must assign them after this call. The bone value -1 is what the
// expected bytes show for an unbound vertex.
void SetVertices(T3dsMesh& mesh, const std::vector<TVector3>& positions) {
  mesh.Vertices = positions;
  mesh.NumVertices = static_cast<int32_t>(positions.size());
  mesh.TexCoords.assign(positions.size(), TTexCoord{});
  mesh.VertexBones.assign(positions.size(), -1);
}

// A case-sensitive substring search, so a test case needs only a telling fragment of the message.
bool Mentions(const std::vector<std::string>& warnings, const std::string& word) {
  for (const std::string& w : warnings)
    if (w.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(BinWriter, WritesTheRecordLayoutFieldByField) {
  TAll3dsMesh model;
  T3dsMesh* mesh = AddMesh(model, "Box");
  SetVertices(*mesh, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  mesh->TexCoords = {{0.25f, 0.75f}, {0.5f, 0.5f}, {1, 0}};
  mesh->VertexBones = {-1, 2, 65537};
  mesh->Normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  // The normal indices run against the position indices, so swapping the two in the output would
  // show up in the bytes.
  AddTriangle(*mesh, 0, 1, 2, 2, 1, 0);
  AddTriangle(*mesh, 2, 1, 0, 0, 0, 0);
  mesh->FaceMaterials = {kNoMaterial, 1};
  T3dsMaterial* red = AddMaterial(model, "Red");
  red->Ambient = {0.1f, 0.2f, 0.3f};  // blue, green, red
  red->Diffuse = {0.4f, 0.5f, 0.6f};
  red->Specular = {0.7f, 0.8f, 0.9f};
  red->Alpha = 0.5f;
  red->HasTexture = true;
  red->TextureName = "tex.tga";
  red->HasBumpMap = true;
  red->BumpMapName = "bump.jpg";
  red->BumpStrength = 0.005f;
  T3dsMaterial* plain = AddMaterial(model, "");
  plain->TextureName = "ignored.tga";  // HasTexture is false: not a texture

  std::vector<std::string> warnings;
  std::string bytes = SaveBinToString(model, &warnings);

  TBytes want;
  want.s = "qmb";
  want.I(1).Str("Box").I(-1).I(3);
  want.F(1).F(2).F(3).F(0.25f).F(0.75f).I(-1);
  want.F(4).F(5).F(6).F(0.5f).F(0.5f).I(2);
  want.F(7).F(8).F(9).F(1).F(0).I(65537);
  want.I(3).F(0).F(0).F(1).F(0).F(1).F(0).F(1).F(0).F(0);
  // The corner count, then a position index and a normal index for each corner: 0/2, 1/1, 2/0 for
  // the first triangle and 2/0, 1/0, 0/0 for the second.
  want.I(6).I(0).I(2).I(1).I(1).I(2).I(0).I(2).I(0).I(1).I(0).I(0).I(0);
  // One material index per triangle, with no count in front; kNoMaterial is expected as -1.
  want.I(-1).I(1);
  want.I(2);
  // Each colour is expected in the reverse of its member order: ambient {0.1, 0.2, 0.3} becomes
  // 0.3, 0.2, 0.1. Alpha stands between diffuse and specular.
  want.Str("Red").F(0.3f).F(0.2f).F(0.1f).F(0.6f).F(0.5f).F(0.4f).F(0.5f).F(0.9f).F(0.8f).F(0.7f);
  want.Str("tex.tga").Str("bump.jpg").F(0.005f);
  // The material left at its defaults: empty name, zero colours, alpha 1. Its texture name is
  // expected as length 0 because the flag is off, although the member holds text.
  want.I(0).F(0).F(0).F(0).F(0).F(0).F(0).F(1).F(0).F(0).F(0).I(0).I(0).F(0);
  EXPECT_EQ(bytes, want.s);
  // Without a skeleton the bone indices are plain data: nothing is lost.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  // Added only after the byte comparison. The warning list is still empty here if the check above
  // held, so the message found below comes from the second save.
  model.Skeletons.push_back(model.CreateSkeleton());
  model.NumSkeletons = 1;
  SaveBinToString(model, &warnings);
  EXPECT_TRUE(Mentions(warnings, "bound to bones")) << "bound vertices are reported";
}

TEST(BinWriter, EmptyModelIsMagicAndTwoZeroCounts) {
  TAll3dsMesh model;
  std::vector<std::string> warnings;
  // The zeros are built by count because a literal of zero characters would end at the first one.
  // The whole file is 3 + 4 + 4 = 11 bytes.
  EXPECT_EQ(SaveBinToString(model, &warnings), std::string("qmb") + std::string(8, '\0'));
  EXPECT_TRUE(warnings.empty());
}

// The reader reads exactly one normal per vertex; other normal lists are
// brought into that shape without leaving a normal index past the list.
TEST(BinWriter, NormalListsThatAreNotOnePerVertex) {
  struct TCase {
    const char* what;
    std::vector<TVector3> normals;
    std::vector<uint16_t> normalIndices;  // of one triangle 0, 1, 2
    std::vector<TVector3> wantNormals;
    std::vector<int32_t> wantNormalIndices;
    bool warned;
  };
  const TVector3 a{1, 0, 0}, b{0, 1, 0}, c{0, 0, 1}, d{0.5f, 0.5f, 0}, z{};
  // With three vertices, a short list is padded with zero normals, and a fourth normal is dropped
  // if the indices stay below 3. Indices 3, 0, 3 do not, so the normals they pick, d, a, d, become
  // the new list and are indexed 0, 1, 2.
  const std::vector<TCase> cases = {
      {"one per vertex", {a, b, c}, {2, 1, 0}, {a, b, c}, {2, 1, 0}, false},
      {"fewer, indices in range", {a}, {0, 0, 0}, {a, z, z}, {0, 0, 0}, true},
      {"more, used ones below V", {a, b, c, d}, {1, 2, 0}, {a, b, c}, {1, 2, 0}, true},
      {"index past V", {a, b, c, d}, {3, 0, 3}, {d, a, d}, {0, 1, 2}, true},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.what);
    TAll3dsMesh model;
    T3dsMesh* mesh = AddMesh(model, "M2");
    SetVertices(*mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh->Normals = t.normals;
    AddTriangle(*mesh, 0, 1, 2, t.normalIndices[0], t.normalIndices[1], t.normalIndices[2]);
    mesh->FaceMaterials = {kNoMaterial};
    std::vector<std::string> warnings;
    std::string bytes = SaveBinToString(model, &warnings);

    TBytes want;
    want.s = "qmb";
    want.I(1).Str("M2").I(-1).I(3);
    for (const TVector3& p : mesh->Vertices) want.F(p.x).F(p.y).F(p.z).F(0).F(0).I(-1);
    want.I(3);
    for (const TVector3& n : t.wantNormals) want.F(n.x).F(n.y).F(n.z);
    want.I(3);
    for (int k = 0; k < 3; ++k) want.I(k).I(t.wantNormalIndices[static_cast<size_t>(k)]);
    want.I(-1).I(0);
    EXPECT_EQ(bytes, want.s);
    // Compared for equality, so a needless warning in the first case fails just as a missing one
    // does in the others.
    EXPECT_EQ(Mentions(warnings, "normal"), t.warned);
  }
}

TEST(BinWriter, ReportsWhatTheFormatCannotCarry) {
  struct TCase {
    const char* what;
    // A plain function pointer: the lambdas below convert to it only while they capture nothing,
    // so each change has to work through its three parameters.
    void (*change)(TAll3dsMesh&, T3dsMesh&, T3dsMaterial&);
    const char* word;
  };
  const std::vector<TCase> cases = {
      {"skeleton", [](TAll3dsMesh& m, T3dsMesh&, T3dsMaterial&) {
         m.Skeletons.push_back(m.CreateSkeleton());
         m.NumSkeletons = 1;
       }, "skeletons"},
      {"opacity map", [](TAll3dsMesh&, T3dsMesh&, T3dsMaterial& t) {
         t.HasOpacityMap = true;
         t.OpacityMapName = "o.tga";
       }, "opacity"},
      {"two-sided", [](TAll3dsMesh&, T3dsMesh&, T3dsMaterial& t) { t.TwoSided = true; }, "two-sided"},
      {"pivot", [](TAll3dsMesh&, T3dsMesh& s, T3dsMaterial&) { s.Pivot = {1, 0, 0}; }, "pivot"},
      {"colour flag", [](TAll3dsMesh&, T3dsMesh&, T3dsMaterial& t) { t.HasSpecular = true; }, "HasSpecular"},
      {"group names", [](TAll3dsMesh&, T3dsMesh& s, T3dsMaterial&) { s.GroupMaterialNames = {"Red"}; }, "group"},
      {"face materials too short", [](TAll3dsMesh&, T3dsMesh& s, T3dsMaterial&) { s.FaceMaterials = {0}; },
       "per-triangle material lists"},
      {"no face materials", [](TAll3dsMesh&, T3dsMesh& s, T3dsMaterial&) { s.FaceMaterials.clear(); },
       "without per-triangle materials"},
      {"one-letter mesh name", [](TAll3dsMesh&, T3dsMesh& s, T3dsMaterial&) { s.Name = "X"; }, "mesh names"},
      {"one-letter texture", [](TAll3dsMesh&, T3dsMesh&, T3dsMaterial& t) {
         t.HasTexture = true;
         t.TextureName = "t";
       }, "texture names"},
      {"scale", [](TAll3dsMesh& m, T3dsMesh&, T3dsMaterial&) { m.Scale = 0.1f; }, "scale"},
      {"material past the list", [](TAll3dsMesh&, T3dsMesh& s, T3dsMaterial&) { s.FaceMaterials = {0, 5}; },
       "name no stored material"},
      {"part of a triangle", [](TAll3dsMesh&, T3dsMesh& s, T3dsMaterial&) {
         // Seven corners are two triangles and one left over. Both index lists and the count grow
         // together, so divisibility by three is the only thing wrong among them.
         s.Indices.push_back(0);
         s.NormalIndices.push_back(0);
         s.NumIndices = 7;
       }, "whole number of triangles"},
      {"normal index past the vertices", [](TAll3dsMesh&, T3dsMesh& s, T3dsMaterial&) {
         // The extra normal makes the list four long, so index 3 names a real normal yet lies past
         // the three vertices.
         s.Normals.push_back({1, 0, 0});
         s.NormalIndices[1] = 3;
       }, "normals indexed beyond"},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.what);
    TAll3dsMesh model;
    T3dsMesh* mesh = AddMesh(model, "Body");
    SetVertices(*mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh->Normals.assign(3, TVector3{0, 0, 1});
    AddTriangle(*mesh, 0, 1, 2, 0, 1, 2);
    AddTriangle(*mesh, 0, 2, 1, 0, 2, 1);
    mesh->FaceMaterials = {0, 0};
    T3dsMaterial* material = AddMaterial(model, "Skin");
    std::vector<std::string> clean;
    SaveBinToString(model, &clean);
    // The unchanged model must save without a warning; otherwise a message found after the change
    // could not be put down to that change.
    ASSERT_TRUE(clean.empty()) << clean.front();
    t.change(model, *mesh, *material);
    std::vector<std::string> warnings;
    std::string bytes = SaveBinToString(model, &warnings);
    EXPECT_TRUE(Mentions(warnings, t.word)) << (warnings.empty() ? "no warning" : warnings.front());

    // Whatever was lost, the binary loader takes the file.
    TAll3dsMesh back;
    TMemoryStream stream(bytes);
    ASSERT_NO_THROW(back.LoadBinFromStream(stream));
    ASSERT_EQ(back.NumMeshes, 1);
    // Six holds for the seven-corner case as well: the odd corner is not in the file.
    EXPECT_EQ(back.Meshes[0]->NumIndices, 6);
    // No case edits the vertices, so this also shows that the pivot and scale cases leave the
    // stored positions as they were.
    EXPECT_EQ(back.Meshes[0]->Vertices, mesh->Vertices);
  }
}

TEST(BinWriter, OneLetterNamesAreWrittenEmptySoTheReaderStaysInStep) {
  TAll3dsMesh model;
  // The bump strength is the record's last field, so a nonzero value there shows that everything
  // before it kept its width.
  AddMaterial(model, "M")->BumpStrength = 2.0f;
  std::string bytes = SaveBinToString(model);
  TBytes want;
  want.s = "qmb";
  // No meshes; one material whose name length is 0, then ambient, diffuse,
  // alpha, specular, two empty map names and the bump strength.
  want.I(0).I(1).I(0);
  want.F(0).F(0).F(0).F(0).F(0).F(0).F(1).F(0).F(0).F(0).I(0).I(0).F(2);
  EXPECT_EQ(bytes, want.s);
}

TEST(BinWriter, SaveToFileReplacesTheFileWhole) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folder; the
  // removal below clears what an earlier run with the same id left.
  fs::path dir = fs::temp_directory_path() / ("bin_writer_test_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  TAll3dsMesh model;
  AddMaterial(model, "Skin");
  fs::path out = dir / "model.bin";
  {
    // The inner scope closes the stream, so the old text is on disk before the save replaces it.
    std::ofstream old(out);
    old << "old contents";
  }
  SaveBinToFile(model, out.string());
  std::ifstream in(out, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();  // Windows removes no file that is still open
  EXPECT_EQ(written, SaveBinToString(model));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file left";

  // A folder that does not exist: the system's text, nothing created.
  try {
    SaveBinToFile(model, (dir / "missing" / "x.bin").string());
    ADD_FAILURE() << "no error";
  } catch (const TException& error) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and leaves the system's own wording free.
    EXPECT_EQ(std::string(error.what()).rfind("Cannot create file " + (dir / "missing" / "x.bin").string(), 0), 0u)
        << error.what();
  }
  // The target is a folder: the rename fails and the temporary file goes.
  fs::create_directories(dir / "taken.bin");
  EXPECT_THROW(SaveBinToFile(model, (dir / "taken.bin").string()), TException);
  // The two entries are model.bin and the folder taken.bin; a leftover temporary file or a created
  // "missing" folder would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  fs::remove_all(dir);
}
