// The 3DS writer: a chunk tree built in memory, each chunk's length patched
// in when it closes, laid out as the chunk loader reads it: the main chunk
// with the version, the editor block with the materials, the master scale
// and the named objects. No keyframer block: pivots are already in the
// vertices.
#include "ketrel2/model/writer_3ds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

#include "ketrel2/model/conversion_notes.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/ascii.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/model/bone_placement.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace {

enum : uint16_t {
  kMain = 0x4D4D,
  kVersion = 0x0002,
  kEditor = 0x3D3D,
  kMeshVersion = 0x3D3E,
  kMasterScale = 0x0100,
  kMaterialEntry = 0xAFFF,
  kMaterialName = 0xA000,
  kAmbient = 0xA010,
  kDiffuse = 0xA020,
  kSpecular = 0xA030,
  kColourFloats = 0x0010,
  kColourBytes = 0x0011,
  kPercentage = 0x0030,
  kTransparency = 0xA050,
  kTwoSided = 0xA081,
  kTextureMap = 0xA200,
  kOpacityMap = 0xA210,
  kBumpMap = 0xA230,
  kMapName = 0xA300,
  kNamedObject = 0x4000,
  kTriangleMesh = 0x4100,
  kVertexList = 0x4110,
  kFaceList = 0x4120,
  kFaceGroup = 0x4130,
  kTexCoords = 0x4140,
  kLocalAxes = 0x4160,
};

// The most a 16-bit count can say.
constexpr size_t kMaxCount = 0xFFFF;
// Common 3DS readers keep names in 64-byte buffers, terminator included,
// and refuse a file with a longer one.
constexpr size_t kMaxName = 63;

size_t Count(int32_t value) { return value > 0 ? static_cast<size_t>(value) : 0; }

class TChunkOut {
 public:
  void Begin(uint16_t id) {
    open_.push_back(bytes_.size());
    U16(id);
    U32(0);  // the length, patched by End
  }
  void End() {
    const size_t start = open_.back();
    open_.pop_back();
    const size_t length = bytes_.size() - start;
    if (length > UINT32_MAX) throw TException("The model is too large for a 3DS file (a chunk over 4 GB)");
    for (int k = 0; k < 4; ++k) bytes_[start + 2 + static_cast<size_t>(k)] = static_cast<char>((length >> (8 * k)) & 0xFF);
  }
  void Byte(char value) { bytes_ += value; }
  void U16(uint32_t value) {
    bytes_ += static_cast<char>(value & 0xFF);
    bytes_ += static_cast<char>((value >> 8) & 0xFF);
  }
  void U32(uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes_ += static_cast<char>((value >> (8 * k)) & 0xFF);
  }
  void Float(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    U32(bits);
  }
  void String(const std::string& text) {
    bytes_ += text;
    bytes_ += '\0';
  }
  // A chunk holding only a signed 16-bit percentage.
  void Percentage(int16_t value) {
    Begin(kPercentage);
    U16(static_cast<uint16_t>(value));
    End();
  }
  std::string& Result() { return bytes_; }

 private:
  std::string bytes_;
  std::vector<size_t> open_;
};

// A whole number of steps of `step` nearest to `value`, within a signed
// 16-bit field.
int16_t Steps(double value, double step) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int16_t>(std::clamp(std::lround(value / step), -32768L, 32767L));
}

class T3dsWriter {
 public:
  T3dsWriter(const TAll3dsMesh& model, TConversionNotes& losses) : model_(model), losses_(losses) {
    materialCount_ = std::min(Count(model.NumMaterials), model.Materials.size());
    meshCount_ = std::min(Count(model.NumMeshes), model.Meshes.size());
  }

