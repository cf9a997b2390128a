// The 3DS chunk loader: one flat loop over chunk headers. Known container
// chunks are entered (the next header read is their first sub-chunk), known
// data chunks are read, every other chunk is skipped with its contents.
// Named objects become meshes, material entries materials, and the pivots of
// the keyframer's object nodes move the meshes (matched by counting object
// nodes in file order).
//
// The stream is read through a 64 KB window (TStreamReader), and long lists
// go straight from the stream into their arrays.
//
// A mesh's lists may come in any order inside its named object (a face list
// before the vertex list it indexes is valid), so the mesh is checked when
// its named object's chunk ends, or at once for mesh data that stands after
// that end. From then on, and whenever a load ends, also with an error (the
// mesh being read is then made safe), the model is consistent and can be
// drawn:
//   - NumMeshes never exceeds Meshes.size(): a named object counts once, at
//     its first triangle-mesh, light or camera chunk;
//   - every face corner names a vertex below NumVertices, and TexCoords,
//     VertexBones and Normals hold at least that many entries (a short
//     texture-coordinate list is padded with (0, 0); the normals' room is
//     only reserved while the file is read, and filled when the load ends);
//   - FaceMaterials is empty or one entry per face, each 0xFFFF or a valid
//     material index (faces outside every group get material 0, or 0xFFFF in
//     a model that has no material at all, which is known only at the end).
// Malformed data (a chunk length below 6 on a chunk that is skipped, a string
// without its terminating zero, a count whose data runs past the end, face
// numbers or vertex indices past their lists, more than 255 face-material
// groups in one mesh, mesh or material data before any object or material)
// ends the load with an error that names the offset of the chunk at fault.
//
// A file that is not whole is told by its chunk lengths: every chunk that is
// read or entered stays open until the position passes its end, and a chunk
// that runs past the end of the data (or of the chunk around it) is cut
// short. A cut in the model's own data (the editor block: materials, named
// objects, their meshes) ends the load with an error that names the
// innermost chunk cut, also when the cut falls between two chunks of the
// block. A cut that falls only in what comes after the model's data (the
// keyframer, chunks the loader skips) leaves the model whole: it loads, and
// the model's Warnings say where the file ends.
#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "ketrel2/model/model.h"
#include "ketrel2/model/record_iterator.h"
#include "ketrel2/io/ascii.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/fresh_pages.h"
#include "ketrel2/io/in_parallel.h"
#include "ketrel2/io/little_endian.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/stream_reader.h"

namespace ketrel2 {

namespace {

// An entry of the index of material names: a hash node holding the folded
// name and the index, its bucket and the allocator's share.
constexpr int64_t kIndexEntryBytes = 80;

static_assert(sizeof(TVector3) == 12, "vertex lists are copied as three packed floats");
static_assert(sizeof(TTexCoord) == 8, "texture coordinates are copied as two packed floats");

// mingw-w64 takes "printf" for the Microsoft runtime's own dialect; the
// build uses the standard one there (see cmake/mingw-w64-x86_64.cmake).
#ifdef __MINGW32__
#define KETREL_PRINTF_FORMAT(pattern, first) __attribute__((format(gnu_printf, pattern, first)))
#else
#define KETREL_PRINTF_FORMAT(pattern, first) __attribute__((format(printf, pattern, first)))
#endif

[[noreturn]] KETREL_PRINTF_FORMAT(1, 2) void Fail(const char* pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  throw TException(text);
}

// A face record: three corners and a flags word; a corner's vertex is also
// its normal.
struct TDecodeFace {
  T3dsFace operator()(const unsigned char* p) const {
    const uint16_t a = LittleEndian16(p), b = LittleEndian16(p + 2), c = LittleEndian16(p + 4);
    return MakeFace(a, b, c, a, b, c);
  }
};

// A face record from three corners as the mesh holds them.
struct TFaceFromCorners {
  T3dsFace operator()(const unsigned char* p) const {
    uint16_t corner[3];
    std::memcpy(corner, p, sizeof corner);
    return MakeFace(corner[0], corner[1], corner[2], corner[0], corner[1], corner[2]);
  }
};

// The face records and normal indices of a mesh whose face list reserved
// their room: one record per three corners, and normal indices equal to the
// corners, as the face list gives them. Never allocates (the room is there).
void MakeOwedFaces(T3dsMesh& mesh) {
  const size_t faces = mesh.Indices.size() / 3;
  if (mesh.Faces.size() >= faces) return;
  PrepareForFilling(mesh.Faces.data(), mesh.Faces.capacity() * sizeof(T3dsFace));
  PrepareForFilling(mesh.NormalIndices.data(), mesh.NormalIndices.capacity() * sizeof(uint16_t));
  mesh.Faces.clear();
  AppendRecords<3 * sizeof(uint16_t), TFaceFromCorners>(
      mesh.Faces, reinterpret_cast<const unsigned char*>(mesh.Indices.data()), faces);
  mesh.NormalIndices = mesh.Indices;
}

// The normals a mesh is owed, as zeros (this never allocates).
void OweNoNormals(T3dsMesh& mesh) {
  if (mesh.Normals.size() < mesh.Normals.capacity()) mesh.Normals.resize(mesh.Normals.capacity());
}

enum : uint16_t {
  kMain = 0x4D4D,
  kVersion = 0x0002,
  kEditor = 0x3D3D,
  kMasterScale = 0x0100,
  kMaterialEntry = 0xAFFF,
  kMaterialName = 0xA000,
  kAmbient = 0xA010,
  kDiffuse = 0xA020,
  kSpecular = 0xA030,
  kColourBytes = 0x0011,
  kColourFloats = 0x0010,
  kTransparency = 0xA050,
  kTwoSided = 0xA081,
  kTextureMap = 0xA200,
  kBumpMap = 0xA230,
  kOpacityMap = 0xA210,
  kMapName = 0xA300,
  kSpecularMap = 0xA204,
  kReflectionMap = 0xA220,
  kSecondTexture = 0xA33A,
  kShininessMap = 0xA33C,
  kSelfIllumMap = 0xA33D,
  kNamedObject = 0x4000,
  kTriangleMesh = 0x4100,
  kLight = 0x4600,
  kCamera = 0x4700,
  kVertexList = 0x4110,
  kTexCoords = 0x4140,
  kFaceList = 0x4120,
  kFaceGroup = 0x4130,
  kKeyframer = 0xB000,
  kObjectNode = 0xB002,
  kPivot = 0xB013,
};

// Reading from the stream through a window of its bytes: small fields come
// from the window, long lists are read straight into their arrays.
class T3dsReader {
 public:
  T3dsReader(TAll3dsMesh& model, TStream& stream)
      : model_(model), budget_(model.MemoryLimit), reader_(stream, &budget_) {}

