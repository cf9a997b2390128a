// The compact binary model format (".bin"): the magic "qmb", the meshes with
// their vertex, normal, corner and triangle-material lists, then the
// materials. Integers are 32-bit signed and floats 32-bit IEEE, both
// little-endian; a string is a 32-bit length and that many bytes, and a
// length of 0 or 1 means that no bytes follow.
//
// Every field must lie inside the data: a file cut short anywhere ends the
// load with an error that names the offset where the data ran out ("Binary
// model is cut short at offset O: ..."). A count whose records cannot fit
// in the rest of the data (a truncated file, or garbage for a count) ends
// the load before anything is allocated for it, so what a load allocates is
// bounded by the file's size. Data that does not begin with the magic is no
// binary model, and the load says so. Every vertex, normal and material index that drawing
// and shadow volumes will follow is checked against its list, so a model
// that loaded, or a load that stopped half way, never sends them out of
// bounds.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/model/record_iterator.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/load_budget.h"
#include "ketrel2/io/little_endian.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/stream_reader.h"
#include "ketrel2/io/text.h"

namespace ketrel2 {

namespace {

// Fixed bytes of each list element and record, as the format lays them out.
constexpr size_t kVertexBytes = 24;     // x, y, z, u, v, bone
constexpr size_t kNormalBytes = 12;     // x, y, z
constexpr size_t kCornerBytes = 8;      // vertex index, normal index
constexpr size_t kTriangleBytes = 4;    // material index
constexpr int64_t kMeshRecordBytes = 20; // name length, material, V, normal count, I
constexpr int64_t kMaterialRecordBytes = 56;

TStream& FromStart(TStream& stream) {
  stream.SetPosition(0);
  return stream;
}

// Reads the stream from its start through the reader's window: lists are
// decoded a chunk at a time, so a load needs no copy of the whole file.
class TBinReader {
 public:
  TBinReader(TStream& stream, TMemoryLimit limit) : budget_(limit), reader_(FromStart(stream), &budget_) {}

  // Charges `count` elements of `bytes` each, filled from `fileBytes` of
  // the file per element that are read next (as far as the data has them).
  void Charge(int64_t count, int64_t bytes, const char* what, int64_t fileBytes) {
    int64_t coming = count > 0 && fileBytes > 0 ? std::min(Remaining(), count * fileBytes) : 0;
    budget_.ChargeList(count, bytes, what, coming);
  }

  int64_t Remaining() const { return reader_.Remaining(); }

  // 32-bit little-endian; the data must hold all four bytes.
  uint32_t Raw32() {
    unsigned char b[4] = {0, 0, 0, 0};
    Fill(b, 4);
    return LittleEndian32(b);
  }
  int32_t Int() { return static_cast<int32_t>(Raw32()); }
  float Float() { return std::bit_cast<float>(Raw32()); }

  // `count` bytes; the caller has checked that they are all there.
  std::string Bytes(int32_t count) {
    std::string out(static_cast<size_t>(count), '\0');
    Fill(out.data(), out.size());
    return out;
  }

  // Hands `count` elements of `elementBytes` each to `decode` a chunk at a
  // time, as decode(first byte, elements in the chunk); the caller has
  // checked that they are all there.
  template <typename Decode>
  void Elements(size_t count, size_t elementBytes, Decode&& decode) {
    const size_t perChunk = TStreamReader::kWindow / elementBytes;
    while (count > 0) {
      const size_t n = count < perChunk ? count : perChunk;
      const size_t bytes = n * elementBytes;
      const unsigned char* p = reader_.Look(bytes);
      if (p) {
        reader_.Skip(static_cast<int64_t>(bytes));
      } else {
        if (shortChunk_.size() < bytes) {
          budget_.Charge(static_cast<int64_t>(bytes), "the binary model's last list chunk");
          shortChunk_.resize(bytes);
        }
        Fill(shortChunk_.data(), bytes);
        p = shortChunk_.data();
      }
      decode(p, n);
      count -= n;
    }
  }

  // A count that must be 0 or more, of elements at least `elementBytes`
  // long, that the rest of the data can hold.
  int32_t Count(int32_t count, int64_t elementBytes, const std::string& what) {
    CheckCount(count);
    NeedList(count, elementBytes, what + " " + std::to_string(count));
    return count;
  }

  // `count` elements of `elementBytes` fit in the rest of the data.
  void NeedList(int64_t count, int64_t elementBytes, const std::string& what) const {
    if (count == 0) return;
    int64_t bytes = count * elementBytes;
    if (bytes > Remaining())
      throw TException("Binary model is cut short at offset " + std::to_string(reader_.Position()) + ": " + what +
                       " needs " + std::to_string(bytes) + " bytes, but only " + std::to_string(Remaining()) +
                       " remain");
  }