  std::string Write() {
    MaterialNames();
    out_.Begin(kMain);
    out_.Begin(kVersion);
    out_.U32(3);
    out_.End();
    out_.Begin(kEditor);
    out_.Begin(kMeshVersion);
    out_.U32(3);
    out_.End();
    static const T3dsMaterial kDefault(nullptr);
    for (size_t i = 0; i < materialCount_; ++i)
      WriteMaterial(model_.Materials[i] ? *model_.Materials[i] : kDefault, i);
    // The loader multiplies the vertices by a tenth of this.
    out_.Begin(kMasterScale);
    out_.Float(10.0f);
    out_.End();
    for (size_t i = 0; i < meshCount_; ++i)
      if (model_.Meshes[i]) WriteMesh(*model_.Meshes[i], i);
    out_.End();
    out_.End();
    NoteModelLosses();
    return std::move(out_.Result());
  }

 private:
  // A name as a 3DS string: up to the first NUL, at most kMaxName bytes.
  std::string StoredName(const std::string& name, const char* kind, const std::string& item) {
    std::string stored = name.substr(0, name.find('\0'));
    if (stored.size() != name.size())
      losses_.Add(std::string(kind) + " are cut at their first NUL character", item);
    if (stored.size() > kMaxName) {
      stored.resize(kMaxName);
      losses_.Add(std::string(kind) + " longer than 63 bytes are cut to 63 (common 3DS readers refuse longer ones)",
                  item);
    }
    return stored;
  }

  // Faces name their material by name, and the loader takes the first
  // material of that name (letters compared without regard to case): each
  // written material gets a name no earlier one has. `noMaterial_` is a
  // group name that finds no material.
  void MaterialNames() {
    std::set<std::string> taken;
    names_.resize(materialCount_);
    for (size_t i = 0; i < materialCount_; ++i) {
      const std::string source = model_.Materials[i] ? model_.Materials[i]->Name : std::string();
      const std::string item = DescribeObject("material", i, source);
      std::string name = StoredName(source, "material names", item);
      if (taken.count(AsciiUpperCase(name))) {
        losses_.Add("material names that an earlier material has (letters compared without regard to case) are made "
                    "unique (NAME.2, NAME.3, ...), since faces name their material",
                    item);
        for (size_t n = 2;; ++n) {
          // Built by appending: GCC 12 warns (-Wrestrict, falsely) on "." + string at -O3.
          std::string suffix(1, '.');
          suffix += std::to_string(n);
          std::string candidate = name.substr(0, kMaxName - suffix.size()) + suffix;
          if (!taken.count(AsciiUpperCase(candidate))) {
            name = candidate;
            break;
          }
        }
      }
      taken.insert(AsciiUpperCase(name));
      names_[i] = name;
    }
    noMaterial_.clear();
    for (size_t n = 1; taken.count(AsciiUpperCase(noMaterial_)); ++n)
      noMaterial_ = n == 1 ? std::string("none") : "none." + std::to_string(n);
  }

  void Colour(uint16_t id, const TColourBGR& colour) {
    out_.Begin(id);
    // Bytes first for readers that take only those, then the exact floats,
    // which the loader, reading both, keeps.
    out_.Begin(kColourBytes);
    for (int k = 2; k >= 0; --k) {
      const float c = colour[static_cast<size_t>(k)];
      out_.Byte(static_cast<char>(std::isfinite(c) ? std::clamp(std::lround(c * 255.0), 0L, 255L) : 0));
    }
    out_.End();
    out_.Begin(kColourFloats);
    out_.Float(colour[2]);
    out_.Float(colour[1]);
    out_.Float(colour[0]);
    out_.End();
    out_.End();
  }

  void Map(uint16_t id, int16_t percent, const std::string& name, const std::string& item) {
    out_.Begin(id);
    out_.Percentage(percent);
    out_.Begin(kMapName);
    out_.String(StoredName(name, "map file names", item));
    out_.End();
    out_.End();
  }