  // Runs the chunk loop; returns the stream position where it ended (beyond
  // the size when a skip pointed past it). The model is consistent when it
  // returns and when it throws.
  int64_t Run() {
    try {
      while (reader_.Position() < reader_.Size()) {
        chunk_ = reader_.Position();
        CloseChunksBefore(chunk_);
        if (Remaining() < 6) {
          // A header cut short: what remains belongs to the open chunks.
          headerCut_ = true;
          reader_.SetPosition(reader_.Size());
          break;
        }
        uint16_t id = 0;
        uint32_t length = 0;
        Read16(id);
        Read32(length);
        OpenChunk(id, length);
        Chunk(id, length);
        if (!skipped_) {
          budget_.RoomForOneMore(open_, "the list of open 3DS chunks");
          open_.push_back(current_);
        } else if (current_.End > reader_.Size()) {
          skippedCut_ = true;
        }
        if (meshToCheck_ && reader_.Position() >= objectEnd_) CheckMesh();
      }
      // A cut is the likelier cause of a mesh that does not add up.
      CheckWhole();
      if (meshToCheck_) CheckMesh();
    } catch (...) {
      MakeMeshSafe();
      // (Not a walk over every object of a file of nothing but objects.)
      if (owedLists_)
        for (T3dsMesh* mesh : model_.Meshes)
          if (mesh) {
            MakeOwedFaces(*mesh);
            OweNoNormals(*mesh);
          }
      SettleFaceMaterials();
      throw;
    }
    SettleFaceMaterials();
    return reader_.Position();
  }

 private:
  long long Offset() const { return static_cast<long long>(chunk_); }
  int64_t Remaining() const { return reader_.Remaining(); }
  [[noreturn]] void CannotRead() const {
    Fail("3DS data at offset %lld cannot be read", static_cast<long long>(reader_.Position()));
  }

  // The next `count` bytes (count <= the window, all inside the data); the
  // position stays.
  const unsigned char* Look(size_t count) {
    const unsigned char* p = reader_.Look(count);
    if (!p) CannotRead();
    return p;
  }
  // Copies `count` bytes (all inside the data) to `target`.
  void ReadBytes(void* target, size_t count) {
    if (reader_.Read(target, count) != count) CannotRead();
  }

