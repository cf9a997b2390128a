// The text model format: a line-oriented file with a mesh section
// ("Meshes: " n), a material section ("Materials: " n) and a bone count
// ("Bones: " n) whose bones and key frames the text skeleton loader reads
// from the same file.
//
// Indices are checked where they can first be checked, so that a loaded
// model is always safe to draw and to build shadow volumes from: vertex and
// normal indices on their triangle line, material indices once the whole
// file is read (materials follow the meshes), bone indices once the skeleton
// has loaded. Each check names the 1-based line that holds the index.
#include "ketrel2/model/text_loader.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/fresh_pages.h"
#include "ketrel2/io/load_budget.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/text.h"
#include "ketrel2/skeleton/skeleton.h"
#include "ketrel2/skeleton/text_skeleton_loader.h"

namespace ketrel2 {

namespace {

constexpr std::string_view kMeshesKeyword = "Meshes: ";
constexpr std::string_view kMaterialsKeyword = "Materials: ";
constexpr std::string_view kBonesKeyword = "Bones: ";

// An error whose text already names its line.
class TPlacedError : public TException {
 public:
  using TException::TException;
};

[[noreturn]] void IndexOutOfRange(const char* what, long long index, int lineIndex) {
  throw TPlacedError(std::string(what) + " index " + std::to_string(index) + " out of range in line " +
                   std::to_string(lineIndex + 1));
}

// Where the indices of one mesh stand in the file, for the checks that can
// only run after its section.
struct TMeshLines {
  int Header = -1;        // the header line
  int32_t Material = -1;  // the material index as written there
  int FirstVertex = -1;   // the first vertex line (bone indices)
};

// Heap of one mesh or material beyond its lists: the object, its entries in
// the model's lists, and a mesh's one face-group name.
constexpr int64_t kMeshBytes = sizeof(T3dsMesh) + kPerObjectBytes + sizeof(std::string) + 16;
constexpr int64_t kMaterialBytes = sizeof(T3dsMaterial) + kPerObjectBytes;

// The fewest bytes, line breaks included, that one entry of each list can
// take in a file that reads: a number field is at least one byte and two of
// them are at least one byte apart. A mesh is a header and three count
// lines, a material eleven lines, a vertex line has six numbers after its
// first field, a normal three, a triangle six after its first field.
constexpr int64_t kMeshLineBytes = 4 * 2;
constexpr int64_t kMaterialLineBytes = 11;
constexpr int64_t kVertexLineBytes = 2 * 6;
constexpr int64_t kNormalLineBytes = 2 * 3;
constexpr int64_t kTriangleLineBytes = 2 * 6;

// Makes `list` one entry longer, charging its growth. The lists are sized
// by the room the rest of the text leaves, so this is for a count that the
// text cannot fill: the read that follows then fails.
template <typename T>
void Lengthen(std::vector<T>& list, TLoadBudget& budget, const char* what) {
  budget.RoomForOneMore(list, what);
  list.resize(list.size() + 1);
}

class TTextModelReader {
 public:
  TTextModelReader(TAll3dsMesh& model, TLoadBudget& budget) : model_(model), budget_(budget) {}

  // Scans the lines for the sections, checks the material indices and runs
  // the finishing steps.
  void Read(TLineReader& reader);
  // Every bone index of the meshes that skinning transforms is -1 or names a
  // bone of the active skeleton.
  void CheckBoneIndices() const;

 private:
  // Reads the sections.
  void Scan();
  std::string_view NextLine() { return lines_->Take(); }
  // How many of `count` entries of at least `entryBytes` each the lines
  // after the current one can fill.
  size_t Room(int64_t count, int64_t entryBytes) const { return lines_->RoomAfter(count, entryBytes); }
  // A list sized by Room is charged with the rest of the text counted as
  // read, since that is what fills it: a valid file is allowed what it
  // would be allowed had the whole text been read first.
  void ChargeList(size_t room, int64_t elementBytes, const char* what) {
    budget_.ChargeList(static_cast<int64_t>(room), elementBytes, what, lines_->Coming());
  }
  int32_t KeywordCount(std::string_view keyword) const {
    return CheckCount(ParseInt(RemoveAll(lines_->Current(), keyword)));
  }
  int32_t CountLine() { return CheckCount(ParseInt(NextLine())); }