  void WriteMaterial(const T3dsMaterial& m, size_t index) {
    const std::string item = DescribeObject("material", index, m.Name);
    out_.Begin(kMaterialEntry);
    out_.Begin(kMaterialName);
    out_.String(names_[index]);
    out_.End();

    // Each colour chunk leaves only its own flag set: the last one written
    // is the flag that stays. HasAmbient decides how drawing lights the
    // material, so it is the one kept.
    const uint16_t last = m.HasAmbient ? kAmbient : m.HasSpecular && !m.HasDiffuse ? kSpecular : kDiffuse;
    const std::pair<uint16_t, const TColourBGR*> colours[] = {
        {kAmbient, &m.Ambient}, {kDiffuse, &m.Diffuse}, {kSpecular, &m.Specular}};
    for (const auto& [id, colour] : colours)
      if (id != last) Colour(id, *colour);
    for (const auto& [id, colour] : colours)
      if (id == last) Colour(id, *colour);
    if (m.HasDiffuse != (last == kDiffuse) || m.HasSpecular != (last == kSpecular))
      losses_.Add("3DS keeps only the flag of a material's last colour chunk: HasDiffuse and HasSpecular read back "
                  "as that one (HasAmbient, which drawing uses, is kept)",
                  item);

    const int16_t transparency = Steps(1.0 - static_cast<double>(m.Alpha), 0.01);
    out_.Begin(kTransparency);
    out_.Percentage(transparency);
    out_.End();
    if (static_cast<float>(1.0 - transparency / 100.0) != m.Alpha)
      losses_.Add("alpha is stored as a whole percent of transparency and reads back to the nearest step", item);
    if (m.TwoSided) {
      out_.Begin(kTwoSided);
      out_.End();
    }

    // A map name outside any map chunk names the colour texture without
    // setting HasTexture.
    if (!m.HasTexture && !m.TextureName.empty()) {
      out_.Begin(kMapName);
      out_.String(StoredName(m.TextureName, "map file names", item));
      out_.End();
    }
    if (m.HasTexture) Map(kTextureMap, 100, m.TextureName, item);
    if (m.HasOpacityMap) Map(kOpacityMap, 100, m.OpacityMapName, item);
    else if (!m.OpacityMapName.empty())
      losses_.Add("opacity-map file names of materials that do not use them are not stored", item);
    const int16_t bump = Steps(m.BumpStrength, 0.0001);
    if (m.HasBumpMap) {
      Map(kBumpMap, bump, m.BumpMapName, item);
      if (static_cast<float>(bump / 10000.0) != m.BumpStrength)
        losses_.Add("bump strength is stored in steps of 1/10000 and reads back to the nearest step", item);
    } else if (!m.BumpMapName.empty() || m.BumpStrength != 0.0f) {
      losses_.Add("bump strengths and bump-map file names of materials without a bump map are not stored", item);
    }
    out_.End();
  }

  // The name of the face group for a triangle material.
  const std::string& GroupName(uint16_t material) const {
    return material == kNoMaterial ? noMaterial_ : names_[material];
  }

