// Lays out a mesh's drawing arrays (see mesh_layout.h) and rewrites their
// per-frame parts. No GL here: the layout is plain data that tests build and
// inspect without a context.
//
// The walk over the triangles is DrawMesh's own: the same loop bounds, the
// same material-change rule (the current index starts at 999 in every mesh,
// 0xFFFF or an index past the materials applies nothing), the same triangles
// left out. Entries are found by their keys through tables that live while
// the layout is built; a mesh whose corners each name one list entry for
// position, texture coordinate and normal (and has no bump offsets) skips
// them: its vertices are its entries, in their own order, so a vertex no
// triangle uses is an entry that no index names.
#include "ketrel2/render/mesh_layout.h"

#include <algorithm>  // std::min
#include <bit>        // std::bit_cast
#include <cstddef>    // ptrdiff_t

namespace ketrel2 {

namespace {

// The index the current material starts from in every mesh, as in DrawMesh.
constexpr int32_t kNoCurrentMaterial = 999;
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
constexpr size_t kMaxNarrowEntries = 65536;

template <typename T>
size_t CapacityBytes(const std::vector<T>& list) {
  return list.capacity() * sizeof(T);
}

// The entries of a mesh under construction, found by their key. The first
// entry of each position vertex sits in a table indexed by the vertex, so
// the usual corner (its vertex's one entry) costs one look-up and one
// comparison; further entries of a vertex (other normals, texture vertices
// or bump strengths) go into an open-addressing hash table (linear probing,
// at most half full), made when first needed, so that a look-up stays about
// one probe whatever the file holds, also when one vertex appears with
// thousands of normals.
class TEntryTable {
 public:
  TEntryTable(TMeshLayout& layout, const T3dsMesh& mesh, size_t maxEntries)
      : layout_(layout), mesh_(mesh), maxEntries_(maxEntries), first_(mesh.Vertices.size(), kNoEntry) {
    const size_t expected = std::min(maxEntries, mesh.Vertices.size());
    layout_.PositionSources.reserve(expected);
    layout_.CornerSources.reserve(expected);
    keys_.reserve(expected);
  }

  // The entry of a corner; the caller has checked that v, t and n name
  // data the mesh has. `strength` is the bump strength's bit pattern, 0 for
  // a corner without bump offsets.
  [[gnu::always_inline]] uint32_t Find(uint16_t v, uint16_t t, uint16_t n, uint32_t strength) {
    const uint64_t key = uint64_t{t} | uint64_t{n} << 16 | uint64_t{strength} << 32;
    const uint32_t e = first_[v];
    if (e == kNoEntry) return first_[v] = Add(v, key);
    if (keys_[e] == key) return e;
    return FindFurther(v, key);
  }

  // The attributes of every entry, gathered in one pass once all entries
  // are known.
  void FillAttributes() {
    const size_t count = keys_.size();
    layout_.Positions.resize(count);
    layout_.Normals.resize(count);
    layout_.TexCoords.resize(count);
    for (size_t e = 0; e < count; ++e) {
      layout_.Positions[e] = mesh_.Vertices[layout_.PositionSources[e]];
      layout_.Normals[e] = mesh_.Normals[static_cast<uint16_t>((keys_[e] >> 16) & 0xFFFF)];
      layout_.TexCoords[e] = mesh_.TexCoords[layout_.CornerSources[e]];
    }
  }

  // The bump-mapped entries with their strengths.
  void CollectBumpEntries() {
    for (size_t e = 0; e < keys_.size(); ++e) {
      const auto strength = static_cast<uint32_t>(keys_[e] >> 32);
      if (strength == 0) continue;
      layout_.BumpEntries.push_back(static_cast<uint32_t>(e));
      layout_.BumpStrengths.push_back(std::bit_cast<float>(strength));
    }
  }

 private:
  [[gnu::noinline]] uint32_t FindFurther(uint16_t v, uint64_t key) {
    if (slots_.empty()) {
      size_t slots = 16;
      while (slots < 2 * maxEntries_) slots *= 2;
      slots_.assign(slots, kNoEntry);
      mask_ = slots - 1;
    }
    const uint64_t hash = (key ^ uint64_t{v} * 0xC2B2AE3D27D4EB4Full) * 0x9E3779B97F4A7C15ull;
    for (size_t slot = static_cast<size_t>(hash >> 32) & mask_;; slot = (slot + 1) & mask_) {
      const uint32_t e = slots_[slot];
      if (e == kNoEntry) return slots_[slot] = Add(v, key);
      if (keys_[e] == key && layout_.PositionSources[e] == v) return e;
    }
  }

