// The model's own services: ownership, the loader choice by extension, the
// look-ups, boxes, draw order, scale and pivots.
#include "model/model.h"

#include <utility>

#include "platform/text.h"
#include "platform/glbitmap.h"
#include "skeleton/skeleton.h"

TVector3 SceneLightPosition{};

T3dsFace MakeFace(uint16_t a, uint16_t b, uint16_t c, uint16_t na, uint16_t nb, uint16_t nc) {
  T3dsFace face;
  face.Vertex = {a, b, c};
  face.Normal = {na, nb, nc};
  face.Edges[0] = {a, b, 0};
  face.Edges[1] = {b, c, 0};
  face.Edges[2] = {c, a, 0};
  return face;
}

T3dsMaterial::T3dsMaterial(TAll3dsMesh* owner) : Owner(owner) {}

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
  TSkeleton* raw = skeleton.get();
  owned_.push_back(std::move(skeleton));
  return raw;
}

void TAll3dsMesh::LoadFromFile(const std::string& fileName) {
  FileName = fileName;
  std::string extension = AsciiLowerCase(fileName.size() > 4 ? fileName.substr(fileName.size() - 4) : fileName);
  if (extension == ".3ds") Load3dsFromFile(fileName);
  if (extension == ".txt") LoadTextFromFile(fileName);
  if (extension == ".bin") LoadBinFromFile(fileName);
}

int32_t TAll3dsMesh::FindMaterial(const std::string& name) const {
  if (NumMaterials <= 0) return -1;
  for (int32_t i = 0; i < NumMaterials && i < static_cast<int32_t>(Materials.size()); ++i)
    if (Materials[static_cast<size_t>(i)] && AsciiSameText(Materials[static_cast<size_t>(i)]->Name, name)) return i;
  return -1;
}

namespace {

void Widen(TVector3& low, TVector3& high, const TVector3& p) {
  if (low.x > p.x) low.x = p.x;
  if (low.y > p.y) low.y = p.y;
  if (low.z > p.z) low.z = p.z;
  if (high.x < p.x) high.x = p.x;
  if (high.y < p.y) high.y = p.y;
  if (high.z < p.z) high.z = p.z;
}

}  // namespace

void T3dsMesh::CalcBounds() {
  if (NumIndices <= 0) return;
  BoundsMin = BoundsMax = Vertices[Indices[0]];
  for (int32_t i = 0; i < NumIndices; ++i) Widen(BoundsMin, BoundsMax, Vertices[Indices[static_cast<size_t>(i)]]);
}

void TAll3dsMesh::CalcBounds() {
  BoundsMin = BoundsMax = TVector3{};
  for (int32_t i = 0; i < NumMeshes; ++i) {
    T3dsMesh* mesh = Meshes[static_cast<size_t>(i)];
    if (mesh->NumIndices <= 0) continue;
    mesh->CalcBounds();
    Widen(BoundsMin, BoundsMax, mesh->BoundsMin);
    Widen(BoundsMin, BoundsMax, mesh->BoundsMax);
  }
}

void TAll3dsMesh::SortDrawOrder() {
  auto usesTransparent = [this](const T3dsMesh* mesh) {
    for (uint16_t m : mesh->FaceMaterials) {
      if (m == kNoMaterial || m >= NumMaterials) continue;
      if (!(Materials[m]->Alpha >= 1.0f)) return true;
    }
    return false;
  };
  int32_t moved = 0;
  int32_t p = 0;
  while (p < NumMeshes - 1) {
    if (p < NumMeshes - moved && usesTransparent(Meshes[static_cast<size_t>(DrawOrder[static_cast<size_t>(p)])])) {
      ++moved;
      std::swap(DrawOrder[static_cast<size_t>(p)], DrawOrder[static_cast<size_t>(NumMeshes - moved)]);
      continue;
    }
    ++p;
  }
}

void TAll3dsMesh::ApplyScale() {
  for (int32_t i = 0; i < NumMeshes; ++i) {
    T3dsMesh* mesh = Meshes[static_cast<size_t>(i)];
    for (int32_t j = 0; j < mesh->NumVertices; ++j) {
      TVector3& v = mesh->Vertices[static_cast<size_t>(j)];
      v = TVector3{v.x * Scale, v.y * Scale, v.z * Scale};
    }
  }
}

void TAll3dsMesh::ApplyPivots() {
  for (int32_t i = 0; i < NumMeshes; ++i) {
    T3dsMesh* mesh = Meshes[static_cast<size_t>(i)];
    for (int32_t j = 0; j < mesh->NumVertices; ++j) {
      TVector3& v = mesh->Vertices[static_cast<size_t>(j)];
      v = TVector3{v.x - mesh->Pivot.x, v.y - mesh->Pivot.y, v.z - mesh->Pivot.z};
    }
  }
}

void TAll3dsMesh::LoadTextures() {
  if (!BuildTextures) return;
  for (int32_t i = 0; i < NumMaterials; ++i) Materials[static_cast<size_t>(i)]->LoadTexture();
}