  // Fixed-size reads: at the end of the data they deliver nothing, leave the
  // target as it was and move the position to the end, which ends the loop.
  bool Have(int64_t count) {
    if (Remaining() >= count) return true;
    // The data ends inside this chunk's fields: the chunk is cut short
    // whatever its length says.
    if (current_.End <= reader_.Size()) current_.End = reader_.Size() + 1;
    reader_.SetPosition(reader_.Size());
    return false;
  }
  bool Read16(uint16_t& value) {
    if (!Have(2)) return false;
    value = LittleEndian16(Look(2));
    reader_.Skip(2);
    return true;
  }
  bool Read32(uint32_t& value) {
    if (!Have(4)) return false;
    value = LittleEndian32(Look(4));
    reader_.Skip(4);
    return true;
  }
  bool ReadFloat(float& value) {
    uint32_t bits = 0;
    if (!Read32(bits)) return false;
    value = std::bit_cast<float>(bits);
    return true;
  }
  bool ReadFloats(float* values, int count) {
    if (!Have(4 * count)) return false;
    for (int i = 0; i < count; ++i) ReadFloat(values[i]);
    return true;
  }
  // A 6-byte sub-chunk header that is not examined, then a signed 16-bit
  // percentage.
  bool ReadPercentage(int16_t& value) {
    if (!Have(8)) return false;
    reader_.Skip(6);
    uint16_t raw = 0;
    Read16(raw);
    value = static_cast<int16_t>(raw);
    return true;
  }
  std::string ReadString() {
    std::string text;
    while (Remaining() > 0) {
      size_t available = 0;
      const unsigned char* p = reader_.LookAhead(available);
      if (!p) CannotRead();
      available = static_cast<size_t>(std::min<int64_t>(Remaining(), static_cast<int64_t>(available)));
      const void* zero = std::memchr(p, 0, available);
      size_t length = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - p) : available;
      text.append(reinterpret_cast<const char*>(p), length);
      reader_.Skip(static_cast<int64_t>(length));
      if (zero) {
        reader_.Skip(1);
        return text;
      }
    }
    FailIfCut("a string");
    Fail("3DS chunk 0x%04X at offset %lld: string without terminating zero", id_, Offset());
  }
  // When the data ends before the current chunk's declared end, a read that
  // runs out is the cut, and the error says so.
  void FailIfCut(const char* what) {
    if (current_.End <= reader_.Size()) return;
    Fail("3DS file is cut short: chunk 0x%04X at offset %lld needs %lld bytes, %lld remain (the data ends inside %s)",
         current_.Id, static_cast<long long>(current_.Start), static_cast<long long>(current_.End - current_.Start),
         static_cast<long long>(reader_.Size() - current_.Start), what);
  }
  // A list of `count` records of `recordSize` bytes must lie inside the data.
  void NeedList(const char* what, uint32_t count, int64_t recordSize) {
    int64_t bytes = static_cast<int64_t>(count) * recordSize;
    if (bytes > Remaining()) FailIfCut(what);
    if (bytes > Remaining())
      Fail("3DS %s at offset %lld: %u entries need %lld bytes, but only %lld remain", what, Offset(), count,
           static_cast<long long>(bytes), static_cast<long long>(Remaining()));
  }
  // The next `bytes` bytes (inside the data) in a scratch buffer.
  const unsigned char* ReadScratch(size_t bytes) {
    if (scratch_.size() < bytes) {
      budget_.Charge(static_cast<int64_t>(bytes), "the 3DS list buffer", static_cast<int64_t>(bytes));
      scratch_.resize(bytes);
    }
    if (bytes > 0) ReadBytes(scratch_.data(), bytes);  // an empty list has no buffer yet
    return scratch_.data();
  }

  void Skip(uint32_t length) {
    if (length < 6) Fail("3DS chunk 0x%04X at offset %lld has length %u, below its 6-byte header", id_, Offset(), length);
    reader_.SetPosition(chunk_ + static_cast<int64_t>(length));
    skipped_ = true;
  }

  // Chunks that hold the model's own data: the editor block and everything
  // the loader reads from it. The main chunk, the keyframer and the chunks
  // the loader does not know hold it only when they stand inside such a
  // chunk.
  static bool HoldsModelData(uint16_t id) {
    switch (id) {
      case kMain:
      case kVersion:
      case kKeyframer:
      case kObjectNode:
      case kPivot:
        return false;
      case kEditor:
      case kMasterScale:
      case kMaterialEntry:
      case kMaterialName:
      case kAmbient:
      case kDiffuse:
      case kSpecular:
      case kColourBytes:
      case kColourFloats:
      case kTransparency:
      case kTwoSided:
      case kTextureMap:
      case kBumpMap:
      case kOpacityMap:
      case kMapName:
      case kNamedObject:
      case kTriangleMesh:
      case kLight:
      case kCamera:
      case kVertexList:
      case kTexCoords:
      case kFaceList:
      case kFaceGroup:
        return true;
      default:
        return false;
    }
  }

  // Chunks whose end the position has reached are whole.
  void CloseChunksBefore(int64_t position) {
    while (!open_.empty() && open_.back().End <= position) open_.pop_back();
  }