  // The record `label` of a list of `count` must begin inside the data.
  void BeginRecord(const std::string& label, int32_t count) {
    record_ = label;
    if (Remaining() == 0)
      throw TException("Binary model is cut short at offset " + std::to_string(reader_.Position()) + ": " + label +
                       " of " + std::to_string(count) + " begins past the end of the data");
  }

  // An error about the file's contents at `offset`.
  [[noreturn]] void Fail(int64_t offset, const std::string& what) const {
    throw TException("Binary model, offset " + std::to_string(offset) + ": " + what);
  }
  int64_t Position() const { return reader_.Position(); }

  // A string field: a length and, when it is above 1, that many bytes.
  // `present` tells whether a string followed.
  std::string String(const std::string& what, bool* present = nullptr) {
    int32_t length = Int();
    if (present) *present = false;
    if (length <= 1) return {};
    Count(length, 1, what);
    budget_.Charge(StringHeapBytes(static_cast<size_t>(length)), "a binary model name", length);
    if (present) *present = true;
    return Bytes(length);
  }

 private:
  // Reads the next `count` bytes, which the data must hold.
  void Fill(void* out, size_t count) {
    const int64_t at = reader_.Position();
    size_t got = reader_.Read(out, count);
    if (got < count)
      throw TException("Binary model is cut short at offset " + std::to_string(at) + ": " +
                       (record_.empty() ? std::string("the header") : record_) + " needs " + std::to_string(count) +
                       " more bytes there, " + std::to_string(got) + " remain");
  }