  void WriteMesh(const T3dsMesh& mesh, size_t index) {
    const std::string item = DescribeObject("mesh", index, mesh.Name);
    const size_t vertexCount = Count(mesh.NumVertices);
    if (mesh.Vertices.size() != vertexCount || mesh.TexCoords.size() != vertexCount)
      losses_.Add("vertex lists whose length differs from NumVertices are written NumVertices long (missing entries "
                  "zero, texture coordinate (0, 0))",
                  item);

    // Where drawing puts each vertex: bone-bound ones through their bone's
    // matrix (the format has no skeleton).
    std::vector<TVector3> positions(vertexCount);
    for (size_t j = 0; j < vertexCount && j < mesh.Vertices.size(); ++j) positions[j] = mesh.Vertices[j];
    const TSkeleton* skeleton = DrawingSkeleton(&model_, mesh);
    size_t placed = 0;
    if (skeleton && mesh.NumIndices > 0)
      for (size_t j = 0; j < vertexCount && j < mesh.VertexBones.size(); ++j)
        if (const clsMatrix* matrix = BoneMatrix(*skeleton, mesh.VertexBones[j])) {
          PlaceBoundVertex(*matrix, positions[j]);
          ++placed;
        }
    if (placed)
      losses_.Add("vertices bound to bones are written where the rest pose draws them, since 3DS has no skeleton",
                  item + " (" + std::to_string(placed) + " vertices)");

    // Whole triangles whose corners name vertices.
    const size_t corners = std::min(Count(mesh.NumIndices), mesh.Indices.size());
    if (corners != Count(mesh.NumIndices) || corners % 3)
      losses_.Add("corner lists that are not whole triangles, or shorter than NumIndices, are cut to whole "
                  "triangles",
                  item);
    std::vector<size_t> triangles;
    triangles.reserve(corners / 3);
    for (size_t t = 0; t < corners / 3; ++t) {
      if (mesh.Indices[3 * t] < vertexCount && mesh.Indices[3 * t + 1] < vertexCount &&
          mesh.Indices[3 * t + 2] < vertexCount)
        triangles.push_back(t);
    }
    if (triangles.size() != corners / 3) losses_.Add("triangles that name a missing vertex are not stored", item);

    bool strayMaterial = false;
    std::vector<uint16_t> materials;
    if (!mesh.FaceMaterials.empty()) {
      if (mesh.FaceMaterials.size() < corners / 3)
        losses_.Add("per-triangle material lists shorter than the triangles are filled with \"no material\"", item);
      materials.resize(corners / 3, kNoMaterial);
      for (size_t t = 0; t < materials.size() && t < mesh.FaceMaterials.size(); ++t) {
        uint16_t m = mesh.FaceMaterials[t];
        if (m != kNoMaterial && m >= materialCount_) {
          strayMaterial = true;
          m = kNoMaterial;
        }
        materials[t] = m;
      }
    }
    if (strayMaterial)
      losses_.Add("triangle materials that name no stored material are written as \"no material\"", item);

    if (!mesh.Normals.empty() &&
        !(mesh.NormalIndices.size() >= corners && std::equal(mesh.Indices.begin(), mesh.Indices.begin() + corners,
                                                             mesh.NormalIndices.begin())))
      losses_.Add("normals are not stored: the reader makes flat normals", item);
    if (mesh.Pivot.x != 0.0f || mesh.Pivot.y != 0.0f || mesh.Pivot.z != 0.0f)
      losses_.Add("pivots are not stored (they are already subtracted from the vertices)", item);

    const std::string name = StoredName(mesh.Name, "mesh names", item);
    if (vertexCount <= kMaxCount && triangles.size() <= kMaxCount) {
      std::vector<uint32_t> all(vertexCount);
      for (size_t j = 0; j < vertexCount; ++j) all[j] = static_cast<uint32_t>(j);
      WriteObject(name, mesh, positions, all, triangles, materials, nullptr);
      return;
    }
    // Too many for 16-bit counts: objects of whole triangles, each with the
    // vertices its triangles use.
    losses_.Add("meshes with more than 65,535 vertices or faces are written as several objects (named NAME.2, "
                "NAME.3, ... after the first)",
                item);
    std::vector<uint32_t> slot(vertexCount, UINT32_MAX);
    std::vector<uint32_t> used;
    std::vector<size_t> part;
    size_t parts = 0;
    auto flush = [&]() {
      std::string suffix;
      if (parts > 0) suffix.append(1, '.').append(std::to_string(parts + 1));
      WriteObject(name.substr(0, kMaxName - suffix.size()) + suffix, mesh, positions, used, part, materials, &slot);
      for (uint32_t v : used) slot[v] = UINT32_MAX;
      used.clear();
      part.clear();
      ++parts;
    };
    for (size_t t : triangles) {
      size_t fresh = 0;
      for (size_t k = 0; k < 3; ++k) fresh += slot[mesh.Indices[3 * t + k]] == UINT32_MAX;
      if (part.size() == kMaxCount || used.size() + fresh > kMaxCount) flush();
      for (size_t k = 0; k < 3; ++k) {
        const uint16_t v = mesh.Indices[3 * t + k];
        if (slot[v] == UINT32_MAX) {
          slot[v] = static_cast<uint32_t>(used.size());
          used.push_back(v);
        }
      }
      part.push_back(t);
    }
    if (!part.empty()) flush();
  }