  // The chunk whose header was just read; a chunk of the model's data that
  // runs past the end of the chunk around it ends the load (one that runs
  // past the end of the file is found when the data ends, at its innermost
  // cut chunk).
  void OpenChunk(uint16_t id, uint32_t length) {
    const TOpenChunk* parent = open_.empty() ? nullptr : &open_.back();
    current_ = TOpenChunk{id, chunk_, chunk_ + static_cast<int64_t>(length),
                          HoldsModelData(id) || (parent && parent->ModelData)};
    skipped_ = false;
    if (current_.ModelData) modelDataSeen_ = true;
    if (parent && current_.End > parent->End) {
      if (!current_.ModelData && overrunWarned_) return;
      overrunWarned_ = true;
      if (current_.ModelData)
        Fail("3DS chunk 0x%04X at offset %lld needs %u bytes, but only %lld remain in the chunk 0x%04X at offset %lld "
             "around it",
             id, Offset(), length, static_cast<long long>(parent->End - chunk_), parent->Id,
             static_cast<long long>(parent->Start));
      Warn("3DS chunk 0x%04X at offset %lld needs %u bytes, but only %lld remain in the chunk 0x%04X at offset %lld "
           "around it (after the model's data)",
           id, Offset(), length, static_cast<long long>(parent->End - chunk_), parent->Id,
           static_cast<long long>(parent->Start));
    }
  }

  // Once the data has ended: a chunk still open there is cut short. The
  // innermost one is named; the cut ends the load when it falls in the
  // model's data (or before any of it), and is a warning otherwise.
  void CheckWhole() {
    const int64_t size = reader_.Size();
    CloseChunksBefore(size);
    bool inModel = false;
    for (const TOpenChunk& open : open_) inModel = inModel || open.ModelData;
    std::string where;
    char text[256];
    if (skippedCut_ || (!headerCut_ && !open_.empty())) {
      const TOpenChunk& cut = skippedCut_ ? current_ : open_.back();
      inModel = inModel || cut.ModelData;
      std::snprintf(text, sizeof text, "chunk 0x%04X at offset %lld needs %lld bytes, %lld remain", cut.Id,
                    static_cast<long long>(cut.Start), static_cast<long long>(cut.End - cut.Start),
                    static_cast<long long>(size - cut.Start));
    } else if (headerCut_) {
      std::snprintf(text, sizeof text, "the chunk header at offset %lld needs 6 bytes, %lld remain",
                    static_cast<long long>(chunk_), static_cast<long long>(size - chunk_));
    } else {
      return;
    }
    if (inModel || !modelDataSeen_) Fail("3DS file is cut short: %s", text);
    Warn("3DS file is cut short at offset %lld, after the model's data: %s", static_cast<long long>(size), text);
  }

  __attribute__((format(printf, 2, 3))) void Warn(const char* pattern, ...) {
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    budget_.RoomForOneMore(model_.Warnings, "the load's warnings");
    model_.Warnings.emplace_back(text);
  }

  T3dsMesh& NeedMesh(const char* what) {
    if (!mesh_) Fail("3DS %s at offset %lld stands before any named object", what, Offset());
    return *mesh_;
  }
  T3dsMaterial& NeedMaterial(const char* what) {
    if (!material_) Fail("3DS %s at offset %lld stands before any material", what, Offset());
    return *material_;
  }

  // A named object counts for NumMeshes once, at its first triangle-mesh,
  // light or camera chunk.
  void CountObject() {
    if (counted_) return;
    counted_ = true;
    ++model_.NumMeshes;
  }

  void StoreColour(float red, float green, float blue) {
    if (!material_) return;  // no material, so no colour flag is set
    TColourBGR colour{blue, green, red};
    if (material_->HasDiffuse) material_->Diffuse = colour;
    if (material_->HasAmbient) material_->Ambient = colour;
    if (material_->HasSpecular) material_->Specular = colour;
  }

  void SelectColour(const char* what, bool ambient, bool diffuse, bool specular) {
    T3dsMaterial& material = NeedMaterial(what);
    material.HasAmbient = ambient;
    material.HasDiffuse = diffuse;
    material.HasSpecular = specular;
  }

  // Index of the first material of that name, letters compared without
  // regard to case, as FindMaterial gives it; -1 when there is none.
  int32_t MaterialIndex(const std::string& name) const {
    auto found = materialIndex_.find(AsciiUpperCase(name));
    return found == materialIndex_.end() ? -1 : found->second;
  }

  void NewMaterial() {
    // The object, its entry in the index of names, and its names.
    budget_.Charge(sizeof(T3dsMaterial) + kPerObjectBytes + kIndexEntryBytes, "a 3DS material");
    T3dsMaterial* material = model_.CreateMaterial();
    model_.Materials.push_back(material);
    ++model_.NumMaterials;
    material_ = material;
    otherMap_ = nullptr;
    material->Alpha = 1.0f;
    material->HasTexture = false;
    material->HasBumpMap = false;
    material->HasOpacityMap = false;
    material->Name = ReadString();
    budget_.Charge(2 * StringHeapBytes(material->Name.size()), "a 3DS material name");
    material->TwoSided = false;
    materialIndex_.emplace(AsciiUpperCase(material->Name), model_.NumMaterials - 1);
  }

