// Mesh export: corners to glTF vertices, runs of materials to primitives,
// and the attribute and index data written straight into the asset's buffer.
#include "gltf/mesh_export.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "model/model.h"
#include "skeleton/skeleton.h"

namespace gltf {

namespace {

constexpr uint32_t kUnmapped = std::numeric_limits<uint32_t>::max();
// glTF reserves the largest value of an index type for primitive restart.
constexpr size_t kMaxShortIndexVertices = 0xFFFF;

size_t Count(int32_t value) { return value > 0 ? static_cast<size_t>(value) : 0; }

const clsMatrix* BoneMatrix(const TSkeleton* skeleton, int32_t b) {
  if (skeleton == nullptr || b < 0 || b >= skeleton->NumBones || static_cast<size_t>(b) >= skeleton->Bones.size())
    return nullptr;
  const T3dsBone* bone = skeleton->Bones[static_cast<size_t>(b)];
  return bone != nullptr ? bone->Matrix.get() : nullptr;
}

bool Finite(const TVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool SameBits(const TVector3& a, const TVector3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void Store3(float* out, const TVector3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// The unit vector along v, or false when v has no direction.
bool UnitVector(const TVector3& v, TVector3& unit) {
  if (!Finite(v)) return false;
  double x = v.x, y = v.y, z = v.z;
  double length = std::sqrt(x * x + y * y + z * z);
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  unit = {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
  return true;
}

struct TRun {
  int Material;
  size_t FirstTriangle;  // index into the kept triangles
  size_t Triangles;
};

class TMeshWriter {
 public:
  TMeshWriter(const T3dsMesh& mesh, size_t index, const std::vector<int>& materials, const TMeshSkinning& skinning,
              TAsset& asset, TConversionNotes& notes)
      : mesh_(mesh),
        item_(Describe("mesh", index, mesh.Name)),
        materials_(materials),
        skinning_(skinning),
        asset_(asset),
        notes_(notes) {}

  // The node of the mesh, or -1 when it has no triangle to write.
  int Write(bool& skinned);

 private:
  void MapCorners();
  void BuildRuns();
  int TriangleMaterial(size_t f);
  void WriteAttributes(TPrimitive& shared);

  const T3dsMesh& mesh_;
  std::string item_;
  const std::vector<int>& materials_;
  const TMeshSkinning& skinning_;
  TAsset& asset_;
  TConversionNotes& notes_;

  std::vector<uint32_t> kept_;        // triangles drawn, in order
  std::vector<uint32_t> corners_;     // glTF vertex of each corner of kept_ (3 per triangle)
  std::vector<uint16_t> outVertex_;   // library vertex of each glTF vertex
  std::vector<uint16_t> outNormal_;   // library normal of each glTF vertex
  std::vector<uint32_t> outCorner_;   // first corner (into corners_) that made each glTF vertex
  std::vector<TRun> runs_;
  bool skinned_ = false;
};

void TMeshWriter::MapCorners() {
  size_t declared = Count(mesh_.NumIndices) / 3;
  size_t triangles = std::min({declared, mesh_.Indices.size() / 3, mesh_.NormalIndices.size() / 3});
  if (triangles < declared)
    notes_.Add("corner lists shorter than NumIndices: the triangles they lack are not drawn and not written", item_);

  const size_t vertices = std::min(mesh_.Vertices.size(), mesh_.TexCoords.size());
  const size_t normals = mesh_.Normals.size();
  std::vector<uint32_t> firstOut(vertices, kUnmapped);
  std::vector<uint16_t> firstNormal(vertices, 0);
  std::unordered_map<uint32_t, uint32_t> others;  // (vertex << 16 | normal) -> glTF vertex

  kept_.reserve(triangles);
  corners_.reserve(3 * triangles);
  outVertex_.reserve(std::min(vertices, 3 * triangles));
  outNormal_.reserve(outVertex_.capacity());
  outCorner_.reserve(outVertex_.capacity());
  size_t skipped = 0;
  for (size_t f = 0; f < triangles; ++f) {
    const uint16_t* v = &mesh_.Indices[3 * f];
    const uint16_t* n = &mesh_.NormalIndices[3 * f];
    if (v[0] >= vertices || v[1] >= vertices || v[2] >= vertices || n[0] >= normals || n[1] >= normals ||
        n[2] >= normals) {
      ++skipped;
      continue;
    }
    kept_.push_back(static_cast<uint32_t>(f));
    for (size_t k = 0; k < 3; ++k) {
      uint16_t vertex = v[k], normal = n[k];
      uint32_t out;
      if (firstOut[vertex] == kUnmapped) {
        out = static_cast<uint32_t>(outVertex_.size());
        firstOut[vertex] = out;
        firstNormal[vertex] = normal;
        outVertex_.push_back(vertex);
        outNormal_.push_back(normal);
        outCorner_.push_back(static_cast<uint32_t>(corners_.size()));
      } else if (normal == firstNormal[vertex] ||
                 SameBits(mesh_.Normals[normal], mesh_.Normals[firstNormal[vertex]])) {
        out = firstOut[vertex];
      } else {
        auto [it, inserted] =
            others.try_emplace(static_cast<uint32_t>(vertex) << 16 | normal, static_cast<uint32_t>(outVertex_.size()));
        out = it->second;
        if (inserted) {
          outVertex_.push_back(vertex);
          outNormal_.push_back(normal);
          outCorner_.push_back(static_cast<uint32_t>(corners_.size()));
        }
      }
      corners_.push_back(out);
    }
  }
  if (skipped)
    notes_.Add("triangles that name a vertex, texture coordinate or normal the mesh does not have are not drawn and "
               "not written",
               item_ + " (" + std::to_string(skipped) + " triangles)");
}

int TMeshWriter::TriangleMaterial(size_t f) {
  // A mesh with an empty per-triangle list, like a triangle whose entry is
  // 0xFFFF, is drawn without material.
  if (mesh_.FaceMaterials.empty()) return -1;
  if (f >= mesh_.FaceMaterials.size()) {
    notes_.Add("per-triangle material lists shorter than the triangle list: the triangles past their end are "
               "written without material",
               item_);
    return -1;
  }
  uint16_t m = mesh_.FaceMaterials[f];
  if (m == kNoMaterial) return -1;
  if (m >= materials_.size()) {
    notes_.Add("triangle materials that name no material of the model are written without material", item_);
    return -1;
  }
  return materials_[m];
}

void TMeshWriter::BuildRuns() {
  for (size_t t = 0; t < kept_.size(); ++t) {
    int material = TriangleMaterial(kept_[t]);
    if (runs_.empty() || runs_.back().Material != material)
      runs_.push_back({material, t, 0});
    ++runs_.back().Triangles;
  }
}

void TMeshWriter::WriteAttributes(TPrimitive& shared) {
  const size_t count = outVertex_.size();
  const TSkeleton* skeleton = skinning_.Skeleton;

  // Which glTF vertices are bound to a bone, and to which.
  std::vector<int32_t> bones(count, -1);
  if (skeleton != nullptr) {
    for (size_t i = 0; i < count; ++i) {
      uint16_t v = outVertex_[i];
      if (v < mesh_.VertexBones.size() && BoneMatrix(skeleton, mesh_.VertexBones[v]) != nullptr) {
        bones[i] = mesh_.VertexBones[v];
        skinned_ = true;
      }
    }
  }
  const bool joints = skinned_ && skinning_.Skin >= 0;
  const bool wideJoints = skinning_.StaticJoint > 0xFF;

  // Every view of the mesh is allocated before any is filled: allocating
  // may move the buffer.
  int positionView = asset_.AddBufferView(count * 12, kArrayBuffer);
  int normalView = asset_.AddBufferView(count * 12, kArrayBuffer);
  int texCoordView = asset_.AddBufferView(count * 8, kArrayBuffer);
  int jointView = -1, weightView = -1;
  if (joints) {
    jointView = asset_.AddBufferView(count * (wideJoints ? 8 : 4), kArrayBuffer);
    weightView = asset_.AddBufferView(count * 16, kArrayBuffer);
  }

  float* positions = reinterpret_cast<float*>(asset_.Data(positionView));
  TVector3 low{}, high{};
  size_t nonFinite = 0;
  for (size_t i = 0; i < count; ++i) {
    TVector3 p = mesh_.Vertices[outVertex_[i]];
    if (bones[i] >= 0) {
      const clsMatrix* matrix = BoneMatrix(skeleton, bones[i]);
      matrix->ApplyRotation(p);
      matrix->ApplyTranslation(p);
    }
    if (!Finite(p)) {
      ++nonFinite;
      if (!std::isfinite(p.x)) p.x = 0.0f;
      if (!std::isfinite(p.y)) p.y = 0.0f;
      if (!std::isfinite(p.z)) p.z = 0.0f;
    }
    if (i == 0) {
      low = high = p;
    } else {
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    Store3(positions + 3 * i, p);
  }
  if (nonFinite)
    notes_.Add("positions that are not finite numbers are written as 0", item_);

  // glTF asks for unit normals: others are scaled to length 1, and one
  // without direction takes its triangle's face normal.
  float* normalsOut = reinterpret_cast<float*>(asset_.Data(normalView));
  size_t rescaled = 0, replaced = 0;
  for (size_t i = 0; i < count; ++i) {
    const TVector3& n = mesh_.Normals[outNormal_[i]];
    TVector3 unit;
    if (UnitVector(n, unit)) {
      double lengthSquared = double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z;
      if (std::fabs(lengthSquared - 1.0) > 1e-5) ++rescaled;
    } else {
      ++replaced;
      size_t first = outCorner_[i] - outCorner_[i] % 3;
      auto at = [&](size_t corner) {
        const float* p = positions + 3 * corners_[corner];
        return TVector3{p[0], p[1], p[2]};
      };
      TVector3 a = at(first), b = at(first + 1), c = at(first + 2), ab, ac, cross;
      SubtractVectors(b, a, ab);
      SubtractVectors(c, a, ac);
      CrossProduct(ab, ac, cross);
      if (!UnitVector(cross, unit)) unit = {0.0f, 0.0f, 1.0f};
    }
    Store3(normalsOut + 3 * i, unit);
  }
  if (rescaled)
    notes_.Add("normals that are not of length 1 are scaled to length 1 (glTF requires unit normals)",
               item_ + " (" + std::to_string(rescaled) + " vertices)");
  if (replaced)
    notes_.Add("normals of length 0 (or not finite) are replaced by their triangle's face normal",
               item_ + " (" + std::to_string(replaced) + " vertices)");

  float* texCoords = reinterpret_cast<float*>(asset_.Data(texCoordView));
  size_t badTexCoords = 0;
  for (size_t i = 0; i < count; ++i) {
    const TTexCoord& t = mesh_.TexCoords[outVertex_[i]];
    float u = t.U, v = 1.0f - t.V;
    if (!std::isfinite(u) || !std::isfinite(v)) {
      ++badTexCoords;
      if (!std::isfinite(u)) u = 0.0f;
      if (!std::isfinite(v)) v = 0.0f;
    }
    texCoords[2 * i] = u;
    texCoords[2 * i + 1] = v;
  }
  if (badTexCoords) notes_.Add("texture coordinates that are not finite numbers are written as 0", item_);

  TAccessor position;
  position.BufferView = positionView;
  position.Count = count;
  position.Type = "VEC3";
  position.Min = {low.x, low.y, low.z};
  position.Max = {high.x, high.y, high.z};
  shared.Attributes.push_back({"POSITION", asset_.AddAccessor(std::move(position))});
  TAccessor normal;
  normal.BufferView = normalView;
  normal.Count = count;
  normal.Type = "VEC3";
  shared.Attributes.push_back({"NORMAL", asset_.AddAccessor(std::move(normal))});
  TAccessor texCoord;
  texCoord.BufferView = texCoordView;
  texCoord.Count = count;
  texCoord.Type = "VEC2";
  shared.Attributes.push_back({"TEXCOORD_0", asset_.AddAccessor(std::move(texCoord))});

  if (joints) {
    uint8_t* jointBytes = asset_.Data(jointView);
    float* weights = reinterpret_cast<float*>(asset_.Data(weightView));
    for (size_t i = 0; i < count; ++i) {
      size_t joint = bones[i] >= 0 ? static_cast<size_t>(bones[i]) : skinning_.StaticJoint;
      if (wideJoints) {
        uint16_t four[4] = {static_cast<uint16_t>(joint), 0, 0, 0};
        std::memcpy(jointBytes + 8 * i, four, sizeof four);
      } else {
        uint8_t four[4] = {static_cast<uint8_t>(joint), 0, 0, 0};
        std::memcpy(jointBytes + 4 * i, four, sizeof four);
      }
      const float one[4] = {1.0f, 0.0f, 0.0f, 0.0f};
      std::memcpy(weights + 4 * i, one, sizeof one);
    }
    TAccessor jointAccessor;
    jointAccessor.BufferView = jointView;
    jointAccessor.ComponentType = wideJoints ? kUnsignedShort : kUnsignedByte;
    jointAccessor.Count = count;
    jointAccessor.Type = "VEC4";
    shared.Attributes.push_back({"JOINTS_0", asset_.AddAccessor(std::move(jointAccessor))});
    TAccessor weightAccessor;
    weightAccessor.BufferView = weightView;
    weightAccessor.Count = count;
    weightAccessor.Type = "VEC4";
    shared.Attributes.push_back({"WEIGHTS_0", asset_.AddAccessor(std::move(weightAccessor))});
  }
}

int TMeshWriter::Write(bool& skinned) {
  MapCorners();
  if (kept_.empty()) return -1;
  BuildRuns();

  TPrimitive shared;
  WriteAttributes(shared);
  skinned = skinned_ && skinning_.Skin >= 0;

  TMesh out;
  out.Name = mesh_.Name;
  const bool shortIndices = outVertex_.size() <= kMaxShortIndexVertices;
  for (const TRun& run : runs_) {
    size_t indexCount = 3 * run.Triangles;
    int view = asset_.AddBufferView(indexCount * (shortIndices ? 2 : 4), kElementArrayBuffer);
    const uint32_t* source = corners_.data() + 3 * run.FirstTriangle;
    if (shortIndices) {
      uint16_t* indices = reinterpret_cast<uint16_t*>(asset_.Data(view));
      for (size_t k = 0; k < indexCount; ++k) indices[k] = static_cast<uint16_t>(source[k]);
    } else {
      std::memcpy(asset_.Data(view), source, indexCount * 4);
    }
    TAccessor indices;
    indices.BufferView = view;
    indices.ComponentType = shortIndices ? kUnsignedShort : kUnsignedInt;
    indices.Count = indexCount;
    indices.Type = "SCALAR";
    TPrimitive primitive;
    primitive.Attributes = shared.Attributes;
    primitive.Indices = asset_.AddAccessor(std::move(indices));
    primitive.Material = run.Material;
    out.Primitives.push_back(std::move(primitive));
  }
  asset_.Meshes.push_back(std::move(out));

  TNode node;
  node.Name = mesh_.Name;
  node.Mesh = static_cast<int>(asset_.Meshes.size() - 1);
  if (skinned) node.Skin = skinning_.Skin;
  asset_.Nodes.push_back(std::move(node));
  return static_cast<int>(asset_.Nodes.size() - 1);
}

// Room the meshes' data will take, from the counts alone: one glTF vertex
// per used library vertex (exact unless normals split vertices), 32 bytes of
// attributes each (20 more with joints), and up to 4 bytes per corner.
size_t EstimatedBytes(const TAll3dsMesh& model, size_t meshCount, bool joints) {
  size_t total = 0;
  for (size_t i = 0; i < meshCount; ++i) {
    const T3dsMesh* mesh = model.Meshes[i];
    if (mesh == nullptr) continue;
    size_t corners = std::min(Count(mesh->NumIndices), mesh->Indices.size());
    size_t vertices = std::min(corners, mesh->Vertices.size());
    total += vertices * (32 + (joints ? 24 : 0)) + corners * (vertices > kMaxShortIndexVertices ? 4 : 2) + 64;
  }
  return total;
}

}  // namespace

const TSkeleton* DrawingSkeleton(const TAll3dsMesh& model) {
  if (model.Skeletons.empty() || model.ActiveSkeleton < 0 ||
      static_cast<size_t>(model.ActiveSkeleton) >= model.Skeletons.size())
    return nullptr;
  const TSkeleton* skeleton = model.Skeletons[static_cast<size_t>(model.ActiveSkeleton)];
  if (skeleton == nullptr || skeleton->NumBones <= 0) return nullptr;
  return skeleton;
}

bool HasBoundVertices(const TAll3dsMesh& model, const TSkeleton* skeleton) {
  if (skeleton == nullptr) return false;
  size_t meshCount = std::min(Count(model.NumMeshes), model.Meshes.size());
  for (size_t i = 0; i < meshCount; ++i) {
    const T3dsMesh* mesh = model.Meshes[i];
    if (mesh == nullptr) continue;
    size_t corners = std::min(Count(mesh->NumIndices) / 3 * 3, mesh->Indices.size());
    for (size_t k = 0; k < corners; ++k) {
      uint16_t v = mesh->Indices[k];
      if (v < mesh->VertexBones.size() && BoneMatrix(skeleton, mesh->VertexBones[v]) != nullptr) return true;
    }
  }
  return false;
}

TMeshNodes ExportMeshes(const TAll3dsMesh& model, const std::vector<int>& materials, const TMeshSkinning& skinning,
                        TAsset& asset, TConversionNotes& notes) {
  TMeshNodes nodes;
  size_t meshCount = std::min(Count(model.NumMeshes), model.Meshes.size());
  if (model.Meshes.size() > meshCount)
    notes.Add("mesh entries beyond NumMeshes (" + std::to_string(model.NumMeshes) + ") are not drawn and not written",
              std::to_string(model.Meshes.size() - meshCount) + " entries");
  asset.Reserve(asset.Binary.size() + EstimatedBytes(model, meshCount, skinning.Skin >= 0));
  for (size_t i = 0; i < meshCount; ++i) {
    const T3dsMesh* mesh = model.Meshes[i];
    if (mesh == nullptr) continue;
    TMeshWriter writer(*mesh, i, materials, skinning, asset, notes);
    bool skinned = false;
    int node = writer.Write(skinned);
    if (node < 0) continue;
    (skinned ? nodes.Skinned : nodes.Plain).push_back(node);
  }
  return nodes;
}

}  // namespace gltf