  TLoadBudget budget_;  // before the reader, which charges its window to it
  TStreamReader reader_;
  std::vector<unsigned char> shortChunk_;  // a list chunk that does not lie whole in the window
  std::string record_;                     // the record being read, for the errors
};

struct TDecodePosition {
  TVector3 operator()(const unsigned char* p) const { return TVector3{LittleEndianFloat(p), LittleEndianFloat(p + 4), LittleEndianFloat(p + 8)}; }
};
struct TDecodeTexCoord {
  TTexCoord operator()(const unsigned char* p) const { return TTexCoord{LittleEndianFloat(p + 12), LittleEndianFloat(p + 16)}; }
};
struct TDecodeBone {
  int32_t operator()(const unsigned char* p) const { return static_cast<int32_t>(LittleEndian32(p + 20)); }
};
// A corner keeps the low 16 bits of its vertex and normal indices.
struct TDecodeCornerVertex {
  uint16_t operator()(const unsigned char* p) const { return static_cast<uint16_t>(LittleEndian32(p)); }
};
struct TDecodeCornerNormal {
  uint16_t operator()(const unsigned char* p) const { return static_cast<uint16_t>(LittleEndian32(p + 4)); }
};
struct TDecodeFace {
  T3dsFace operator()(const unsigned char* p) const {
    uint16_t a = static_cast<uint16_t>(LittleEndian32(p)), b = static_cast<uint16_t>(LittleEndian32(p + 8)),
             c = static_cast<uint16_t>(LittleEndian32(p + 16));
    uint16_t na = static_cast<uint16_t>(LittleEndian32(p + 4)), nb = static_cast<uint16_t>(LittleEndian32(p + 12)),
             nc = static_cast<uint16_t>(LittleEndian32(p + 20));
    return MakeFace(a, b, c, na, nb, nc);
  }
};

std::string MeshLabel(int32_t mesh) { return "mesh " + std::to_string(mesh); }

// Reads one colour (red, green, blue in the file) into blue, green, red.
TColourBGR ReadColour(TBinReader& reader) {
  TColourBGR colour{};
  colour[2] = reader.Float();
  colour[1] = reader.Float();
  colour[0] = reader.Float();
  return colour;
}

// Reads one mesh record into `mesh`, except for its triangle materials,
// which are returned (and the offset of their list): they name materials
// that are read later.
std::vector<uint16_t> ReadMesh(TBinReader& reader, T3dsMesh& mesh, int32_t index, int64_t& faceMaterialsAt) {
  const std::string label = MeshLabel(index);
  mesh.Name = reader.String(label + " name length");
  // The mesh's material index: the first entry of its triangle materials
  // until the triangle list replaces them all, so it has no effect.
  reader.Raw32();

  int32_t numVertices = reader.Count(reader.Int(), kVertexBytes, label + " vertex count");
  size_t v = static_cast<size_t>(numVertices);
  // Positions, texture coordinates, bones and normals.
  reader.Charge(numVertices, sizeof(TVector3) + sizeof(TTexCoord) + sizeof(int32_t) + sizeof(TVector3),
                "a binary model vertex list", kVertexBytes + kNormalBytes);
  // Filled by appending, so no list is cleared before it is written.
  mesh.Vertices.reserve(v);
  mesh.TexCoords.reserve(v);
  mesh.VertexBones.reserve(v);
  mesh.NumVertices = numVertices;
  reader.Elements(v, kVertexBytes, [&mesh](const unsigned char* p, size_t n) {
    AppendRecords<kVertexBytes, TDecodePosition>(mesh.Vertices, p, n);
    AppendRecords<kVertexBytes, TDecodeTexCoord>(mesh.TexCoords, p, n);
    AppendRecords<kVertexBytes, TDecodeBone>(mesh.VertexBones, p, n);
  });

  // The normal count is read and not used: there is one normal per vertex.
  reader.Int();
  reader.NeedList(numVertices, kNormalBytes, label + " normal list of " + std::to_string(v) + " vertices");
  mesh.Normals.reserve(v);
  reader.Elements(v, kNormalBytes, [&mesh](const unsigned char* p, size_t n) {
    AppendRecords<kNormalBytes, TDecodePosition>(mesh.Normals, p, n);
  });

  const int64_t cornerCountAt = reader.Position();
  int32_t numCorners = CheckCount(reader.Int());
  if (numCorners % 3 != 0)
    reader.Fail(cornerCountAt, label + " has a corner count of " + std::to_string(numCorners) +
                     ", which is not a whole number of triangles");
  int32_t numTriangles = numCorners / 3;
  reader.NeedList(numCorners, kCornerBytes, label + " corner count " + std::to_string(numCorners));

  // Vertex and normal indices, the face records and the triangle materials.
  reader.Charge(numTriangles, 6 * sizeof(uint16_t) + sizeof(T3dsFace) + sizeof(uint16_t),
                "a binary model triangle list", 3 * kCornerBytes + kTriangleBytes);
  // The lists are built aside and handed to the mesh once every index has
  // been checked, so a mesh never holds an index that leads out of bounds.
  size_t corners = static_cast<size_t>(numCorners);
  std::vector<uint16_t> indices;
  std::vector<uint16_t> normalIndices;
  indices.reserve(corners);
  normalIndices.reserve(corners);
  size_t triangles = static_cast<size_t>(numTriangles);
  std::vector<T3dsFace> faces;
  faces.reserve(triangles);
  const int64_t cornersAt = reader.Position();
  reader.Elements(triangles, 3 * kCornerBytes, [&](const unsigned char* chunk, size_t n) {
    // Every corner of the chunk is checked, in file order, before any of
    // them is kept.
    const unsigned char* p = chunk;
    for (size_t k = 0; k < 3 * n; ++k, p += kCornerBytes) {
      const uint16_t a = static_cast<uint16_t>(LittleEndian32(p));
      const uint16_t na = static_cast<uint16_t>(LittleEndian32(p + 4));
      if (a >= v || na >= v)
        reader.Fail(cornersAt + static_cast<int64_t>((indices.size() + k) * kCornerBytes),
                    label + ", corner " + std::to_string(indices.size() + k) + " names " +
                    (a >= v ? "vertex " + std::to_string(a) : "normal " + std::to_string(na)) + " of " +
                    std::to_string(v));
    }
    AppendRecords<kCornerBytes, TDecodeCornerVertex>(indices, chunk, 3 * n);
    AppendRecords<kCornerBytes, TDecodeCornerNormal>(normalIndices, chunk, 3 * n);
    AppendRecords<3 * kCornerBytes, TDecodeFace>(faces, chunk, n);
  });

  reader.NeedList(numTriangles, kTriangleBytes,
                  label + " triangle material list of " + std::to_string(numTriangles) + " triangles");
  std::vector<uint16_t> faceMaterials;
  faceMaterials.reserve(triangles);
  faceMaterialsAt = reader.Position();
  reader.Elements(triangles, kTriangleBytes, [&faceMaterials](const unsigned char* p, size_t n) {
    AppendRecords<kTriangleBytes, TDecodeCornerVertex>(faceMaterials, p, n);
  });

  mesh.Indices = std::move(indices);
  mesh.NormalIndices = std::move(normalIndices);
  mesh.Faces = std::move(faces);
  mesh.NumIndices = numCorners;
  return faceMaterials;
}

// Every triangle material must be "none" or name one of the file's materials.
void CheckMaterialIndices(const TBinReader& reader, const std::vector<std::vector<uint16_t>>& faceMaterials,
                          const std::vector<int64_t>& listsAt, int32_t numMaterials) {
  for (size_t i = 0; i < faceMaterials.size(); ++i) {
    for (size_t t = 0; t < faceMaterials[i].size(); ++t) {
      uint16_t m = faceMaterials[i][t];
      if (m != kNoMaterial && m >= numMaterials)
        reader.Fail(listsAt[i] + static_cast<int64_t>(t * kTriangleBytes),
                    MeshLabel(static_cast<int32_t>(i)) + ", triangle " + std::to_string(t) +
                         " uses material " + std::to_string(m) + " of " + std::to_string(numMaterials));
    }
  }
}

}  // namespace

void TAll3dsMesh::LoadBinFromFile(const std::string& fileName) {
  TFileStream stream(fileName);
  RequireBytes(stream, fileName);
  LoadBinFromStream(stream);
}

void TAll3dsMesh::LoadBinFromStream(TStream& stream) {
  stream.SetPosition(0);
  RequireBytes(stream, "The binary model data");
  TBinReader reader(stream, MemoryLimit);
  // Other data is no binary model: loading it as an empty one would report
  // a success that read nothing.
  if (reader.Remaining() < 3 || reader.Bytes(3) != "qmb")
    reader.Fail(0, "the data does not begin with the magic \"qmb\"");
  Warnings.clear();

  // A second load replaces the lists; what the first created stays owned
  // by the model until it is destroyed. The lists grow one entry per record
  // read, so a load that stops early leaves only complete entries behind.
  Meshes.clear();
  DrawOrder.clear();
  Materials.clear();
  NumMeshes = 0;
  NumMaterials = 0;

  int32_t numMeshes = reader.Count(reader.Int(), kMeshRecordBytes, "mesh count");
  // Each mesh: the object with its list entries, and its triangle materials'
  // list kept aside.
  reader.Charge(numMeshes, sizeof(T3dsMesh) + kPerObjectBytes + sizeof(std::vector<uint16_t>) + sizeof(int64_t),
                "the binary model's meshes", kMeshRecordBytes);
  Meshes.reserve(static_cast<size_t>(numMeshes));
  DrawOrder.reserve(static_cast<size_t>(numMeshes));
  // The meshes get their triangle materials once the materials exist, so
  // that a load that stops early leaves no mesh naming a missing material.
  std::vector<std::vector<uint16_t>> faceMaterials(static_cast<size_t>(numMeshes));
  std::vector<int64_t> faceMaterialsAt(static_cast<size_t>(numMeshes));
  for (int32_t i = 0; i < numMeshes; ++i) {
    reader.BeginRecord(MeshLabel(i), numMeshes);
    T3dsMesh* mesh = CreateMesh();
    Meshes.push_back(mesh);
    DrawOrder.push_back(i);
    NumMeshes = i + 1;
    faceMaterials[static_cast<size_t>(i)] = ReadMesh(reader, *mesh, i, faceMaterialsAt[static_cast<size_t>(i)]);
  }

  int32_t numMaterials = reader.Count(reader.Int(), kMaterialRecordBytes, "material count");
  CheckMaterialIndices(reader, faceMaterials, faceMaterialsAt, numMaterials);
  // All materials exist (with their defaults) before the first is read, so
  // the meshes' material indices stay valid even if reading stops early.
  reader.Charge(numMaterials, sizeof(T3dsMaterial) + kPerObjectBytes, "the binary model's materials",
                kMaterialRecordBytes);
  Materials.reserve(static_cast<size_t>(numMaterials));
  for (int32_t i = 0; i < numMaterials; ++i) Materials.push_back(CreateMaterial());
  NumMaterials = numMaterials;
  for (int32_t i = 0; i < numMeshes; ++i)
    Meshes[static_cast<size_t>(i)]->FaceMaterials = std::move(faceMaterials[static_cast<size_t>(i)]);
  for (int32_t i = 0; i < numMaterials; ++i) {
    T3dsMaterial& material = *Materials[static_cast<size_t>(i)];
    const std::string label = "material " + std::to_string(i);
    reader.BeginRecord(label, numMaterials);
    material.Name = reader.String(label + " name length");
    material.Ambient = ReadColour(reader);
    material.Diffuse = ReadColour(reader);
    material.Alpha = reader.Float();
    material.Specular = ReadColour(reader);
    material.TextureName = reader.String(label + " texture name length", &material.HasTexture);
    material.BumpMapName = reader.String(label + " bump-map name length", &material.HasBumpMap);
    material.BumpStrength = reader.Float();
  }

  CalcBounds();
  SortDrawOrder();
  LoadTextures();
}

}  // namespace ketrel2
