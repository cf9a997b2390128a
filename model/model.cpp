// The model's own services: ownership, the loader choice by extension, the
// look-ups, boxes, draw order, scale and pivots.
#include "ketrel2/model/model.h"

#include <algorithm>  // std::min
#include <cstring>    // std::memcpy
#include <utility>    // std::swap

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ketrel2/model/texture_builder.h"
#include "ketrel2/io/ascii.h"
#include "ketrel2/io/in_parallel.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/skeleton.h"  // the owned skeletons' destructor

namespace ketrel2 {

TVector3 SceneLightPosition{};

T3dsMaterial::T3dsMaterial(TAll3dsMesh* owner) : Owner(owner) {}

T3dsMaterial::~T3dsMaterial() = default;

TAll3dsMesh::~TAll3dsMesh() {
  // The most recently created object goes first.
  while (!owned_.empty()) owned_.pop_back();
}

T3dsMesh* TAll3dsMesh::CreateMesh() {
  auto mesh = std::make_unique<T3dsMesh>(this);
  T3dsMesh* raw = mesh.get();
  owned_.push_back(std::move(mesh));
  return raw;
}

T3dsMaterial* TAll3dsMesh::CreateMaterial() {
  auto material = std::make_unique<T3dsMaterial>(this);
  T3dsMaterial* raw = material.get();
  owned_.push_back(std::move(material));
  return raw;
}

TSkeleton* TAll3dsMesh::CreateSkeleton() {
  auto skeleton = std::make_unique<TSkeleton>(this);
  skeleton->MemoryLimit = MemoryLimit;
  TSkeleton* raw = skeleton.get();
  owned_.push_back(std::move(skeleton));
  return raw;
}

void TAll3dsMesh::LoadFromFile(const std::string& fileName) {
  FileName = fileName;
  // The last four characters (the whole name when it is shorter); the three
  // tests are made one after the other, so at most one loader runs.
  const std::string extension = FileExtension(fileName);
  if (extension == ".3ds") Load3dsFromFile(fileName);
  if (extension == ".txt") LoadTextFromFile(fileName);
  if (extension == ".bin") LoadBinFromFile(fileName);
}

int32_t TAll3dsMesh::FindMaterial(const std::string& name) const {
  if (NumMaterials <= 0) return -1;
  const std::string wanted = AsciiUpperCase(name);
  for (int32_t i = 0; i < NumMaterials && static_cast<size_t>(i) < Materials.size(); ++i) {
    const T3dsMaterial* material = Materials[static_cast<size_t>(i)];
    if (material && AsciiUpperCase(material->Name) == wanted) return i;
  }
  return -1;
}

namespace {

// Each bound moves only when the point lies strictly beyond it, so a NaN
// coordinate never moves one, and of two zeros the bound keeps its own sign.
// Written as selections, which the compiler turns into min and max
// instructions instead of branches.
inline float Lower(float bound, float value) { return value < bound ? value : bound; }
inline float Higher(float bound, float value) { return bound < value ? value : bound; }

inline void Widen(TVector3& low, TVector3& high, const TVector3& p) {
  low.x = Lower(low.x, p.x);
  low.y = Lower(low.y, p.y);
  low.z = Lower(low.z, p.z);
  high.x = Higher(high.x, p.x);
  high.y = Higher(high.y, p.y);
  high.z = Higher(high.z, p.z);
}

// The mesh at position i, or null when the lists are shorter than the counts
// say (a load that stopped half-way).
T3dsMesh* MeshAt(const std::vector<T3dsMesh*>& meshes, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < meshes.size() ? meshes[static_cast<size_t>(i)] : nullptr;
}

// The vertex count that may be walked: NumVertices, but never past the list.
size_t WalkableVertices(const T3dsMesh& mesh) {
  return mesh.NumVertices > 0 ? std::min(static_cast<size_t>(mesh.NumVertices), mesh.Vertices.size()) : 0;
}

}  // namespace

void T3dsMesh::CalcBounds() {
  if (NumIndices <= 0) return;
  // Only vertices that a triangle names count. A corner naming no vertex of
  // the list (a file with a bad index) is passed over rather than read.
  const size_t count = std::min(static_cast<size_t>(NumIndices), Indices.size());
  const size_t numVertices = Vertices.size();
  const uint16_t* indices = Indices.data();
  const TVector3* vertices = Vertices.data();
  size_t i = 0;
  while (i < count && indices[i] >= numVertices) ++i;
  if (i == count) return;
  // The box starts at the first corner's vertex; widening by it again
  // changes nothing.
#if defined(__SSE2__)
  // x, y, z in one register. minps(value, bound) is value < bound ? value :
  // bound, and maxps(value, bound) is value > bound ? value : bound, lane by
  // lane: exactly Lower and Higher.
  auto load = [](const TVector3& p) {
    double xyBits;  // x and y as one 8-byte load, from any alignment
    std::memcpy(&xyBits, &p.x, sizeof xyBits);
    const __m128 xy = _mm_castpd_ps(_mm_set_sd(xyBits));
    return _mm_movelh_ps(xy, _mm_load_ss(&p.z));
  };
  __m128 low = load(vertices[indices[i]]);
  __m128 high = low;
  for (++i; i < count; ++i) {
    const size_t v = indices[i];
    if (v >= numVertices) continue;
    const __m128 p = load(vertices[v]);
    low = _mm_min_ps(p, low);
    high = _mm_max_ps(p, high);
  }
  alignas(16) float out[4];
  _mm_store_ps(out, low);
  BoundsMin = TVector3{out[0], out[1], out[2]};
  _mm_store_ps(out, high);
  BoundsMax = TVector3{out[0], out[1], out[2]};
#else
  TVector3 low = vertices[indices[i]];
  TVector3 high = low;
  for (++i; i < count; ++i) {
    const size_t v = indices[i];
    if (v >= numVertices) continue;
    Widen(low, high, vertices[v]);
  }
  BoundsMin = low;
  BoundsMax = high;
#endif
}

void TAll3dsMesh::CalcBounds() {
  for (int32_t i = 0; i < NumMeshes; ++i) {
    T3dsMesh* mesh = MeshAt(Meshes, i);
    if (mesh && mesh->NumIndices > 0) mesh->CalcBounds();
  }
  CalcBoundsFromMeshBoxes();
}

void TAll3dsMesh::CalcBoundsFromMeshBoxes() {
  // The model's box always contains the origin.
  BoundsMin = BoundsMax = TVector3{};
  for (int32_t i = 0; i < NumMeshes; ++i) {
    const T3dsMesh* mesh = MeshAt(Meshes, i);
    if (!mesh || mesh->NumIndices <= 0) continue;
    Widen(BoundsMin, BoundsMax, mesh->BoundsMin);
    Widen(BoundsMin, BoundsMax, mesh->BoundsMax);
  }
}

void TAll3dsMesh::SortDrawOrder() {
  // Transparent: Alpha not at least 1.0 (so exactly 1.0 is opaque).
  auto usesTransparent = [this](const T3dsMesh* mesh) {
    if (!mesh) return false;
    for (uint16_t m : mesh->FaceMaterials) {
      if (m == kNoMaterial || m >= NumMaterials || m >= Materials.size() || !Materials[m]) continue;
      if (!(Materials[m]->Alpha >= 1.0f)) return true;
    }
    return false;
  };
  auto meshAtPosition = [this](int32_t p) -> const T3dsMesh* {
    if (static_cast<size_t>(p) >= DrawOrder.size()) return nullptr;
    return MeshAt(Meshes, DrawOrder[static_cast<size_t>(p)]);
  };
  // Each transparent mesh found is exchanged with the last position not yet
  // taken by one, and the position is examined again; the last position is
  // never examined.
  const int32_t count = std::min(NumMeshes, static_cast<int32_t>(DrawOrder.size()));
  int32_t moved = 0;
  int32_t p = 0;
  while (p < count - 1) {
    if (p < count - moved && usesTransparent(meshAtPosition(p))) {
      ++moved;
      std::swap(DrawOrder[static_cast<size_t>(p)], DrawOrder[static_cast<size_t>(count - moved)]);
      continue;
    }
    ++p;
  }
}

void T3dsMesh::ApplyScale(float scale) {
  for (size_t j = 0, n = WalkableVertices(*this); j < n; ++j) {
    TVector3& v = Vertices[j];
    v = TVector3{v.x * scale, v.y * scale, v.z * scale};
  }
}

void T3dsMesh::ApplyPivot() {
  const TVector3 pivot = Pivot;
  for (size_t j = 0, n = WalkableVertices(*this); j < n; ++j) {
    TVector3& v = Vertices[j];
    v = TVector3{v.x - pivot.x, v.y - pivot.y, v.z - pivot.z};
  }
}

void TAll3dsMesh::ApplyScale() {
  for (int32_t i = 0; i < NumMeshes; ++i)
    if (T3dsMesh* mesh = MeshAt(Meshes, i)) mesh->ApplyScale(Scale);
}

void TAll3dsMesh::ApplyPivots() {
  for (int32_t i = 0; i < NumMeshes; ++i)
    if (T3dsMesh* mesh = MeshAt(Meshes, i)) mesh->ApplyPivot();
}

void TAll3dsMesh::PlaceAndShadeMeshes(int32_t threads, void (*first)(T3dsMesh&)) {
  const int32_t count = std::min(NumMeshes, static_cast<int32_t>(Meshes.size()));
  if (threads <= 1 || count <= 1) {
    if (first)
      for (int32_t i = 0; i < count; ++i)
        if (T3dsMesh* mesh = Meshes[static_cast<size_t>(i)]) first(*mesh);
    ApplyPivots();
    ApplyScale();
    CalcNormals();
    CalcBounds();
    return;
  }
  // Each step reads and writes only its own mesh (and the model's Scale,
  // which none of them changes), so doing a mesh's four steps together
  // gives what the four model-wide passes give.
  InParallel(static_cast<size_t>(count), static_cast<size_t>(threads), [&](size_t i, size_t) {
    T3dsMesh* mesh = Meshes[i];
    if (!mesh) return;
    if (first) first(*mesh);
    mesh->ApplyPivot();
    mesh->ApplyScale(Scale);
    mesh->CalcNormals();
    if (mesh->NumIndices > 0) mesh->CalcBounds();
  });
  CalcBoundsFromMeshBoxes();
}

void TAll3dsMesh::LoadTextures() {
  if (!TextureBuilder) return;
  for (int32_t i = 0; i < NumMaterials && static_cast<size_t>(i) < Materials.size(); ++i)
    if (T3dsMaterial* material = Materials[static_cast<size_t>(i)]) TextureBuilder->BuildTexture(*material);
}

}  // namespace ketrel2