  uint32_t Add(uint16_t v, uint64_t key) {
    const auto e = static_cast<uint32_t>(keys_.size());
    layout_.PositionSources.push_back(v);
    layout_.CornerSources.push_back(static_cast<uint16_t>(key & 0xFFFF));
    keys_.push_back(key);
    return e;
  }

  TMeshLayout& layout_;
  const T3dsMesh& mesh_;
  size_t maxEntries_;
  std::vector<uint32_t> first_;   // per position vertex: its first entry
  std::vector<uint64_t> keys_;    // per entry: texture vertex, normal, strength
  std::vector<uint32_t> slots_;   // further entries, kNoEntry where free
  size_t mask_ = 0;
};

// The bit pattern of the bump strength a triangle is drawn with: 0 when no
// bump offsets apply (no current material, one without a bump map, or a
// strength of zero, whose offsets are zero too).
uint32_t StrengthKey(const T3dsMaterial* current) {
  if (current == nullptr || !current->HasBumpMap || current->BumpStrength == 0.0f) return 0;
  return std::bit_cast<uint32_t>(current->BumpStrength);
}

}  // namespace

size_t TMeshLayout::Bytes() const {
  return CapacityBytes(Positions) + CapacityBytes(Normals) + CapacityBytes(TexCoords) +
         CapacityBytes(PositionSources) + CapacityBytes(CornerSources) + CapacityBytes(BoneBoundEntries) +
         CapacityBytes(BumpTexCoords) + CapacityBytes(BumpEntries) + CapacityBytes(BumpStrengths) +
         CapacityBytes(Indices16) + CapacityBytes(Indices32) + CapacityBytes(Runs);
}

namespace {

// Corners to entries through the table: any mesh.
struct TEntrySink {
  TEntryTable& Entries;
  template <typename TIndex>
  bool Triangle(const uint16_t* v, const uint16_t* t, const uint16_t* n, uint32_t strength, std::vector<TIndex>& indices) {
    for (size_t k = 0; k < 3; ++k) indices.push_back(static_cast<TIndex>(Entries.Find(v[k], t[k], n[k], strength)));
    return true;
  }
};

// Corners to entries numbered like the vertices, for meshes whose every
// drawn corner takes its position, texture coordinate and normal from the
// same list entry and has no bump offset (what the 3DS loader and flat
// normals give): vertex v is entry v. Refuses any other corner.
struct TVertexSink {
  bool Triangle(const uint16_t* v, const uint16_t* t, const uint16_t* n, uint32_t strength,
                std::vector<uint16_t>& indices) {
    if (strength != 0 || v[0] != t[0] || v[1] != t[1] || v[2] != t[2] || v[0] != n[0] || v[1] != n[1] || v[2] != n[2])
      return false;
    indices.insert(indices.end(), v, v + 3);
    return true;
  }
};

// DrawMesh's walk over the triangles, handing each drawn triangle's corners
// to `sink` (which appends their entries to `indices`) and cutting the runs
// where it applies a material. False when the sink refused a triangle.
template <typename TSink, typename TIndex>
bool WalkTriangles(const T3dsMesh& mesh, TSink& sink, TMeshLayout& layout, std::vector<TIndex>& indices) {
  const TAll3dsMesh* model = mesh.Owner;
  const bool usesMaterials = !mesh.FaceMaterials.empty() && mesh.FaceMaterials[0] != kNoMaterial;
  int32_t currentIndex = kNoCurrentMaterial;
  const T3dsMaterial* current = nullptr;
  uint32_t strength = 0;
  const size_t numVertices = mesh.Vertices.size(), numTexCoords = mesh.TexCoords.size(),
               numNormals = mesh.Normals.size();

  const int64_t numIndices = mesh.NumIndices;
  for (int64_t i = 0; i < numIndices - 1; i += 3) {
    const auto f = static_cast<size_t>(i / 3);
    const auto first = static_cast<size_t>(i);
    if (f >= mesh.Faces.size() || first + 2 >= mesh.Indices.size() || first + 2 >= mesh.NormalIndices.size()) break;

    if (usesMaterials) {
      const int32_t m = f < mesh.FaceMaterials.size() ? mesh.FaceMaterials[f] : kNoMaterial;
      if (m != currentIndex) {
        currentIndex = m;
        if (model != nullptr && m < model->NumMaterials && static_cast<size_t>(m) < model->Materials.size()) {
          if (const T3dsMaterial* material = model->GetMaterial(m)) {
            layout.Runs.push_back(TMeshRun{static_cast<uint32_t>(indices.size()), 0, m});
            current = material;
            strength = StrengthKey(current);
          }
        }
      }
    }

    const T3dsFace& face = mesh.Faces[f];
    const uint16_t* t = &mesh.Indices[first];
    const uint16_t* n = &mesh.NormalIndices[first];
    if (face.Vertex[0] >= numVertices || face.Vertex[1] >= numVertices || face.Vertex[2] >= numVertices ||
        t[0] >= numTexCoords || t[1] >= numTexCoords || t[2] >= numTexCoords || n[0] >= numNormals ||
        n[1] >= numNormals || n[2] >= numNormals)
      continue;

    if (!sink.Triangle(face.Vertex.data(), t, n, strength, indices)) return false;
    if (layout.Runs.empty()) layout.Runs.push_back(TMeshRun{0, 0, TMeshRun::kRunAppliesNothing});
    layout.Runs.back().NumIndices += 3;
  }
  return true;
}

// The lists of a layout whose entry v is vertex v.
void CopyVertexLists(const T3dsMesh& mesh, TMeshLayout& layout) {
  const size_t count = mesh.Vertices.size();
  layout.Positions = mesh.Vertices;
  layout.Normals.assign(mesh.Normals.begin(), mesh.Normals.begin() + static_cast<ptrdiff_t>(count));
  layout.TexCoords.assign(mesh.TexCoords.begin(), mesh.TexCoords.begin() + static_cast<ptrdiff_t>(count));
  layout.PositionSources.resize(count);
  for (size_t v = 0; v < count; ++v) layout.PositionSources[v] = static_cast<uint16_t>(v);
  layout.CornerSources = layout.PositionSources;
}

}  // namespace

TMeshLayout LayoutMesh(const T3dsMesh& mesh) {
  TMeshLayout layout;
  // The walk visits at most this many corners, so it makes at most this
  // many entries.
  const int64_t numIndices = mesh.NumIndices;
  const size_t maxCorners =
      numIndices > 0 ? std::min({static_cast<size_t>(numIndices), 3 * mesh.Faces.size(), mesh.Indices.size(),
                                 mesh.NormalIndices.size()})
                     : 0;

  // Most meshes take the short way: one entry per vertex, the lists copied.
  const size_t numVertices = mesh.Vertices.size();
  bool byVertex = numVertices > 0 && numVertices <= kMaxNarrowEntries && mesh.Normals.size() >= numVertices &&
                  mesh.TexCoords.size() >= numVertices;
  if (byVertex) {
    TVertexSink sink;
    layout.Indices16.reserve(maxCorners);
    byVertex = WalkTriangles(mesh, sink, layout, layout.Indices16);
    if (byVertex) {
      CopyVertexLists(mesh, layout);
    } else {
      layout.Runs.clear();
      layout.Indices16.clear();
    }
  }

  if (!byVertex) {
    TEntryTable entries(layout, mesh, maxCorners);
    TEntrySink sink{entries};
    if (maxCorners <= kMaxNarrowEntries) {
      // Entry numbers fit 16 bits whatever the walk finds.
      layout.Indices16.reserve(maxCorners);
      WalkTriangles(mesh, sink, layout, layout.Indices16);
    } else {
      std::vector<uint32_t> indices;
      indices.reserve(maxCorners);
      WalkTriangles(mesh, sink, layout, indices);
      if (layout.NumEntries() <= kMaxNarrowEntries)
        layout.Indices16.assign(indices.begin(), indices.end());
      else
        layout.Indices32 = std::move(indices);
    }
    entries.FillAttributes();
    entries.CollectBumpEntries();
    if (layout.HasBump()) layout.BumpTexCoords = layout.TexCoords;
  }

  for (size_t e = 0; e < layout.NumEntries(); ++e) {
    const uint16_t v = layout.PositionSources[e];
    if (v < mesh.VertexBones.size() && mesh.VertexBones[v] >= 0) layout.BoneBoundEntries.push_back(static_cast<uint32_t>(e));
  }
  return layout;
}

void UpdateBoneBoundPositions(TMeshLayout& layout, const std::vector<TVector3>& positions) {
  for (uint32_t e : layout.BoneBoundEntries) {
    const uint16_t v = layout.PositionSources[e];
    if (v < positions.size()) layout.Positions[e] = positions[v];
  }
}

void UpdateBumpCoordinates(TMeshLayout& layout, const TVector3& light) {
  for (size_t j = 0; j < layout.BumpEntries.size(); ++j) {
    const uint32_t e = layout.BumpEntries[j];
    const long double s = layout.BumpStrengths[j];
    TVector3 towardsLight;
    SubtractVectors(light, layout.Positions[e], towardsLight);
    TVector3 d{};
    NormaliseVector(towardsLight, d);
    const TTexCoord& tex = layout.TexCoords[e];
    layout.BumpTexCoords[e] = TTexCoord{static_cast<float>(tex.U + d.x * s), static_cast<float>(tex.V + d.y * s)};
  }
}

}  // namespace ketrel2
