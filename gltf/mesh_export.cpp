// Mesh export: corners to glTF vertices, runs of materials to primitives,
// and the attribute and index data written straight into the asset's buffer.
#include "ketrel2/gltf/mesh_export.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "ketrel2/model/bone_placement.h"
#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace gltf {

namespace {

constexpr uint32_t kUnmapped = std::numeric_limits<uint32_t>::max();
// glTF reserves the largest value of an index type for primitive restart.
constexpr size_t kMaxShortIndexVertices = 0xFFFF;

size_t Count(int32_t value) { return value > 0 ? static_cast<size_t>(value) : 0; }

const clsMatrix* BoneMatrix(const TSkeleton* skeleton, int32_t b) {
  return skeleton != nullptr ? ketrel2::BoneMatrix(*skeleton, b) : nullptr;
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

// One mesh in three steps: Prepare (corners to glTF vertices, runs) and
// Fill (the data) touch only the writer and its own buffer views, so that
// meshes go through them on several threads at once; LayOut (the views,
// accessors, glTF mesh and node) runs on one thread, between the two.
class TMeshWriter {
 public:
  TMeshWriter(const T3dsMesh& mesh, size_t index, const std::vector<int>& materials, const TMeshSkinning& skinning)
      : mesh_(mesh), item_(DescribeObject("mesh", index, mesh.Name)), materials_(materials), skinning_(skinning) {}

  void Prepare();
  bool HasTriangles() const { return !kept_.empty(); }
  // The node of the mesh.
  int LayOut(TAsset& asset);
  void Fill(TAsset& asset);
  bool Skinned() const { return skinned_ && skinning_.Skin >= 0; }
  // Where the mesh's views lie in the buffer: one stretch, as LayOut
  // allocates them one after the other.
  std::pair<size_t, size_t> Bytes(const TAsset& asset) const {
    const TBufferView& first = asset.BufferViews[static_cast<size_t>(positionView_)];
    const TBufferView& last = asset.BufferViews[static_cast<size_t>(indexViews_.back())];
    return {first.ByteOffset, last.ByteOffset + last.ByteLength - first.ByteOffset};
  }

  TConversionNotes Notes;  // merged into the conversion's notes in mesh order

 private:
  void MapCorners();
  void BuildRuns();
  void FindBones();
  int TriangleMaterial(size_t f);
  const float* FillPositions(TAsset& asset);

  const T3dsMesh& mesh_;
  std::string item_;
  const std::vector<int>& materials_;
  const TMeshSkinning& skinning_;

  std::vector<uint32_t> kept_;        // triangles drawn, in order
  std::vector<uint32_t> corners_;     // glTF vertex of each corner of kept_ (3 per triangle)
  std::vector<uint16_t> outVertex_;   // library vertex of each glTF vertex
  std::vector<uint16_t> outNormal_;   // library normal of each glTF vertex
  std::vector<uint32_t> outCorner_;   // first corner (into corners_) that made each glTF vertex
  std::vector<int32_t> bones_;        // bone of each glTF vertex, -1 for none; empty without a skeleton
  std::vector<TRun> runs_;
  bool skinned_ = false;
  bool joints_ = false;
  bool wideJoints_ = false;
  bool shortIndices_ = true;

  // Set by LayOut.
  int positionView_ = -1, normalView_ = -1, texCoordView_ = -1, jointView_ = -1, weightView_ = -1;
  int positionAccessor_ = -1;
  std::vector<int> indexViews_;  // one per run
};

void TMeshWriter::MapCorners() {
  size_t declared = Count(mesh_.NumIndices) / 3;
  size_t triangles = std::min({declared, mesh_.Indices.size() / 3, mesh_.NormalIndices.size() / 3});
  if (triangles < declared)
    Notes.Add("corner lists shorter than NumIndices: the triangles they lack are not drawn and not written", item_);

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
    Notes.Add("triangles that name a vertex, texture coordinate or normal the mesh does not have are not drawn and "
               "not written",
               item_ + " (" + std::to_string(skipped) + " triangles)");
}

int TMeshWriter::TriangleMaterial(size_t f) {
  // A mesh with an empty per-triangle list, like a triangle whose entry is
  // 0xFFFF, is drawn without material.
  if (mesh_.FaceMaterials.empty()) return -1;
  if (f >= mesh_.FaceMaterials.size()) {
    Notes.Add("per-triangle material lists shorter than the triangle list: the triangles past their end are "
               "written without material",
               item_);
    return -1;
  }
  uint16_t m = mesh_.FaceMaterials[f];
  if (m == kNoMaterial) return -1;
  if (m >= materials_.size()) {
    Notes.Add("triangle materials that name no material of the model are written without material", item_);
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

void TMeshWriter::FindBones() {
  const size_t count = outVertex_.size();
  if (skinning_.Skeleton != nullptr) {
    bones_.assign(count, -1);
    for (size_t i = 0; i < count; ++i) {
      uint16_t v = outVertex_[i];
      if (v < mesh_.VertexBones.size() && BoneMatrix(skinning_.Skeleton, mesh_.VertexBones[v]) != nullptr) {
        bones_[i] = mesh_.VertexBones[v];
        skinned_ = true;
      }
    }
  }
  joints_ = skinned_ && skinning_.Skin >= 0;
  wideJoints_ = skinning_.StaticJoint > 0xFF;
  shortIndices_ = outVertex_.size() <= kMaxShortIndexVertices;
}

void TMeshWriter::Prepare() {
  MapCorners();
  if (kept_.empty()) return;
  BuildRuns();
  FindBones();
}

int TMeshWriter::LayOut(TAsset& asset) {
  const size_t count = outVertex_.size();
  positionView_ = asset.AddBufferView(count * 12, kArrayBuffer);
  normalView_ = asset.AddBufferView(count * 12, kArrayBuffer);
  texCoordView_ = asset.AddBufferView(count * 8, kArrayBuffer);
  if (joints_) {
    jointView_ = asset.AddBufferView(count * (wideJoints_ ? 8 : 4), kArrayBuffer);
    weightView_ = asset.AddBufferView(count * 16, kArrayBuffer);
  }
  auto accessor = [&](int view, int componentType, const char* type) {
    TAccessor a;
    a.BufferView = view;
    a.ComponentType = componentType;
    a.Count = count;
    a.Type = type;
    return asset.AddAccessor(std::move(a));
  };
  std::vector<TAttribute> attributes;
  positionAccessor_ = accessor(positionView_, kFloat, "VEC3");
  asset.Accessors[static_cast<size_t>(positionAccessor_)].BoundsLater = true;
  attributes.push_back({"POSITION", positionAccessor_});
  attributes.push_back({"NORMAL", accessor(normalView_, kFloat, "VEC3")});
  attributes.push_back({"TEXCOORD_0", accessor(texCoordView_, kFloat, "VEC2")});
  if (joints_) {
    attributes.push_back({"JOINTS_0", accessor(jointView_, wideJoints_ ? kUnsignedShort : kUnsignedByte, "VEC4")});
    attributes.push_back({"WEIGHTS_0", accessor(weightView_, kFloat, "VEC4")});
  }

  TMesh out;
  out.Name = mesh_.Name;
  for (const TRun& run : runs_) {
    size_t indexCount = 3 * run.Triangles;
    int view = asset.AddBufferView(indexCount * (shortIndices_ ? 2 : 4), kElementArrayBuffer);
    indexViews_.push_back(view);
    TAccessor indices;
    indices.BufferView = view;
    indices.ComponentType = shortIndices_ ? kUnsignedShort : kUnsignedInt;
    indices.Count = indexCount;
    indices.Type = "SCALAR";
    TPrimitive primitive;
    primitive.Attributes = attributes;
    primitive.Indices = asset.AddAccessor(std::move(indices));
    primitive.Material = run.Material;
    out.Primitives.push_back(std::move(primitive));
  }
  asset.Meshes.push_back(std::move(out));

  TNode node;
  node.Name = mesh_.Name;
  node.Mesh = static_cast<int>(asset.Meshes.size() - 1);
  if (Skinned()) node.Skin = skinning_.Skin;
  asset.Nodes.push_back(std::move(node));
  return static_cast<int>(asset.Nodes.size() - 1);
}

const float* TMeshWriter::FillPositions(TAsset& asset) {
  const size_t count = outVertex_.size();
  float* positions = reinterpret_cast<float*>(asset.Data(positionView_));
  TVector3 low{}, high{};
  size_t nonFinite = 0;
  for (size_t i = 0; i < count; ++i) {
    TVector3 p = mesh_.Vertices[outVertex_[i]];
    if (!bones_.empty() && bones_[i] >= 0) {
      const clsMatrix* matrix = BoneMatrix(skinning_.Skeleton, bones_[i]);
      PlaceBoundVertex(*matrix, p);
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
  if (nonFinite) Notes.Add("positions that are not finite numbers are written as 0", item_);
  TAccessor& accessor = asset.Accessors[static_cast<size_t>(positionAccessor_)];
  accessor.Min = {low.x, low.y, low.z};
  accessor.Max = {high.x, high.y, high.z};
  return positions;
}

void TMeshWriter::Fill(TAsset& asset) {
  const size_t count = outVertex_.size();
  const float* positions = FillPositions(asset);

  // glTF asks for unit normals: others are scaled to length 1, and one
  // without direction takes its triangle's face normal.
  float* normalsOut = reinterpret_cast<float*>(asset.Data(normalView_));
  size_t rescaled = 0, replaced = 0;
  for (size_t i = 0; i < count; ++i) {
    const TVector3& n = mesh_.Normals[outNormal_[i]];
    double lengthSquared = double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z;
    TVector3 unit;
    if (std::fabs(lengthSquared - 1.0) <= 1e-6) {
      unit = n;  // of length 1 already (as flat normals are): kept bit for bit
    } else if (UnitVector(n, unit)) {
      ++rescaled;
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
    Notes.Add("normals that are not of length 1 are scaled to length 1 (glTF requires unit normals)",
              item_ + " (" + std::to_string(rescaled) + " vertices)");
  if (replaced)
    Notes.Add("normals of length 0 (or not finite) are replaced by their triangle's face normal",
              item_ + " (" + std::to_string(replaced) + " vertices)");

  float* texCoords = reinterpret_cast<float*>(asset.Data(texCoordView_));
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
  if (badTexCoords) Notes.Add("texture coordinates that are not finite numbers are written as 0", item_);

  if (joints_) {
    uint8_t* jointBytes = asset.Data(jointView_);
    float* weights = reinterpret_cast<float*>(asset.Data(weightView_));
    for (size_t i = 0; i < count; ++i) {
      size_t joint = bones_[i] >= 0 ? static_cast<size_t>(bones_[i]) : skinning_.StaticJoint;
      if (wideJoints_) {
        uint16_t four[4] = {static_cast<uint16_t>(joint), 0, 0, 0};
        std::memcpy(jointBytes + 8 * i, four, sizeof four);
      } else {
        uint8_t four[4] = {static_cast<uint8_t>(joint), 0, 0, 0};
        std::memcpy(jointBytes + 4 * i, four, sizeof four);
      }
      const float one[4] = {1.0f, 0.0f, 0.0f, 0.0f};
      std::memcpy(weights + 4 * i, one, sizeof one);
    }
  }

  for (size_t r = 0; r < runs_.size(); ++r) {
    const TRun& run = runs_[r];
    const size_t indexCount = 3 * run.Triangles;
    const uint32_t* source = corners_.data() + 3 * run.FirstTriangle;
    uint8_t* target = asset.Data(indexViews_[r]);
    if (shortIndices_) {
      uint16_t* indices = reinterpret_cast<uint16_t*>(target);
      for (size_t k = 0; k < indexCount; ++k) indices[k] = static_cast<uint16_t>(source[k]);
    } else {
      std::memcpy(target, source, indexCount * 4);
    }
  }
}

// Runs job(i) for i from 0 to count - 1 on up to 8 threads; the first
// exception a job raises is raised again once all have ended.
template <typename Job>
void InParallel(size_t count, const Job& job) {
  const size_t threads = std::min<size_t>({count, std::max(1u, std::thread::hardware_concurrency()), 8});
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) job(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto work = [&] {
    for (size_t i = next++; i < count; i = next++) {
      try {
        job(i);
      } catch (...) {
        std::lock_guard<std::mutex> hold(failureLock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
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
                        TAsset& asset, TConversionNotes& notes,
                        const std::function<void(const TMeshNodes&)>& finishDocument, TBufferSink* sink) {
  TMeshNodes nodes;
  size_t meshCount = std::min(Count(model.NumMeshes), model.Meshes.size());
  if (model.Meshes.size() > meshCount)
    notes.Add("mesh entries beyond NumMeshes (" + std::to_string(model.NumMeshes) + ") are not drawn and not written",
              std::to_string(model.Meshes.size() - meshCount) + " entries");
  std::vector<std::unique_ptr<TMeshWriter>> writers;
  for (size_t i = 0; i < meshCount; ++i)
    if (const T3dsMesh* mesh = model.Meshes[i])
      writers.push_back(std::make_unique<TMeshWriter>(*mesh, i, materials, skinning));

  InParallel(writers.size(), [&](size_t i) { writers[i]->Prepare(); });
  asset.Reserve(asset.Binary.size() + EstimatedBytes(model, meshCount, skinning.Skin >= 0));
  std::vector<TMeshWriter*> laidOut;
  for (const auto& writer : writers) {
    if (!writer->HasTriangles()) continue;
    int node = writer->LayOut(asset);
    (writer->Skinned() ? nodes.Skinned : nodes.Plain).push_back(node);
    laidOut.push_back(writer.get());
  }
  // The buffer has its final size now, so the views stay where they are
  // while the meshes fill them.
  if (finishDocument) finishDocument(nodes);
  if (sink) sink->LaidOut(asset);
  InParallel(laidOut.size(), [&](size_t i) {
    laidOut[i]->Fill(asset);
    if (sink) {
      auto [offset, length] = laidOut[i]->Bytes(asset);
      sink->Filled(asset, offset, length);
    }
  });
  for (const auto& writer : writers) notes.Merge(writer->Notes);
  return nodes;
}

}  // namespace gltf

}  // namespace ketrel2