  // The current mesh's lists as they stand when its named object ends:
  // short lists are padded, and every face corner must name a vertex.
  void CheckMesh() {
    T3dsMesh& mesh = *mesh_;
    PadLists(mesh);  // when this fails, MakeMeshSafe sees the mesh unchecked
    meshToCheck_ = false;
    if (highestVertex_ < mesh.NumVertices) return;
    size_t corner = 0;
    while (corner + 1 < mesh.Indices.size() && mesh.Indices[corner] < mesh.NumVertices) ++corner;
    int vertex = mesh.Indices[corner];
    DropFaces(mesh);
    Fail("3DS face list at offset %lld: face %zu uses vertex %d, but mesh '%s' has %d vertices",
         static_cast<long long>(faceList_), corner / 3, vertex, mesh.Name.c_str(), mesh.NumVertices);
  }
  // After an error inside a mesh that was not checked yet: what can be kept
  // is padded, faces that name missing vertices are dropped.
  // It runs while an error is on its way, so it raises none of its own: lists
  // that cannot be padded within the memory budget lose the faces instead.
  void MakeMeshSafe() {
    if (!meshToCheck_) return;
    meshToCheck_ = false;
    try {
      PadLists(*mesh_);
    } catch (...) {
      DropFaces(*mesh_);
      return;
    }
    if (highestVertex_ >= mesh_->NumVertices) DropFaces(*mesh_);
  }
  void PadLists(T3dsMesh& mesh) {
    size_t vertices = static_cast<size_t>(mesh.NumVertices);
    if (mesh.TexCoords.size() < vertices) {
      budget_.ChargeList(static_cast<int64_t>(vertices), sizeof(TTexCoord), "a 3DS texture coordinate list");
      mesh.TexCoords.resize(vertices, TTexCoord{});
    }
    // A mesh with faces is owed a normal per vertex: the room is reserved
    // (and charged) here, and CalcNormals fills it at the end of the load,
    // on the thread that finishes the mesh. Until then the list is empty;
    // should the load stop, OweNoNormals makes it zeros.
    if (mesh.NumIndices > 0 && mesh.Normals.capacity() < vertices) {
      budget_.ChargeList(static_cast<int64_t>(vertices), sizeof(TVector3), "a 3DS normal list");
      mesh.Normals.reserve(vertices);
      owedLists_ = true;
    }
    // A mesh without faces keeps what it was owed, as zeros.
    if (mesh.NumIndices <= 0) OweNoNormals(mesh);
  }

  void DropFaces(T3dsMesh& mesh) {
    mesh.Indices.clear();
    mesh.NormalIndices.clear();
    mesh.Faces.clear();
    mesh.FaceMaterials.clear();
    mesh.NumIndices = 0;
    highestVertex_ = -1;
  }
  // Faces outside every group were given material 0; a model that ended
  // with no material at all has none to give them.
  void SettleFaceMaterials() {
    if (model_.NumMaterials > 0) return;
    for (T3dsMesh* mesh : model_.Meshes) std::fill(mesh->FaceMaterials.begin(), mesh->FaceMaterials.end(), kNoMaterial);
  }
  // Mesh data changes the current mesh, which is checked again once the
  // position is past its named object's end.
  T3dsMesh& ChangeMesh(const char* what) {
    T3dsMesh& mesh = NeedMesh(what);
    meshToCheck_ = true;
    return mesh;
  }

  void NewMesh(uint32_t length) {
    if (meshToCheck_) CheckMesh();
    objectEnd_ = chunk_ + static_cast<int64_t>(length);
    // The object, its entries in the model's lists and its one group name.
    budget_.Charge(sizeof(T3dsMesh) + kPerObjectBytes + sizeof(std::string) + 16, "a 3DS named object");
    T3dsMesh* mesh = model_.CreateMesh();
    model_.Meshes.push_back(mesh);
    model_.DrawOrder.push_back(static_cast<int32_t>(model_.Meshes.size() - 1));
    mesh_ = mesh;
    counted_ = false;
    groups_ = 0;
    highestVertex_ = -1;
    mesh->Name = ReadString();
    budget_.Charge(StringHeapBytes(mesh->Name.size()), "a 3DS object name");
    mesh->GroupMaterialNames.assign(1, std::string());
    meshToCheck_ = true;
  }

