// Mesh export: corners to glTF vertices, runs of materials to primitives,
// and the attribute and index data written straight into the asset's
// buffer, or made piece by piece for a sink.
#include "ketrel2/gltf/mesh_export.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#include "ketrel2/io/in_parallel.h"
#include "ketrel2/model/bone_placement.h"
#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace gltf {

namespace {

// Turns library meshes into glTF vertices, primitives and nodes in three passes: a parallel one
// that maps corners and groups triangles, a serial one that reserves views and accessors, and a
// parallel one that fills the reserved bytes. The first pass fixes the counts that size the
// second, and the third reads the same lists again, so the order cannot change. In the parallel
// passes a writer changes only its own members, its own position bounds and its own stretch of the
// shared buffer. Notes are gathered per mesh and merged at the end.
constexpr uint32_t kUnmapped = std::numeric_limits<uint32_t>::max();
// glTF reserves the largest value of an index type for primitive restart.
constexpr size_t kMaxShortIndexVertices = 0xFFFF;

// A negative count becomes 0; cast directly, it would wrap to a huge size and win or lose
// comparisons with the list sizes wrongly.
size_t Count(int32_t value) { return value > 0 ? static_cast<size_t>(value) : 0; }

const clsMatrix* BoneMatrix(const TSkeleton* skeleton, int32_t b) {
  return skeleton != nullptr ? ketrel2::BoneMatrix(*skeleton, b) : nullptr;
}

bool Finite(const TVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Compares bytes, not values: 0.0 and -0.0 differ, while two NaNs of the same pattern are equal.
// Corners merged on this test therefore lose nothing of their normal.
bool SameBits(const TVector3& a, const TVector3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void Store3(float* out, const TVector3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// The unit vector along v, or false when v has no direction.
bool UnitVector(const TVector3& v, TVector3& unit) {
  if (!Finite(v)) return false;
  // The squares are summed in double because a component of 1e30 or 1e-30 has a square outside
  // float's range, although the vector still has a direction.
  double x = v.x, y = v.y, z = v.z;
  double length = std::sqrt(x * x + y * y + z * z);
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  unit = {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
  return true;
}

// What glTF's unit normals make of a library normal.
enum class TNormalKind {
  Unit,        // of length 1 already (as flat normals are): kept bit for bit
  Rescaled,    // scaled to length 1
  FaceNormal,  // without direction: replaced by its triangle's face normal
};

TNormalKind KindOfNormal(const TVector3& n, TVector3& unit) {
  double lengthSquared = double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z;
  if (std::fabs(lengthSquared - 1.0) <= 1e-6) {
    unit = n;
    return TNormalKind::Unit;
  }
  return UnitVector(n, unit) ? TNormalKind::Rescaled : TNormalKind::FaceNormal;
}

// Consecutive kept triangles with one glTF material, written as one primitive. The run's corners
// start at corners_[3 * FirstTriangle], so skipped triangles leave no gaps.
struct TRun {
  int Material;
  size_t FirstTriangle;  // index into the kept triangles
  size_t Triangles;
};

// The kinds of data a mesh writes, each into a buffer view of its own.
enum class TPart { Positions, Normals, TexCoords, Joints, Weights, Indices };

// One of a mesh's buffer views, as a list of equal elements.
struct TSegment {
  TPart Part;
  int View;
  size_t Elements;
  size_t ElementBytes;
  size_t Run = 0;  // the run whose indices an index view holds
};

// What filling a stretch of a mesh's elements found: the positions' bounds
// and the counts for the notes. Stretches are folded in element order, so
// the bounds are those of one pass over all of them (min and max keep the
// first of equal values, so -0 and +0 come out as in one pass).
struct TFillTally {
  bool HasBounds = false;
  TVector3 Low{}, High{};
  size_t NonFinitePositions = 0;
  size_t RescaledNormals = 0;
  size_t ReplacedNormals = 0;
  size_t BadTexCoords = 0;

  void Bound(const TVector3& p) {
    if (!HasBounds) {
      Low = High = p;
      HasBounds = true;
    } else {
      Low = {std::min(Low.x, p.x), std::min(Low.y, p.y), std::min(Low.z, p.z)};
      High = {std::max(High.x, p.x), std::max(High.y, p.y), std::max(High.z, p.z)};
    }
  }
  // Takes in the tally of the elements that follow this one's.
  void Add(const TFillTally& later) {
    if (later.HasBounds) {
      Bound(later.Low);
      Bound(later.High);
    }
    NonFinitePositions += later.NonFinitePositions;
    RescaledNormals += later.RescaledNormals;
    ReplacedNormals += later.ReplacedNormals;
    BadTexCoords += later.BadTexCoords;
  }
};

// One mesh in three steps: Prepare (corners to glTF vertices, runs) touches
// only the writer, so that meshes go through it on several threads at once;
// LayOut (the views, accessors, glTF mesh and node) runs on one thread;
// then FillStretch makes any stretch of any of the mesh's views, from any
// thread (it changes nothing), and FinishFill takes in what the stretches
// found.
class TMeshWriter {
 public:
  // The mesh, material list and skinning are held by reference and must outlive the writer.
  TMeshWriter(const T3dsMesh& mesh, size_t index, const std::vector<int>& materials, const TMeshSkinning& skinning)
      : mesh_(mesh), item_(DescribeObject("mesh", index, mesh.Name)), materials_(materials), skinning_(skinning) {}

  void Prepare();
  bool HasTriangles() const { return !runs_.empty(); }
  // The node of the mesh. The views are held in the asset's buffer or not.
  int LayOut(TAsset& asset, bool held);
  bool Skinned() const { return skinned_ && skinning_.Skin >= 0; }
  // The mesh's views, in buffer order.
  const std::vector<TSegment>& Segments() const { return segments_; }
  // Elements [first, first + count) of `segment` into `out` (aligned as
  // the buffer is, to 4 bytes).
  void FillStretch(const TSegment& segment, size_t first, size_t count, uint8_t* out, TFillTally& tally) const;
  // The bounds and notes of the whole mesh's data.
  void FinishFill(TAsset& asset, const TFillTally& tally);
  // Fills every view in the asset's buffer.
  void FillHeld(TAsset& asset);

  TConversionNotes Notes;  // merged into the conversion's notes in mesh order

 private:
  void MapCorners();
  void BuildRuns();
  void FindBones();
  int TriangleMaterial(size_t f);
  TVector3 Position(size_t i, size_t& nonFinite) const;
  void FillPositions(size_t first, size_t count, float* out, TFillTally& tally) const;
  void FillNormals(size_t first, size_t count, float* out, TFillTally& tally) const;
  void FillTexCoords(size_t first, size_t count, float* out, TFillTally& tally) const;
  void FillJoints(size_t first, size_t count, uint8_t* out) const;
  void FillWeights(size_t first, size_t count, float* out) const;
  void FillIndices(size_t run, size_t first, size_t count, uint8_t* out) const;

  const T3dsMesh& mesh_;
  std::string item_;
  const std::vector<int>& materials_;
  const TMeshSkinning& skinning_;

  // The writers of a large model are all held until the data is written,
  // so they keep no more than the data needs: the kept triangles only
  // until the runs are made, the corners in 16 bits where the indices are,
  // and the first corners only where a face normal may be needed.
  uint32_t Corner(size_t k) const { return shortIndices_ ? shortCorners_[k] : corners_[k]; }

  std::vector<uint32_t> kept_;          // triangles drawn, in order (until Prepare ends)
  std::vector<uint32_t> corners_;       // glTF vertex of each corner of kept_ (3 per triangle)...
  std::vector<uint16_t> shortCorners_;  // ... or these, when the indices are short
  std::vector<uint16_t> outVertex_;     // library vertex of each glTF vertex
  std::vector<uint16_t> outNormal_;     // library normal of each glTF vertex
  // First corner (into the corners) that made each glTF vertex; empty when
  // no normal of the mesh needs its triangle's face normal.
  std::vector<uint32_t> outCorner_;
  std::vector<int32_t> bones_;        // bone of each glTF vertex, -1 for none; empty without a skeleton
  std::vector<TRun> runs_;
  bool skinned_ = false;
  bool joints_ = false;
  bool wideJoints_ = false;
  bool shortIndices_ = true;

  // Set by LayOut.
  int positionAccessor_ = -1;
  std::vector<TSegment> segments_;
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
  bool faceNormals = false;
  for (const TVector3& n : mesh_.Normals) {
    TVector3 unit;
    if (KindOfNormal(n, unit) == TNormalKind::FaceNormal) {
      faceNormals = true;
      break;
    }
  }

  kept_.reserve(triangles);
  corners_.reserve(3 * triangles);
  outVertex_.reserve(std::min(vertices, 3 * triangles));
  outNormal_.reserve(outVertex_.capacity());
  if (faceNormals) outCorner_.reserve(outVertex_.capacity());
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
        if (faceNormals) outCorner_.push_back(static_cast<uint32_t>(corners_.size()));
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
          if (faceNormals) outCorner_.push_back(static_cast<uint32_t>(corners_.size()));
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

// Takes the library's triangle number, not the position in kept_, because the material list also
// covers skipped triangles. The result may be -1 even for a valid entry, when the material slot is
// empty.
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
  // Tested before the range check, which would otherwise report this marker as an unknown
  // material.
  if (m == kNoMaterial) return -1;
  if (m >= materials_.size()) {
    Notes.Add("triangle materials that name no material of the model are written without material", item_);
    return -1;
  }
  return materials_[m];
}

// Compares glTF materials, so neighbours from different library slots that both map to -1 share a
// run. Materials 4, 4, 7, 4 give three runs starting at 0, 2 and 3: triangles keep their order and
// equal materials are not gathered across others.
void TMeshWriter::BuildRuns() {
  for (size_t t = 0; t < kept_.size(); ++t) {
    int material = TriangleMaterial(kept_[t]);
    if (runs_.empty() || runs_.back().Material != material)
      runs_.push_back({material, t, 0});
    ++runs_.back().Triangles;
  }
}

// Records the bone of each glTF vertex and settles the joint and index widths that LayOut and Fill
// must agree on. It needs the finished vertex list from MapCorners.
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
  // The width follows StaticJoint alone: 255 still fits a byte, 256 takes two.
  wideJoints_ = skinning_.StaticJoint > 0xFF;
  // The highest index is one below the count, so 65535 vertices use 0 to 65534 and leave the
  // reserved value free.
  shortIndices_ = outVertex_.size() <= kMaxShortIndexVertices;
}

void TMeshWriter::Prepare() {
  MapCorners();
  if (kept_.empty()) return;
  BuildRuns();
  FindBones();
  std::vector<uint32_t>().swap(kept_);
  if (shortIndices_) {
    shortCorners_.assign(corners_.begin(), corners_.end());
    std::vector<uint32_t>().swap(corners_);
  }
}

int TMeshWriter::LayOut(TAsset& asset, bool held) {
  const size_t count = outVertex_.size();
  auto addView = [&](TPart part, size_t elements, size_t elementBytes, int target, size_t run = 0) {
    const size_t bytes = elements * elementBytes;
    const int index = held ? asset.AddBufferView(bytes, target) : asset.AddUnheldBufferView(bytes, target);
    segments_.push_back({part, index, elements, elementBytes, run});
    return index;
  };
  const int positionView = addView(TPart::Positions, count, 12, kArrayBuffer);
  const int normalView = addView(TPart::Normals, count, 12, kArrayBuffer);
  const int texCoordView = addView(TPart::TexCoords, count, 8, kArrayBuffer);
  int jointView = -1, weightView = -1;
  if (joints_) {
    jointView = addView(TPart::Joints, count, wideJoints_ ? 8 : 4, kArrayBuffer);
    weightView = addView(TPart::Weights, count, 16, kArrayBuffer);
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
  positionAccessor_ = accessor(positionView, kFloat, "VEC3");
  asset.Accessors[static_cast<size_t>(positionAccessor_)].BoundsLater = true;
  attributes.push_back({"POSITION", positionAccessor_});
  attributes.push_back({"NORMAL", accessor(normalView, kFloat, "VEC3")});
  attributes.push_back({"TEXCOORD_0", accessor(texCoordView, kFloat, "VEC2")});
  if (joints_) {
    attributes.push_back({"JOINTS_0", accessor(jointView, wideJoints_ ? kUnsignedShort : kUnsignedByte, "VEC4")});
    attributes.push_back({"WEIGHTS_0", accessor(weightView, kFloat, "VEC4")});
  }

  TMesh out;
  out.Name = mesh_.Name;
  for (size_t r = 0; r < runs_.size(); ++r) {
    const TRun& run = runs_[r];
    size_t indexCount = 3 * run.Triangles;
    TAccessor indices;
    indices.BufferView = addView(TPart::Indices, indexCount, shortIndices_ ? 2 : 4, kElementArrayBuffer, r);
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

// The position written for glTF vertex i: placed through its bone, and a
// coordinate that is not a finite number written as 0 (and counted).
TVector3 TMeshWriter::Position(size_t i, size_t& nonFinite) const {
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
  return p;
}

void TMeshWriter::FillPositions(size_t first, size_t count, float* out, TFillTally& tally) const {
  for (size_t i = 0; i < count; ++i) {
    const TVector3 p = Position(first + i, tally.NonFinitePositions);
    tally.Bound(p);
    Store3(out + 3 * i, p);
  }
}

void TMeshWriter::FillNormals(size_t first, size_t count, float* out, TFillTally& tally) const {
  // glTF asks for unit normals: others are scaled to length 1, and one
  // without direction takes its triangle's face normal.
  for (size_t k = 0; k < count; ++k) {
    const size_t i = first + k;
    TVector3 unit;
    const TNormalKind kind = KindOfNormal(mesh_.Normals[outNormal_[i]], unit);
    if (kind == TNormalKind::Rescaled) {
      ++tally.RescaledNormals;
    } else if (kind == TNormalKind::FaceNormal) {
      ++tally.ReplacedNormals;
      const size_t corner = outCorner_[i] - outCorner_[i] % 3;
      size_t uncounted = 0;  // the positions' own stretch counts them
      TVector3 a = Position(Corner(corner), uncounted), b = Position(Corner(corner + 1), uncounted),
               c = Position(Corner(corner + 2), uncounted), ab, ac, cross;
      SubtractVectors(b, a, ab);
      SubtractVectors(c, a, ac);
      CrossProduct(ab, ac, cross);
      if (!UnitVector(cross, unit)) unit = {0.0f, 0.0f, 1.0f};
    }
    Store3(out + 3 * k, unit);
  }
}

void TMeshWriter::FillTexCoords(size_t first, size_t count, float* out, TFillTally& tally) const {
  for (size_t k = 0; k < count; ++k) {
    const TTexCoord& t = mesh_.TexCoords[outVertex_[first + k]];
    float u = t.U, v = 1.0f - t.V;
    if (!std::isfinite(u) || !std::isfinite(v)) {
      ++tally.BadTexCoords;
      if (!std::isfinite(u)) u = 0.0f;
      if (!std::isfinite(v)) v = 0.0f;
    }
    out[2 * k] = u;
    out[2 * k + 1] = v;
  }
}

void TMeshWriter::FillJoints(size_t first, size_t count, uint8_t* out) const {
  for (size_t k = 0; k < count; ++k) {
    const int32_t bone = bones_[first + k];
    const size_t joint = bone >= 0 ? static_cast<size_t>(bone) : skinning_.StaticJoint;
    if (wideJoints_) {
      uint16_t four[4] = {static_cast<uint16_t>(joint), 0, 0, 0};
      std::memcpy(out + 8 * k, four, sizeof four);
    } else {
      uint8_t four[4] = {static_cast<uint8_t>(joint), 0, 0, 0};
      std::memcpy(out + 4 * k, four, sizeof four);
    }
  }
}

void TMeshWriter::FillWeights(size_t, size_t count, float* out) const {
  const float one[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  for (size_t k = 0; k < count; ++k) std::memcpy(out + 4 * k, one, sizeof one);
}

void TMeshWriter::FillIndices(size_t run, size_t first, size_t count, uint8_t* out) const {
  const size_t start = 3 * runs_[run].FirstTriangle + first;
  if (shortIndices_)
    std::memcpy(out, shortCorners_.data() + start, count * 2);
  else
    std::memcpy(out, corners_.data() + start, count * 4);
}

void TMeshWriter::FillStretch(const TSegment& segment, size_t first, size_t count, uint8_t* out,
                              TFillTally& tally) const {
  float* floats = reinterpret_cast<float*>(out);
  switch (segment.Part) {
    case TPart::Positions: FillPositions(first, count, floats, tally); break;
    case TPart::Normals: FillNormals(first, count, floats, tally); break;
    case TPart::TexCoords: FillTexCoords(first, count, floats, tally); break;
    case TPart::Joints: FillJoints(first, count, out); break;
    case TPart::Weights: FillWeights(first, count, floats); break;
    case TPart::Indices: FillIndices(segment.Run, first, count, out); break;
  }
}

void TMeshWriter::FinishFill(TAsset& asset, const TFillTally& tally) {
  if (tally.NonFinitePositions) Notes.Add("positions that are not finite numbers are written as 0", item_);
  TAccessor& accessor = asset.Accessors[static_cast<size_t>(positionAccessor_)];
  accessor.Min = {tally.Low.x, tally.Low.y, tally.Low.z};
  accessor.Max = {tally.High.x, tally.High.y, tally.High.z};
  if (tally.RescaledNormals)
    Notes.Add("normals that are not of length 1 are scaled to length 1 (glTF requires unit normals)",
              item_ + " (" + std::to_string(tally.RescaledNormals) + " vertices)");
  if (tally.ReplacedNormals)
    Notes.Add("normals of length 0 (or not finite) are replaced by their triangle's face normal",
              item_ + " (" + std::to_string(tally.ReplacedNormals) + " vertices)");
  if (tally.BadTexCoords) Notes.Add("texture coordinates that are not finite numbers are written as 0", item_);
}

void TMeshWriter::FillHeld(TAsset& asset) {
  TFillTally tally;
  for (const TSegment& segment : segments_) FillStretch(segment, 0, segment.Elements, asset.Data(segment.View), tally);
  FinishFill(asset, tally);
}

// Elements of one view inside a piece, and what filling them found.
struct TStretch {
  size_t Writer;  // index into the laid-out writers
  const TSegment* Segment;
  size_t First, Count;
  size_t Offset;  // in the buffer
  TFillTally Tally;
};

// Bytes [Begin, End) of the buffer, made at once in one thread's share of
// the reused block: stretches [FirstStretch, EndStretch) and the zero
// padding around them.
struct TPiece {
  size_t Begin, End;
  size_t FirstStretch, EndStretch;
};

// Fills the unheld part of the buffer (from the end of asset.Binary on)
// piece by piece into the sink, then gives each writer what its stretches
// found, in element order.
void FillThroughSink(TAsset& asset, const std::vector<TMeshWriter*>& writers, TBufferSink& sink) {
  const size_t share = std::max<size_t>(1, sink.BlockBytes() / WorkerThreads(std::numeric_limits<size_t>::max()));
  std::vector<TStretch> stretches;
  std::vector<TPiece> pieces;
  size_t begin = asset.Binary.size(), firstStretch = 0;
  auto close = [&](size_t end) {
    pieces.push_back({begin, end, firstStretch, stretches.size()});
    begin = end;
    firstStretch = stretches.size();
  };
  for (size_t w = 0; w < writers.size(); ++w) {
    for (const TSegment& segment : writers[w]->Segments()) {
      const size_t offset = asset.BufferViews[static_cast<size_t>(segment.View)].ByteOffset;
      for (size_t i = 0; i < segment.Elements;) {
        const size_t at = offset + i * segment.ElementBytes;
        const size_t used = at - begin;
        size_t take = std::min(segment.Elements - i, used < share ? (share - used) / segment.ElementBytes : 0);
        if (take == 0) {
          if (stretches.size() > firstStretch) {
            close(at);
            continue;
          }
          take = 1;  // an element larger than a share
        }
        stretches.push_back({w, &segment, i, take, at, {}});
        i += take;
      }
    }
  }
  if (begin < asset.ByteLength() || stretches.size() > firstStretch) close(asset.ByteLength());

  size_t largest = 0;
  for (const TPiece& piece : pieces) largest = std::max(largest, piece.End - piece.Begin);
  // Each thread's share starts on a 16-byte boundary, and a piece lies in it
  // at its offset's remainder by 4, so that the floats are as aligned as in
  // the buffer.
  const size_t stride = (largest + 3 + 15) & ~size_t{15};
  const size_t workers = WorkerThreads(pieces.size());
  std::unique_ptr<uint8_t[]> block(new uint8_t[workers * stride + 16]);
  uint8_t* const base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block.get()) + 15) & ~uintptr_t{15});
  InParallel(pieces.size(), workers, [&](size_t p, size_t worker) {
    const TPiece& piece = pieces[p];
    uint8_t* const out = base + worker * stride + (piece.Begin & 3);  // holds buffer bytes from piece.Begin on
    size_t at = piece.Begin;
    for (size_t k = piece.FirstStretch; k < piece.EndStretch; ++k) {
      TStretch& stretch = stretches[k];
      std::memset(out + (at - piece.Begin), 0, stretch.Offset - at);
      writers[stretch.Writer]->FillStretch(*stretch.Segment, stretch.First, stretch.Count,
                                           out + (stretch.Offset - piece.Begin), stretch.Tally);
      at = stretch.Offset + stretch.Count * stretch.Segment->ElementBytes;
    }
    std::memset(out + (at - piece.Begin), 0, piece.End - at);
    sink.Filled(piece.Begin, {reinterpret_cast<const char*>(out), piece.End - piece.Begin});
  });

  std::vector<TFillTally> tallies(writers.size());
  for (const TStretch& stretch : stretches) tallies[stretch.Writer].Add(stretch.Tally);
  for (size_t w = 0; w < writers.size(); ++w) writers[w]->FinishFill(asset, tallies[w]);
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
    // The index width is guessed from the library's vertex count, before splitting. Without
    // joints, 100 vertices and 300 corners give 3200 + 600 + 64 = 3864 bytes.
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
    // Cut to whole triangles as in MapCorners: with 10 indices the last is ignored, so a vertex
    // named only there does not count as bound.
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

  InParallel(writers.size(), WorkerThreads(writers.size()), [&](size_t i, size_t) { writers[i]->Prepare(); });
  if (!sink) asset.Reserve(asset.Binary.size() + EstimatedBytes(model, meshCount, skinning.Skin >= 0));
  std::vector<TMeshWriter*> laidOut;
  for (const auto& writer : writers) {
    if (!writer->HasTriangles()) continue;
    int node = writer->LayOut(asset, sink == nullptr);
    (writer->Skinned() ? nodes.Skinned : nodes.Plain).push_back(node);
    laidOut.push_back(writer.get());
  }
  // The buffer has its final layout now, so the views stay where they are
  // while the meshes fill them.
  if (finishDocument) finishDocument(nodes);
  if (sink) {
    sink->LaidOut(asset);
    FillThroughSink(asset, laidOut, *sink);
  } else {
    InParallel(laidOut.size(), WorkerThreads(laidOut.size()), [&](size_t i, size_t) { laidOut[i]->FillHeld(asset); });
  }
  for (const auto& writer : writers) notes.Merge(writer->Notes);
  return nodes;
}

}  // namespace gltf

}  // namespace ketrel2