  void ReadMeshes();
  void ReadMesh(T3dsMesh& mesh, TMeshLines& where);
  void ReadMaterials();
  void ReadMaterial(T3dsMaterial& material);
  void ReadColour(TColourBGR& colour, bool& has);
  void CheckMaterialIndices() const;

  // A name read from the file, charged when it needs heap of its own.
  std::string Name(std::string text) {
    budget_.Charge(StringHeapBytes(text.size()), "a text model name");
    return text;
  }

  TAll3dsMesh& model_;
  TNumberedLines* lines_ = nullptr;  // while Read runs
  TLoadBudget& budget_;
  TFields fields_;
  std::vector<TMeshLines> meshLines_;  // parallel to the model's Meshes
};

void TTextModelReader::Read(TLineReader& reader) {
  TNumberedLines lines(reader);
  lines_ = &lines;
  try {
    Scan();
  } catch (const TPlacedError&) {
    throw;
  } catch (const TException& error) {
    // The place first, then the reading error: the 1-based line being read
    // (for a line past the end, the one that is missing).
    throw TException("line " + std::to_string(lines.Index() + 1) + ": " + error.what());
  }
  lines.WarnOfACutLastLine(model_.Warnings);
  lines_ = nullptr;
  CheckMaterialIndices();
  model_.CalcBounds();
  model_.SortDrawOrder();
  model_.LoadTextures();
}

void TTextModelReader::Scan() {
  model_.HasBones = false;
  TNumberedLines& lines = *lines_;
  // The last line is never examined here (but a section may end on it, and
  // the line a section ends on is examined for the next keywords).
  for (lines.First(); lines.BeforeLast(); lines.Advance()) {
    if (lines.Current().starts_with(kMeshesKeyword)) ReadMeshes();
    if (lines.Current().starts_with(kMaterialsKeyword)) ReadMaterials();
    // A count other than 0 sets the flag and nothing clears it again: a
    // later "Bones: 0" (or a bone's name line that reads so, since bone
    // blocks are not skipped here) leaves the skeleton to the skeleton
    // loader, whose last "Bones: " header decides which bones exist.
    if (lines.Current().starts_with(kBonesKeyword) && KeywordCount(kBonesKeyword) != 0) model_.HasBones = true;
  }
}

void TTextModelReader::ReadMeshes() {
  int32_t count = KeywordCount(kMeshesKeyword);
  model_.NumMeshes = count;
  const size_t room = Room(count, kMeshLineBytes);
  ChargeList(room, sizeof(T3dsMesh*) + sizeof(int32_t) + sizeof(TMeshLines), "the text model's mesh list");
  model_.Meshes.resize(room);
  model_.DrawOrder.resize(room);
  meshLines_.resize(room);
  for (int32_t i = 0; i < count; ++i) {
    if (static_cast<size_t>(i) == model_.Meshes.size()) {
      Lengthen(model_.Meshes, budget_, "the text model's mesh list");
      Lengthen(model_.DrawOrder, budget_, "the text model's mesh list");
      Lengthen(meshLines_, budget_, "the text model's mesh list");
    }
    budget_.Charge(kMeshBytes, "a text model mesh");
    T3dsMesh* mesh = model_.CreateMesh();
    model_.Meshes[static_cast<size_t>(i)] = mesh;
    model_.DrawOrder[static_cast<size_t>(i)] = i;
    ReadMesh(*mesh, meshLines_[static_cast<size_t>(i)]);
  }
}

void TTextModelReader::ReadMesh(T3dsMesh& mesh, TMeshLines& where) {
  // Header: name, a second word, material index. The name is what stands
  // before the first blank; the index is everything after the second.
  std::string header = RemoveQuotes(NextLine());
  where.Header = lines_->Index();
  size_t firstSpace = header.find(' ');
  mesh.Name = Name(header.substr(0, firstSpace));
  size_t secondSpace = firstSpace == std::string::npos ? firstSpace : header.find(' ', firstSpace + 1);
  if (secondSpace == std::string::npos) throw TException(FormatMessage("List index out of bounds (%d)", 2));
  int32_t material = ParseInt(std::string_view(header).substr(secondSpace + 1));
  where.Material = material;

  int32_t numVertices = CountLine();
  size_t vertexRoom = Room(numVertices, kVertexLineBytes);
  ChargeList(vertexRoom, sizeof(TVector3) + sizeof(TTexCoord) + sizeof(int32_t), "a text model vertex list");
  ReserveForFilling(mesh.Vertices, vertexRoom);
  ReserveForFilling(mesh.TexCoords, vertexRoom);
  ReserveForFilling(mesh.VertexBones, vertexRoom);
  mesh.Vertices.resize(vertexRoom);
  mesh.TexCoords.resize(vertexRoom);
  mesh.VertexBones.resize(vertexRoom);
  mesh.NumVertices = numVertices;
  where.FirstVertex = lines_->Index() + 1;
  for (int32_t j = 0; j < numVertices; ++j) {
    const std::string_view line = NextLine();
    size_t at = static_cast<size_t>(j);
    if (at == mesh.Vertices.size()) {
      Lengthen(mesh.Vertices, budget_, "a text model vertex list");
      Lengthen(mesh.TexCoords, budget_, "a text model vertex list");
      Lengthen(mesh.VertexBones, budget_, "a text model vertex list");
    }
    TVector3 position;
    float u, v;
    int32_t bone;
    TFieldCursor cursor(line);
    if (!(cursor.Skip() && cursor.Float(position.x) && cursor.Float(position.y) && cursor.Float(position.z) &&
          cursor.Float(u) && cursor.Float(v) && cursor.Int(bone))) {
      // Quotes, commas, missing fields or errors: the general reading.
      fields_.Split(line);
      position = TVector3{fields_.Float(1), fields_.Float(2), fields_.Float(3)};
      u = fields_.Float(4);
      v = fields_.Float(5);
      bone = fields_.Int(6);
    }
    mesh.Vertices[at] = position;
    mesh.TexCoords[at] = TTexCoord{u, 1.0f - v};
    mesh.VertexBones[at] = bone;
  }

  int32_t numNormals = CountLine();
  const size_t normalRoom = Room(numNormals, kNormalLineBytes);
  ChargeList(normalRoom, sizeof(TVector3), "a text model normal list");
  ReserveForFilling(mesh.Normals, normalRoom);
  mesh.Normals.resize(normalRoom);
  for (int32_t j = 0; j < numNormals; ++j) {
    const std::string_view line = NextLine();
    if (static_cast<size_t>(j) == mesh.Normals.size()) Lengthen(mesh.Normals, budget_, "a text model normal list");
    TVector3 normal;
    TFieldCursor cursor(line);
    if (!(cursor.Float(normal.x) && cursor.Float(normal.y) && cursor.Float(normal.z))) {
      fields_.Split(line);
      normal = TVector3{fields_.Float(0), fields_.Float(1), fields_.Float(2)};
    }
    mesh.Normals[static_cast<size_t>(j)] = normal;
  }

  int32_t numTriangles = CountLine();
  int64_t numIndices = 3 * static_cast<int64_t>(numTriangles);
  if (numIndices > INT32_MAX) throw TException("Range check error");
  size_t triangleRoom = Room(numTriangles, kTriangleLineBytes);
  // Corners, faces, and one material entry each.
  ChargeList(triangleRoom, 6 * sizeof(uint16_t) + sizeof(T3dsFace) + sizeof(uint16_t), "a text model triangle list");
  ReserveForFilling(mesh.Indices, 3 * triangleRoom);
  ReserveForFilling(mesh.NormalIndices, 3 * triangleRoom);
  ReserveForFilling(mesh.Faces, triangleRoom);
  mesh.Indices.resize(3 * triangleRoom);
  mesh.NormalIndices.resize(3 * triangleRoom);
  mesh.Faces.resize(triangleRoom);
  mesh.NumIndices = static_cast<int32_t>(numIndices);
  for (int32_t t = 0; t < numTriangles; ++t) {
    const std::string_view line = NextLine();
    if (static_cast<size_t>(t) == mesh.Faces.size()) {
      Lengthen(mesh.Faces, budget_, "a text model triangle list");
      for (int k = 0; k < 3; ++k) {
        Lengthen(mesh.Indices, budget_, "a text model triangle list");
        Lengthen(mesh.NormalIndices, budget_, "a text model triangle list");
      }
    }
    int32_t values[6];
    TFieldCursor cursor(line);
    const bool quick = cursor.Skip() && cursor.Int(values[0]) && cursor.Int(values[1]) && cursor.Int(values[2]) &&
                       cursor.Int(values[3]) && cursor.Int(values[4]) && cursor.Int(values[5]);
    // The general reading checks each index as soon as it is read, so
    // that a line's first fault is the one reported.
    if (!quick) fields_.Split(line);
    uint16_t corner[6];
    for (int k = 0; k < 6; ++k) {
      const int32_t value = quick ? values[k] : fields_.Int(1 + k);
      corner[k] = static_cast<uint16_t>(value);  // the low 16 bits
      if (k < 3 ? corner[k] >= mesh.Vertices.size() : corner[k] >= mesh.Normals.size())
        IndexOutOfRange(k < 3 ? "Vertex" : "Normal", value, lines_->Index());
    }
    size_t at = 3 * static_cast<size_t>(t);
    for (size_t k = 0; k < 3; ++k) {
      mesh.Indices[at + k] = corner[k];
      mesh.NormalIndices[at + k] = corner[3 + k];
    }
    mesh.Faces[static_cast<size_t>(t)] = MakeFace(corner[0], corner[1], corner[2], corner[3], corner[4], corner[5]);
  }

  if (numTriangles > 0) mesh.FaceMaterials.assign(mesh.Faces.size(), static_cast<uint16_t>(material));
  mesh.GroupMaterialNames.push_back(material == -1 ? std::string() : std::to_string(material));
}

void TTextModelReader::ReadMaterials() {
  int32_t count = KeywordCount(kMaterialsKeyword);
  model_.NumMaterials = count;
  const size_t room = Room(count, kMaterialLineBytes);
  ChargeList(room, sizeof(T3dsMaterial*), "the text model's material list");
  model_.Materials.resize(room);
  for (int32_t i = 0; i < count; ++i) {
    if (static_cast<size_t>(i) == model_.Materials.size())
      Lengthen(model_.Materials, budget_, "the text model's material list");
    budget_.Charge(kMaterialBytes, "a text model material");
    T3dsMaterial* material = model_.CreateMaterial();
    model_.Materials[static_cast<size_t>(i)] = material;
    ReadMaterial(*material);
  }
}

// Red, green, blue from fields 0 to 2, stored blue first.
void TTextModelReader::ReadColour(TColourBGR& colour, bool& has) {
  fields_.Split(NextLine());
  float red = fields_.Float(0);
  float green = fields_.Float(1);
  float blue = fields_.Float(2);
  colour = {blue, green, red};
  has = red != 0.0f || green != 0.0f || blue != 0.0f;
}

void TTextModelReader::ReadMaterial(T3dsMaterial& material) {
  material.Name = Name(RemoveQuotes(NextLine()));
  ReadColour(material.Ambient, material.HasAmbient);
  ReadColour(material.Diffuse, material.HasDiffuse);
  material.Alpha = fields_.Float(3);
  ReadColour(material.Specular, material.HasSpecular);
  NextLine();  // not used
  NextLine();  // not used
  fields_.Split(NextLine());
  material.BumpStrength = fields_.Float(0);
  material.TextureName = Name(RemoveQuotes(NextLine()));
  material.HasTexture = !material.TextureName.empty();
  material.BumpMapName = Name(RemoveQuotes(NextLine()));
  material.HasBumpMap = !material.BumpMapName.empty();
}

void TTextModelReader::CheckMaterialIndices() const {
  for (int32_t i = 0; i < model_.NumMeshes && static_cast<size_t>(i) < model_.Meshes.size(); ++i) {
    const T3dsMesh& mesh = *model_.Meshes[static_cast<size_t>(i)];
    if (mesh.FaceMaterials.empty()) continue;  // no triangle reads a material
    uint16_t material = mesh.FaceMaterials[0];
    if (material != kNoMaterial && material >= model_.NumMaterials) {
      const TMeshLines& where = meshLines_[static_cast<size_t>(i)];
      IndexOutOfRange("Material", where.Material, where.Header);
    }
  }
}

void TTextModelReader::CheckBoneIndices() const {
  if (model_.ActiveSkeleton < 0 || model_.ActiveSkeleton >= static_cast<int32_t>(model_.Skeletons.size())) return;
  const TSkeleton* skeleton = model_.Skeletons[static_cast<size_t>(model_.ActiveSkeleton)];
  int64_t numBones = std::min<int64_t>(skeleton->NumBones, static_cast<int64_t>(skeleton->Bones.size()));
  for (size_t i = 0; i < meshLines_.size() && static_cast<int32_t>(i) < model_.NumMeshes; ++i) {
    const T3dsMesh& mesh = *model_.Meshes[i];
    if (mesh.NumIndices <= 0) continue;  // neither skinned nor drawn
    for (size_t j = 0; j < mesh.VertexBones.size(); ++j) {
      int32_t bone = mesh.VertexBones[j];
      if (bone != -1 && (bone < 0 || bone >= numBones))
        IndexOutOfRange("Bone", bone, meshLines_[i].FirstVertex + static_cast<int>(j));
    }
  }
}

}  // namespace

void TAll3dsMesh::LoadTextFromStream(TStream& stream) {
  RequireBytes(stream, "The text model data");
  Warnings.clear();
  TLoadBudget budget(MemoryLimit);
  TLineReader lines(stream, budget);
  TTextModelReader(*this, budget).Read(lines);
}

void LoadTextModelWithSkeleton(TAll3dsMesh& model, TStream& stream, const std::string& skeletonFileName) {
  RequireBytes(stream, "The text model data");
  model.Warnings.clear();
  // One load: the model and its skeleton share the budget.
  TLoadBudget budget(model.MemoryLimit);
  const int64_t start = stream.Position();
  TTextModelReader reader(model, budget);
  {
    TLineReader lines(stream, budget);
    reader.Read(lines);
  }
  if (!model.HasBones) return;
  // The skeleton is read from the same text by the text skeleton loader,
  // as its LoadFromFile does for a ".txt" name: a second reading of the
  // stream, whose bytes have already counted as read.
  TSkeleton* skeleton = model.CreateSkeleton();
  model.NumSkeletons += 1;
  model.Skeletons.resize(static_cast<size_t>(model.NumSkeletons));
  model.Skeletons.back() = skeleton;
  skeleton->FileName = skeletonFileName;
  stream.SetPosition(start);
  TLineReader lines(stream, budget, TLineReader::TCount::AlreadyCounted);
  ReadTextSkeleton(*skeleton, lines, budget);
  reader.CheckBoneIndices();
  model.BindVerticesToBones();
}

void TAll3dsMesh::LoadTextFromFile(const std::string& fileName) {
  TFileStream stream(fileName);
  RequireBytes(stream, fileName);
  LoadTextModelWithSkeleton(*this, stream, fileName);
}

}  // namespace ketrel2