  void VertexList() {
    T3dsMesh& mesh = ChangeMesh("vertex list");
    uint16_t count = 0;
    if (!Read16(count)) return;
    NeedList("vertex list", count, 12);
    if (count == 0) {
      mesh.NumVertices = 0;
      return;
    }
    mesh.NumVertices = count;
    budget_.ChargeList(count, sizeof(TVector3) + sizeof(int32_t) + sizeof(TTexCoord), "a 3DS vertex list",
                       int64_t{count} * 12);
    // The lists are filled whole, so what they held before is not kept.
    mesh.Vertices.clear();
    mesh.VertexBones.clear();
    mesh.TexCoords.clear();
    ReserveForFilling(mesh.Vertices, count);
    ReserveForFilling(mesh.VertexBones, count);
    ReserveForFilling(mesh.TexCoords, count);
    mesh.Vertices.resize(count);
    mesh.VertexBones.assign(count, -1);
    mesh.TexCoords.assign(count, TTexCoord{});
    if constexpr (std::endian::native == std::endian::little) {
      ReadBytes(mesh.Vertices.data(), size_t{count} * 12);
    } else {
      for (TVector3& v : mesh.Vertices) {
        ReadFloat(v.x);
        ReadFloat(v.y);
        ReadFloat(v.z);
      }
    }
  }

  void TexCoordList() {
    T3dsMesh& mesh = ChangeMesh("texture coordinate list");
    uint16_t count = 0;
    if (!Read16(count)) return;
    NeedList("texture coordinate list", count, 8);
    // An empty list leaves the coordinates (0, 0) that the vertex list gave;
    // a list shorter than the vertices is padded with (0, 0) when the object
    // ends.
    if (count == 0) return;
    budget_.ChargeList(count, sizeof(TTexCoord), "a 3DS texture coordinate list", int64_t{count} * 8);
    mesh.TexCoords.resize(count);
    if constexpr (std::endian::native == std::endian::little) {
      ReadBytes(mesh.TexCoords.data(), size_t{count} * 8);
    } else {
      for (TTexCoord& t : mesh.TexCoords) {
        ReadFloat(t.U);
        ReadFloat(t.V);
      }
    }
  }

  void FaceList() {
    T3dsMesh& mesh = ChangeMesh("face list");
    uint16_t count = 0;
    if (!Read16(count)) return;
    NeedList("face list", count, 8);
    if (!mesh.FaceMaterials.empty())
      Fail("3DS face list at offset %lld: mesh '%s' already has face-material groups", Offset(), mesh.Name.c_str());
    // The vertices the corners name may follow in a later list of the same
    // object; the corners are checked when the object ends.
    const unsigned char* list = ReadScratch(size_t{count} * 8);
    const size_t faces = count;
    // Vertex and normal indices, and the face records.
    budget_.ChargeList(count, 6 * sizeof(uint16_t) + sizeof(T3dsFace), "a 3DS face list");
    // The corners go through a plain pointer, which nothing else aliases.
    // The face records and normal indices follow from the corners alone:
    // their room is reserved here and they are made when the load ends, on
    // the thread that finishes the mesh (MakeOwedFaces).
    mesh.Faces.clear();
    mesh.Faces.reserve(faces);
    mesh.NormalIndices.clear();
    mesh.NormalIndices.reserve(3 * faces);
    if (faces > 0) owedLists_ = true;
    mesh.Indices.clear();
    ReserveForFilling(mesh.Indices, 3 * faces);
    mesh.Indices.resize(3 * faces);
    uint16_t* corner = mesh.Indices.data();
    uint16_t highest = 0;
    const unsigned char* p = list;
    for (size_t f = 0; f < faces; ++f, p += 8, corner += 3) {
      const uint16_t a = LittleEndian16(p), b = LittleEndian16(p + 2), c = LittleEndian16(p + 4);
      highest = std::max(highest, std::max(a, std::max(b, c)));
      corner[0] = a;
      corner[1] = b;
      corner[2] = c;
    }
    mesh.NumIndices = static_cast<int32_t>(3 * faces);
    highestVertex_ = faces > 0 ? int32_t{highest} : -1;
    faceList_ = chunk_;
  }

  void FaceGroup() {
    T3dsMesh& mesh = ChangeMesh("face-material group");
    if (groups_ == 255)
      Fail("3DS face-material group at offset %lld: mesh '%s' has more than 255 groups", Offset(), mesh.Name.c_str());
    ++groups_;
    budget_.RoomForOneMore(mesh.GroupMaterialNames, "a 3DS mesh's face-group names");
    mesh.GroupMaterialNames.resize(groups_);
    std::string name = ReadString();
    budget_.Charge(StringHeapBytes(name.size()), "a 3DS face-group name");
    mesh.GroupMaterialNames.back() = name;
    uint16_t count = 0;
    if (!Read16(count)) return;
    NeedList("face-material group", count, 2);
    if (count == 0) return;
    // Faces outside every group get material 0 (none, if the model ends
    // without any material: SettleFaceMaterials).
    if (mesh.FaceMaterials.size() < static_cast<size_t>(mesh.NumIndices / 3))
      budget_.ChargeList(mesh.NumIndices / 3, sizeof(uint16_t), "a 3DS face-material list");
    ReserveForFilling(mesh.FaceMaterials, static_cast<size_t>(mesh.NumIndices / 3));
    mesh.FaceMaterials.resize(static_cast<size_t>(mesh.NumIndices / 3), 0);
    uint16_t material = static_cast<uint16_t>(MaterialIndex(name));
    size_t faces = mesh.FaceMaterials.size();
    const unsigned char* p = ReadScratch(size_t{count} * 2);
    for (uint32_t i = 0; i < count; ++i, p += 2) {
      const uint16_t f = LittleEndian16(p);
      if (f >= faces)
        Fail("3DS face-material group at offset %lld: face number %u, but mesh '%s' has %zu faces", Offset(), f,
             mesh.Name.c_str(), faces);
      mesh.FaceMaterials[f] = material;
    }
  }

