// The spindle of a bone: a tip, a base at its origin and four points around
// the line between them a fifth of the way along, eight triangles facing
// outwards.
#include "apps/convert/bone_mesh.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace {

TVector3 Scaled(const TVector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
TVector3 Sum(const TVector3& a, const TVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float Length(const TVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
TVector3 Cross(const TVector3& a, const TVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Where the spindle of bone `index` points, in its own space.
TVector3 BoneDirection(const TSkeleton& skeleton, size_t index) {
  const T3dsBone* bone = skeleton.Bones[index];
  for (const T3dsBone* child : skeleton.Bones)
    if (child && child->Parent == bone && Length(child->Translation) > 0) return child->Translation;
  if (Length(bone->Translation) > 0) return Scaled(bone->Translation, 0.5f);
  return {0, 0, 1};  // a lone root at its parent's origin
}

void AddSpindle(TAll3dsMesh& model, const std::string& name, int32_t bone, const TVector3& tip) {
  const float length = Length(tip);
  const TVector3 axis = Scaled(tip, 1.0f / length);
  // Two directions across the axis.
  TVector3 helper = std::fabs(axis.z) < 0.9f ? TVector3{0, 0, 1} : TVector3{1, 0, 0};
  TVector3 across = Cross(axis, helper);
  across = Scaled(across, 1.0f / Length(across));
  const TVector3 other = Cross(axis, across);
  const float width = 0.1f * length;
  const TVector3 ring = Scaled(tip, 0.2f);

  T3dsMesh* mesh = model.CreateMesh();
  mesh->Name = name;
  mesh->Vertices = {TVector3{0, 0, 0},
                    Sum(ring, Scaled(across, width)),
                    Sum(ring, Scaled(other, width)),
                    Sum(ring, Scaled(across, -width)),
                    Sum(ring, Scaled(other, -width)),
                    tip};
  // Around the base and around the tip, counter-clockwise seen from outside.
  const uint16_t triangles[8][3] = {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 1, 4},
                                    {5, 1, 2}, {5, 2, 3}, {5, 3, 4}, {5, 4, 1}};
  for (const auto& t : triangles) {
    mesh->Indices.insert(mesh->Indices.end(), {t[0], t[1], t[2]});
    mesh->Faces.push_back(MakeFace(t[0], t[1], t[2], t[0], t[1], t[2]));
  }
  mesh->NormalIndices = mesh->Indices;
  mesh->NumVertices = static_cast<int32_t>(mesh->Vertices.size());
  mesh->NumIndices = static_cast<int32_t>(mesh->Indices.size());
  mesh->TexCoords.assign(mesh->Vertices.size(), TTexCoord{});
  mesh->VertexBones.assign(mesh->Vertices.size(), bone);
  mesh->FaceMaterials.assign(mesh->Faces.size(), kNoMaterial);
  mesh->GroupMaterialNames.assign(1, std::string());
  model.DrawOrder.push_back(static_cast<int32_t>(model.Meshes.size()));
  model.Meshes.push_back(mesh);
  model.NumMeshes = static_cast<int32_t>(model.Meshes.size());
}

}  // namespace

void AddBoneMeshes(TAll3dsMesh& model) {
  if (model.ActiveSkeleton < 0 || static_cast<size_t>(model.ActiveSkeleton) >= model.Skeletons.size()) return;
  const TSkeleton* skeleton = model.Skeletons[static_cast<size_t>(model.ActiveSkeleton)];
  if (!skeleton || skeleton->NumBones <= 0) return;
  const size_t count = std::min(static_cast<size_t>(skeleton->NumBones), skeleton->Bones.size());
  for (size_t b = 0; b < count; ++b) {
    if (!skeleton->Bones[b]) continue;
    AddSpindle(model, skeleton->Bones[b]->BoneName, static_cast<int32_t>(b), BoneDirection(*skeleton, b));
  }
  model.CalcNormals();
  model.CalcBounds();
}

}  // namespace ketrel2
