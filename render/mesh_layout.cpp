// Lays out a mesh's drawing arrays (see mesh_layout.h) and rewrites their
// per-frame parts. No GL here: the layout is plain data that tests build and
// inspect without a context.
//
// The walk over the triangles is DrawMesh's own: the same loop bounds, the
// same material-change rule (the current index starts at 999 in every mesh,
// 0xFFFF or an index past the materials applies nothing), the same triangles
// left out. Entries are found through a hash table of their keys that lives
// while the layout is built.
#include "render/mesh_layout.h"

#include <algorithm>  // std::min
#include <bit>        // std::bit_cast


namespace {

// The index the current material starts from in every mesh, as in DrawMesh.
constexpr int32_t kNoCurrentMaterial = 999;
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
constexpr size_t kMaxNarrowEntries = 65536;

template <typename T>
size_t CapacityBytes(const std::vector<T>& list) {
  return list.capacity() * sizeof(T);
}

// The entries of a mesh under construction, found by their key through an
// open-addressing hash table of entry numbers (linear probing, at most half
// full), so that a look-up costs about one probe whatever the file holds:
// also when one vertex appears with thousands of normals.
class TEntryTable {
 public:
  TEntryTable(TMeshLayout& layout, const T3dsMesh& mesh, size_t maxEntries) : layout_(layout), mesh_(mesh) {
    size_t slots = 16;
    while (slots < 2 * maxEntries) slots *= 2;
    slots_.assign(slots, kNoEntry);
    mask_ = slots - 1;
    const size_t expected = std::min(maxEntries, mesh.Vertices.size());
    layout_.Positions.reserve(expected);
    layout_.Normals.reserve(expected);
    layout_.TexCoords.reserve(expected);
    layout_.PositionSources.reserve(expected);
    layout_.CornerSources.reserve(expected);
    normal_.reserve(expected);
    strength_.reserve(expected);
  }

  // The entry of a corner; the caller has checked that v, t and n name
  // data the mesh has. `strength` is the bump strength's bit pattern, 0 for
  // a corner without bump offsets.
  uint32_t Find(uint16_t v, uint16_t t, uint16_t n, uint32_t strength) {
    const uint64_t key = uint64_t{v} | uint64_t{t} << 16 | uint64_t{n} << 32;
    uint64_t hash = (key ^ uint64_t{strength} * 0xC2B2AE3D27D4EB4Full) * 0x9E3779B97F4A7C15ull;
    for (size_t slot = static_cast<size_t>(hash >> 32) & mask_;; slot = (slot + 1) & mask_) {
      const uint32_t e = slots_[slot];
      if (e == kNoEntry) {
        slots_[slot] = Add(v, t, n, strength);
        return slots_[slot];
      }
      if (layout_.PositionSources[e] == v && layout_.CornerSources[e] == t && normal_[e] == n &&
          strength_[e] == strength)
        return e;
    }
  }

  // The bump-mapped entries with their strengths.
  void CollectBumpEntries() {
    for (size_t e = 0; e < strength_.size(); ++e) {
      if (strength_[e] == 0) continue;
      layout_.BumpEntries.push_back(static_cast<uint32_t>(e));
      layout_.BumpStrengths.push_back(std::bit_cast<float>(strength_[e]));
    }
  }

 private:
  uint32_t Add(uint16_t v, uint16_t t, uint16_t n, uint32_t strength) {
    const auto e = static_cast<uint32_t>(layout_.PositionSources.size());
    layout_.Positions.push_back(mesh_.Vertices[v]);
    layout_.Normals.push_back(mesh_.Normals[n]);
    layout_.TexCoords.push_back(mesh_.TexCoords[t]);
    layout_.PositionSources.push_back(v);
    layout_.CornerSources.push_back(t);
    normal_.push_back(n);
    strength_.push_back(strength);
    return e;
  }

  TMeshLayout& layout_;
  const T3dsMesh& mesh_;
  std::vector<uint32_t> slots_;  // entry numbers, kNoEntry where free
  size_t mask_ = 0;
  std::vector<uint16_t> normal_;
  std::vector<uint32_t> strength_;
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

TMeshLayout LayoutMesh(const T3dsMesh& mesh) {
  TMeshLayout layout;
  const TAll3dsMesh* model = mesh.Owner;
  const bool usesMaterials = !mesh.FaceMaterials.empty() && mesh.FaceMaterials[0] != kNoMaterial;
  int32_t currentIndex = kNoCurrentMaterial;
  const T3dsMaterial* current = nullptr;

  // The loop below visits at most this many corners.
  const int64_t numIndices = mesh.NumIndices;
  const size_t maxCorners =
      numIndices > 0 ? std::min({static_cast<size_t>(numIndices), 3 * mesh.Faces.size(), mesh.Indices.size(),
                                 mesh.NormalIndices.size()})
                     : 0;
  TEntryTable entries(layout, mesh, maxCorners);
  std::vector<uint32_t> indices;
  indices.reserve(maxCorners);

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
          }
        }
      }
    }

    const T3dsFace& face = mesh.Faces[f];
    bool complete = true;
    for (size_t k = 0; k < 3; ++k)
      complete = complete && face.Vertex[k] < mesh.Vertices.size() && mesh.Indices[first + k] < mesh.TexCoords.size() &&
                 mesh.NormalIndices[first + k] < mesh.Normals.size();
    if (!complete) continue;

    const uint32_t strength = StrengthKey(current);
    for (size_t k = 0; k < 3; ++k)
      indices.push_back(entries.Find(face.Vertex[k], mesh.Indices[first + k], mesh.NormalIndices[first + k], strength));
    if (layout.Runs.empty()) layout.Runs.push_back(TMeshRun{0, 0, TMeshRun::kRunAppliesNothing});
    layout.Runs.back().NumIndices += 3;
  }

  entries.CollectBumpEntries();
  if (layout.HasBump()) layout.BumpTexCoords = layout.TexCoords;
  for (size_t e = 0; e < layout.NumEntries(); ++e) {
    const uint16_t v = layout.PositionSources[e];
    if (v < mesh.VertexBones.size() && mesh.VertexBones[v] >= 0) layout.BoneBoundEntries.push_back(static_cast<uint32_t>(e));
  }

  if (layout.NumEntries() <= kMaxNarrowEntries) {
    layout.Indices16.assign(indices.begin(), indices.end());
  } else {
    layout.Indices32 = std::move(indices);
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