  void Chunk(uint16_t id, uint32_t length) {
    id_ = id;
    switch (id) {
      case kMain:
      case kEditor:
      case kMaterialEntry:
      case kKeyframer:
        break;
      case kVersion: {
        uint32_t version = 0;
        Read32(version);
        break;
      }
      case kMasterScale: {
        float scale = 0.0f;
        if (ReadFloat(scale)) model_.Scale = scale;
        break;
      }
      case kMaterialName:
        NewMaterial();
        break;
      case kAmbient:
        SelectColour("ambient colour", true, false, false);
        break;
      case kDiffuse:
        SelectColour("diffuse colour", false, true, false);
        break;
      case kSpecular:
        SelectColour("specular colour", false, false, true);
        break;
      case kColourBytes: {
        if (!Have(3)) break;
        const unsigned char* p = Look(3);
        reader_.Skip(3);
        StoreColour(static_cast<float>(p[0] / 255.0), static_cast<float>(p[1] / 255.0), static_cast<float>(p[2] / 255.0));
        break;
      }
      case kColourFloats: {
        float rgb[3] = {};
        if (ReadFloats(rgb, 3)) StoreColour(rgb[0], rgb[1], rgb[2]);
        break;
      }
      case kTransparency: {
        T3dsMaterial& material = NeedMaterial("transparency");
        int16_t percent = 0;
        if (ReadPercentage(percent)) material.Alpha = static_cast<float>(1.0 - percent / 100.0);
        break;
      }
      case kTwoSided:
        NeedMaterial("two-sided flag").TwoSided = true;
        break;
      case kTextureMap:
        NeedMaterial("texture map").HasTexture = true;
        bumpMap_ = false;
        otherMap_ = nullptr;
        break;
      // Maps that drawing does not use: entered only for their file name,
      // which goes to the material's other maps (and nowhere else); any
      // other chunk inside is skipped as before.
      case kSpecularMap:
      case kReflectionMap:
      case kSecondTexture:
      case kShininessMap:
      case kSelfIllumMap:
        if (!material_) {
          Skip(length);
          break;
        }
        otherMap_ = id == kSpecularMap     ? "specular map"
                    : id == kReflectionMap ? "reflection map"
                    : id == kSecondTexture ? "second texture map"
                    : id == kShininessMap  ? "shininess map"
                                           : "self-illumination map";
        otherMapEnd_ = chunk_ + static_cast<int64_t>(length);
        break;
      case kBumpMap: {
        T3dsMaterial& material = NeedMaterial("bump map");
        bumpMap_ = true;
        otherMap_ = nullptr;
        int16_t percent = 0;
        if (ReadPercentage(percent)) material.BumpStrength = static_cast<float>(percent / 10000.0);
        break;
      }
      case kOpacityMap: {
        NeedMaterial("opacity map");
        opacityMap_ = true;
        otherMap_ = nullptr;
        int16_t percent = 0;
        ReadPercentage(percent);
        break;
      }
      case kMapName: {
        T3dsMaterial& material = NeedMaterial("map file name");
        std::string name = ReadString();
        if (otherMap_ && chunk_ < otherMapEnd_) {
          budget_.Charge(StringHeapBytes(name.size()) + sizeof(T3dsMaterial::TOtherMap), "a 3DS map name");
          material.OtherMaps.push_back({otherMap_, std::move(name)});
          otherMap_ = nullptr;
          break;
        }
        if (!bumpMap_ && !opacityMap_) material.TextureName = name;
        if (bumpMap_) {
          material.BumpMapName = name;
          material.HasBumpMap = true;
          bumpMap_ = false;
        }
        if (opacityMap_) {
          material.OpacityMapName = name;
          material.HasOpacityMap = true;
          opacityMap_ = false;
        }
        break;
      }
      case kNamedObject:
        NewMesh(length);
        break;
      case kTriangleMesh:
        NeedMesh("triangle mesh");
        CountObject();
        groups_ = 0;
        break;
      case kLight:
      case kCamera:
        NeedMesh(id == kLight ? "light" : "camera");
        Skip(length);
        CountObject();
        break;
      case kVertexList:
        VertexList();
        break;
      case kTexCoords:
        TexCoordList();
        break;
      case kFaceList:
        FaceList();
        break;
      case kFaceGroup:
        FaceGroup();
        break;
      case kObjectNode:
        ++objectNodes_;
        break;
      case kPivot: {
        float pivot[3] = {};
        if (!ReadFloats(pivot, 3)) break;
        if (objectNodes_ >= 1 && objectNodes_ <= model_.NumMeshes)
          model_.Meshes[static_cast<size_t>(objectNodes_ - 1)]->Pivot = TVector3{pivot[0], pivot[1], pivot[2]};
        break;
      }
      default:
        Skip(length);
        break;
    }
  }

