// The drawing arrays of a mesh, laid out once at load and without GL, for
// drawing a mesh with one call per run of triangles instead of one block per
// triangle (render/mesh_arrays.h submits them).
//
// A corner as DrawMesh sends it is fixed by its position vertex, its texture
// (and bone) vertex, its normal and the bump strength of the material in
// force; corners that agree in all four share one array entry. In the models
// the loaders build the texture vertex is the position vertex, so this is one
// entry per distinct (vertex, normal) pair, kept apart only where a bump-mapped
// and a plain material meet at the same pair (their second texture
// coordinates differ). The index list over the entries keeps the mesh's
// triangle order; the runs cut it where DrawMesh applies a material, so the
// same materials are applied in the same order, and the same triangles are
// left out (those naming data the mesh does not have).
//
// What changes from frame to frame is rewritten here on the CPU: positions of
// bone-bound entries from the skinned vertices of the pose drawn (computed by
// the skeleton module as DrawMesh computes its corners), and the second
// texture coordinates of bump-mapped entries from the light, computed as
// DrawMesh computes them; so the numbers are the same to the bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ketrel2/model/model.h"

namespace ketrel2 {

// Consecutive triangles drawn with one call. `Material` is the model's
// material that is applied before the run's triangles, or kRunAppliesNothing:
// the state in force stays. A run may hold no triangle at all (DrawMesh
// applied a material there but drew nothing before the next one).
struct TMeshRun {
  static constexpr int32_t kRunAppliesNothing = -1;
  uint32_t FirstIndex = 0;  // into the index list
  uint32_t NumIndices = 0;  // three per triangle
  int32_t Material = kRunAppliesNothing;
  bool operator==(const TMeshRun&) const = default;
};

struct TMeshLayout {
  // Per entry.
  std::vector<TVector3> Positions;  // as stored; bone-bound ones rewritten per frame
  std::vector<TVector3> Normals;
  std::vector<TTexCoord> TexCoords;
  // Where each entry comes from: the mesh vertex of its position, and the
  // vertex whose texture coordinate and bone it takes.
  std::vector<uint16_t> PositionSources;
  std::vector<uint16_t> CornerSources;

  // Entries whose vertex names a bone (VertexBones >= 0). Their positions
  // follow the pose drawn; all other positions never change.
  std::vector<uint32_t> BoneBoundEntries;

  // The second texture coordinates. Empty when no entry is drawn with a
  // bump-mapped material: DrawMesh's offsets are then zero and unit 1 reads
  // TexCoords. Otherwise one per entry, equal to TexCoords except for the
  // entries of BumpEntries, which move with the light by BumpStrengths
  // (parallel to BumpEntries).
  std::vector<TTexCoord> BumpTexCoords;
  std::vector<uint32_t> BumpEntries;
  std::vector<float> BumpStrengths;

  // Three entries per triangle in the mesh's order. 16-bit while the mesh
  // has at most 65536 entries, 32-bit beyond; exactly one list is used.
  std::vector<uint16_t> Indices16;
  std::vector<uint32_t> Indices32;
  std::vector<TMeshRun> Runs;

  size_t NumEntries() const { return PositionSources.size(); }
  size_t NumIndices() const { return Indices16.size() + Indices32.size(); }
  bool WideIndices() const { return !Indices32.empty(); }
  uint32_t Index(size_t i) const { return WideIndices() ? Indices32[i] : Indices16[i]; }
  bool HasBump() const { return !BumpEntries.empty(); }
  bool HasBoneBoundEntries() const { return !BoneBoundEntries.empty(); }
  // Bytes held by the lists above (their capacity).
  size_t Bytes() const;
};

// Lays out one mesh (its Owner gives the materials: which ones exist and
// which carry bump maps). BumpTexCoords start equal to TexCoords.
TMeshLayout LayoutMesh(const T3dsMesh& mesh);

// Rewrites the positions of bone-bound entries from the mesh's vertices at
// the pose being drawn (SkinnedMeshPositions: one position per vertex,
// indexed like the mesh's Vertices). Entries whose vertex `positions` does
// not hold keep their position.
void UpdateBoneBoundPositions(TMeshLayout& layout, const std::vector<TVector3>& positions);

// Rewrites the second texture coordinates of bump-mapped entries: the first
// ones shifted by the strength along the x and y of the unit direction from
// the entry's current position towards the light (no shift for an entry that
// lies on the light).
void UpdateBumpCoordinates(TMeshLayout& layout, const TVector3& light);

}  // namespace ketrel2