  // One named object: `vertices` are the mesh's vertex indices it holds,
  // `slot` maps a mesh vertex to its place there (null: the same index).
  void WriteObject(const std::string& name, const T3dsMesh& mesh, const std::vector<TVector3>& positions,
                   const std::vector<uint32_t>& vertices, const std::vector<size_t>& triangles,
                   const std::vector<uint16_t>& materials, const std::vector<uint32_t>* slot) {
    out_.Begin(kNamedObject);
    out_.String(name);
    out_.Begin(kTriangleMesh);

    out_.Begin(kVertexList);
    out_.U16(static_cast<uint32_t>(vertices.size()));
    for (uint32_t v : vertices) {
      out_.Float(positions[v].x);
      out_.Float(positions[v].y);
      out_.Float(positions[v].z);
    }
    out_.End();

    if (!vertices.empty()) {
      out_.Begin(kTexCoords);
      out_.U16(static_cast<uint32_t>(vertices.size()));
      for (uint32_t v : vertices) {
        const TTexCoord t = v < mesh.TexCoords.size() ? mesh.TexCoords[v] : TTexCoord{};
        out_.Float(t.U);
        out_.Float(t.V);
      }
      out_.End();
    }

    // The object's own axes: none, the vertices are in model space.
    out_.Begin(kLocalAxes);
    const float axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float a : axes) out_.Float(a);
    out_.End();

    if (!triangles.empty()) {
      out_.Begin(kFaceList);
      out_.U16(static_cast<uint32_t>(triangles.size()));
      for (size_t t : triangles) {
        for (size_t k = 0; k < 3; ++k) {
          const uint16_t v = mesh.Indices[3 * t + k];
          out_.U16(slot ? (*slot)[v] : v);
        }
        out_.U16(7);  // all three edges visible
      }
      // One group per material, in order of index, "no material" last.
      if (!materials.empty()) {
        std::map<uint16_t, std::vector<uint16_t>> groups;
        for (size_t f = 0; f < triangles.size(); ++f)
          groups[materials[triangles[f]]].push_back(static_cast<uint16_t>(f));
        for (const auto& [material, faces] : groups) {
          out_.Begin(kFaceGroup);
          out_.String(GroupName(material));
          out_.U16(static_cast<uint32_t>(faces.size()));
          for (uint16_t f : faces) out_.U16(f);
          out_.End();
        }
      }
      out_.End();
    }
    out_.End();
    out_.End();
  }

  void NoteModelLosses() {
    if (!model_.Skeletons.empty())
      losses_.Add("skeletons are dropped (3DS has none)",
                  std::to_string(model_.Skeletons.size()) + (model_.Skeletons.size() == 1 ? " skeleton" : " skeletons"));
    if (model_.Meshes.size() > meshCount_)
      losses_.Add("mesh entries beyond NumMeshes (" + std::to_string(model_.NumMeshes) + ") are not drawn and not stored",
                  std::to_string(model_.Meshes.size() - meshCount_) + " entries");
    if (model_.Materials.size() != Count(model_.NumMaterials))
      losses_.Add("NumMaterials (" + std::to_string(model_.NumMaterials) + ") differs from the length of the material "
                  "list; " + std::to_string(materialCount_) + " are stored",
                  "");
  }

  const TAll3dsMesh& model_;
  TConversionNotes& losses_;
  TChunkOut out_;
  size_t materialCount_ = 0;
  size_t meshCount_ = 0;
  std::vector<std::string> names_;  // the written material names
  std::string noMaterial_;
};

}  // namespace

std::string Save3dsToString(const TAll3dsMesh& model, std::vector<std::string>* warnings) {
  TConversionNotes losses;
  std::string bytes = T3dsWriter(model, losses).Write();
  if (warnings) losses.Report(*warnings);
  return bytes;
}

void Save3dsToFile(const TAll3dsMesh& model, const std::string& fileName, std::vector<std::string>* warnings) {
  WriteFileSafely(fileName, Save3dsToString(model, warnings));
}

}  // namespace ketrel2