  TAll3dsMesh& model_;
  TLoadBudget budget_;  // charged with what the load allocates; before the reader, which charges its window
  TStreamReader reader_;
  std::vector<unsigned char> scratch_;  // face lists and face numbers
  int64_t chunk_ = 0;  // start of the chunk being handled
  uint16_t id_ = 0;

  T3dsMesh* mesh_ = nullptr;
  T3dsMaterial* material_ = nullptr;
  uint8_t groups_ = 0;         // face-material groups of the current mesh
  uint16_t objectNodes_ = 0;   // object nodes so far
  bool bumpMap_ = false;       // the next map name names the bump map
  bool opacityMap_ = false;    // the next map name names the opacity map
  const char* otherMap_ = nullptr;  // the kind of map unused by drawing whose chunk is open
  int64_t otherMapEnd_ = 0;         // where that chunk ends
  bool counted_ = false;       // the current mesh counts for NumMeshes
  int32_t highestVertex_ = -1; // highest vertex index the current mesh's faces use
  int64_t faceList_ = 0;       // start of the current mesh's last face list
  // A chunk read or entered, from its header to its declared end.
  struct TOpenChunk {
    uint16_t Id = 0;
    int64_t Start = 0;
    int64_t End = 0;
    bool ModelData = false;  // it or a chunk around it holds the model's data
  };
  std::vector<TOpenChunk> open_;  // outermost first
  TOpenChunk current_;            // the chunk being handled
  bool skipped_ = false;          // the current chunk was skipped
  bool skippedCut_ = false;       // the last chunk, skipped, runs past the end
  bool headerCut_ = false;        // the data ends inside a chunk header
  bool modelDataSeen_ = false;    // a chunk of the model's data has begun
  bool overrunWarned_ = false;    // a chunk after the model's data overran the chunk around it
  int64_t objectEnd_ = 0;      // end of the current mesh's named object chunk
  bool meshToCheck_ = false;   // the current mesh changed since it was last checked
  bool owedLists_ = false;     // some mesh has room for faces or normals that are not made yet
  std::unordered_map<std::string, int32_t> materialIndex_;  // upper-cased name -> first index
};

// The threads for the steps after the file is read, when the model leaves it
// to the load: one for a small model (starting a thread costs about what
// normals for a few thousand faces do), then one per 32,768 faces, at most
// eight and at most the machine's cores.
int32_t FinishingThreads(const TAll3dsMesh& model) {
  size_t faces = 0;
  for (const T3dsMesh* mesh : model.Meshes)
    if (mesh && mesh->NumIndices > 0) faces += static_cast<size_t>(mesh->NumIndices / 3);
  return static_cast<int32_t>(WorkerThreads(faces / 32768));
}

}  // namespace

void TAll3dsMesh::Load3dsFromFile(const std::string& fileName) {
  TFileStream stream(fileName);
  RequireBytes(stream, fileName);
  Load3dsFromStream(stream);
}

void TAll3dsMesh::Load3dsFromStream(TStream& stream) {
  RequireBytes(stream, "The 3DS data");
  // Objects of an earlier load stay owned by the model until it is destroyed.
  Meshes.clear();
  Materials.clear();
  DrawOrder.clear();
  NumMeshes = 0;
  NumMaterials = 0;
  Scale = 1.0f;
  Warnings.clear();

  T3dsReader reader(*this, stream);
  stream.SetPosition(reader.Run());

  Scale = static_cast<float>(Scale / 10.0);
  // Objects past NumMeshes are finished by no pass, but have their faces,
  // and zeros for normals.
  for (size_t i = static_cast<size_t>(std::max(NumMeshes, 0)); i < Meshes.size(); ++i)
    if (Meshes[i]) {
      MakeOwedFaces(*Meshes[i]);
      OweNoNormals(*Meshes[i]);
    }
  PlaceAndShadeMeshes(LoadThreads > 0 ? LoadThreads : FinishingThreads(*this), MakeOwedFaces);
  SortDrawOrder();
  LoadTextures();
}

}  // namespace ketrel2
