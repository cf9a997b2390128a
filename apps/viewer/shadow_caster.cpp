// Building and sending the viewer's infinite shadow volumes (see the header
// for the shape of the volume and why it is closed at infinity).
#include "apps/viewer/shadow_caster.h"

#include <algorithm>  // std::any_of, std::clamp, std::min, std::max
#include <cmath>      // std::sqrt, std::asin, std::acos
#include <optional>

#include "ketrel2/io/in_parallel.h"
#include "ketrel2/model/model.h"
#include "ketrel2/render/gl.h"
#include "apps/viewer/drawn_positions.h"

namespace ketrel2 {

namespace {

TVector4 Finite(const TVector3& p) { return TVector4{p.x, p.y, p.z, 1.0f}; }

// The point at infinity on the ray from the light through p.
TVector4 AtInfinity(const TVector3& p, const TVector3& light) {
  return TVector4{static_cast<float>(double(p.x) - light.x), static_cast<float>(double(p.y) - light.y),
                  static_cast<float>(double(p.z) - light.z), 0.0f};
}

bool FacesLight(const TVector3& a, const TVector3& b, const TVector3& c, const TVector3& light) {
  const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
  const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  return nx * (double(light.x) - a.x) + ny * (double(light.y) - a.y) + nz * (double(light.z) - a.z) > 0.0;
}

}  // namespace

void FacingLight(const TClosedSurface& surface, const std::vector<TVector3>& positions, const TVector3& light,
                 std::vector<bool>& lit) {
  const size_t numFaces = surface.Triangles.size() / 3;
  lit.assign(numFaces, false);
  if (positions.size() < surface.NumVertices) return;
  for (size_t f = 0; f < numFaces; ++f)
    lit[f] = FacesLight(positions[surface.Triangles[3 * f]], positions[surface.Triangles[3 * f + 1]],
                        positions[surface.Triangles[3 * f + 2]], light);
}

namespace {

// A triangle's cap: lit, the triangle itself (the near cap, facing out
// towards the light); unlit, the triangle seen from the light at infinity
// (the far cap, facing away).
void AppendCap(const TVector3& a, const TVector3& b, const TVector3& c, bool lit, const TVector3& light,
               std::vector<TVector4>& triangles) {
  if (lit) {
    triangles.push_back(Finite(a));
    triangles.push_back(Finite(b));
    triangles.push_back(Finite(c));
  } else {
    triangles.push_back(AtInfinity(a, light));
    triangles.push_back(AtInfinity(b, light));
    triangles.push_back(AtInfinity(c, light));
  }
}

}  // namespace

void AppendCaps(const TClosedSurface& surface, const std::vector<TVector3>& positions, const TVector3& light,
                const std::vector<bool>& lit, std::vector<TVector4>& triangles) {
  const size_t numFaces = surface.Triangles.size() / 3;
  if (positions.size() < surface.NumVertices || lit.size() != numFaces) return;
  triangles.reserve(triangles.size() + 3 * numFaces);
  for (size_t f = 0; f < numFaces; ++f) {
    const TVector3& a = positions[surface.Triangles[3 * f]];
    const TVector3& b = positions[surface.Triangles[3 * f + 1]];
    const TVector3& c = positions[surface.Triangles[3 * f + 2]];
    AppendCap(a, b, c, lit[f], light, triangles);
  }
}

void AppendSides(const TClosedSurface& surface, const std::vector<TVector3>& positions, const TVector3& light,
                 const std::vector<bool>& lit, std::vector<TVector4>& triangles) {
  if (positions.size() < surface.NumVertices || lit.size() != surface.Triangles.size() / 3) return;
  // Sides: a silhouette edge runs p -> q in its lit triangle; the side
  // runs it q -> p, as a neighbour on a closed surface must, and goes out
  // to infinity: (q, p, p at infinity) and (q, p at infinity, q at infinity).
  for (const TSurfaceEdge& edge : surface.Edges) {
    const bool forwardLit = lit[surface.Face(edge)];
    if (forwardLit == lit[edge.OtherFace]) continue;
    const TVector3& p = positions[forwardLit ? surface.From(edge) : surface.To(edge)];
    const TVector3& q = positions[forwardLit ? surface.To(edge) : surface.From(edge)];
    const TVector4 pInf = AtInfinity(p, light);
    const TVector4 qInf = AtInfinity(q, light);
    triangles.push_back(Finite(q));
    triangles.push_back(Finite(p));
    triangles.push_back(pInf);
    triangles.push_back(Finite(q));
    triangles.push_back(pInf);
    triangles.push_back(qInf);
  }
}

void BuildInfiniteVolume(const TClosedSurface& surface, const std::vector<TVector3>& positions,
                         const TVector3& light, std::vector<TVector4>& triangles) {
  if (positions.size() < surface.NumVertices) return;
  // Facing and caps in one walk, while each triangle's corners are at hand.
  const size_t numFaces = surface.Triangles.size() / 3;
  std::vector<bool> lit(numFaces);
  triangles.reserve(triangles.size() + 3 * numFaces);
  for (size_t f = 0; f < numFaces; ++f) {
    const TVector3& a = positions[surface.Triangles[3 * f]];
    const TVector3& b = positions[surface.Triangles[3 * f + 1]];
    const TVector3& c = positions[surface.Triangles[3 * f + 2]];
    const bool facing = FacesLight(a, b, c, light);
    lit[f] = facing;
    AppendCap(a, b, c, facing, light, triangles);
  }
  AppendSides(surface, positions, light, lit, triangles);
}

TShadowCaster::TShadowCaster(const T3dsMesh* mesh, TClosedSurface surface, const std::vector<TVector3>& corners)
    : mesh_(mesh),
      surface_(std::move(surface)),
      moves_(std::any_of(mesh->VertexBones.begin(), mesh->VertexBones.end(), [](int32_t b) { return b >= 0; })) {
  WeldedPositions(surface_, corners, positions_);
}

bool TShadowCaster::Build(const TVector3& light) {
  if (built_ && !moves_ && drawnPositions_ && light == builtLight_) return false;
  if (moves_ || !drawnPositions_) {
    DrawnCorners(*mesh_, corners_);
    WeldedPositions(surface_, corners_, positions_);
    drawnPositions_ = true;
  }
  BuildFromPositions(light);
  return true;
}

void TShadowCaster::Build(const std::vector<TVector3>& corners, const TVector3& light) {
  WeldedPositions(surface_, corners, positions_);
  // Positions from the caller's corners say nothing about the drawn ones:
  // the next Build(light) starts afresh.
  drawnPositions_ = false;
  BuildFromPositions(light);
}

void TShadowCaster::BuildFromPositions(const TVector3& light) {
  FacingLight(surface_, positions_, light, lit_);
  sides_.clear();
  AppendSides(surface_, positions_, light, lit_, sides_);
  // The ball: the box's centre and half diagonal, in double.
  if (!positions_.empty()) {
    TVector3 low = positions_[0], high = positions_[0];
    for (const TVector3& p : positions_) {
      low = TVector3{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = TVector3{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    const double cx = 0.5 * (double(low.x) + high.x), cy = 0.5 * (double(low.y) + high.y),
                 cz = 0.5 * (double(low.z) + high.z);
    centre_ = TVector3{static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz)};
    const double hx = double(high.x) - centre_.x, hy = double(high.y) - centre_.y, hz = double(high.z) - centre_.z;
    const double lx = double(centre_.x) - low.x, ly = double(centre_.y) - low.y, lz = double(centre_.z) - low.z;
    // Either corner, whichever is farther from the rounded centre.
    radius_ = std::sqrt(std::max(hx * hx + hy * hy + hz * hz, lx * lx + ly * ly + lz * lz));
  }
  built_ = true;
  builtLight_ = light;
}

void TShadowCaster::AppendCaps(std::vector<TVector4>& triangles) const {
  if (built_) ketrel2::AppendCaps(surface_, positions_, builtLight_, lit_, triangles);
}

size_t TShadowCaster::Bytes() const {
  return surface_.VertexCorner.capacity() * sizeof(uint32_t) + surface_.Triangles.capacity() * sizeof(uint32_t) +
         surface_.Edges.capacity() * sizeof(TSurfaceEdge) + corners_.capacity() * sizeof(TVector3) +
         positions_.capacity() * sizeof(TVector3) + lit_.capacity() / 8 + sides_.capacity() * sizeof(TVector4);
}

std::vector<TVector4> TShadowCaster::Volume() const {
  std::vector<TVector4> volume;
  AppendCaps(volume);
  volume.insert(volume.end(), sides_.begin(), sides_.end());
  return volume;
}

namespace {

// Runs job(i, scratch) for i from 0 to count - 1, on up to 8 threads when
// there is enough work (`large`), each with scratch of its own; the first
// exception a job raises (in job order) is raised again once all have ended.
template <typename Job>
void ForEachCaster(size_t count, bool large, const Job& job) {
  const size_t threads = large ? WorkerThreads(count) : 1;
  std::vector<std::vector<TVector3>> scratch(threads);
  InParallel(count, threads, [&](size_t i, size_t worker) { job(i, scratch[worker]); });
}

// Below this many triangles in all, the search stays on one thread.
constexpr size_t kTrianglesForThreads = 100000;

}  // namespace

std::vector<TShadowCaster> FindShadowCasters(const TAll3dsMesh& model) {
  // The meshes are independent, and the search only reads the model, so
  // they are searched side by side; the casters keep the meshes' order.
  const std::vector<T3dsMesh*>& meshes = model.Meshes;
  size_t triangles = 0;
  for (const T3dsMesh* mesh : meshes)
    if (mesh != nullptr) triangles += static_cast<size_t>(std::max(mesh->NumIndices, 0)) / 3;
  std::vector<std::optional<TShadowCaster>> found(meshes.size());
  ForEachCaster(meshes.size(), triangles >= kTrianglesForThreads, [&](size_t i, std::vector<TVector3>& corners) {
    const T3dsMesh* mesh = meshes[i];
    if (mesh == nullptr) return;
    std::optional<TClosedSurface> surface;
    if (std::any_of(mesh->VertexBones.begin(), mesh->VertexBones.end(), [](int32_t b) { return b >= 0; })) {
      DrawnCorners(*mesh, corners);
      surface = FindClosedSurface(corners);
    } else {
      // No corner moves: corners of one vertex lie at its place.
      std::vector<uint32_t> vertices;
      DrawnCorners(*mesh, corners, vertices);
      surface = FindClosedSurface(corners, vertices);
    }
    if (surface) found[i].emplace(mesh, std::move(*surface), corners);
  });
  std::vector<TShadowCaster> casters;
  for (std::optional<TShadowCaster>& caster : found)
    if (caster) casters.push_back(std::move(*caster));
  return casters;
}

bool BuildCasters(std::vector<TShadowCaster>& casters, const TVector3& light) {
  size_t triangles = 0;
  for (const TShadowCaster& caster : casters) triangles += caster.Surface().Triangles.size() / 3;
  std::vector<char> rebuilt(casters.size(), 0);
  ForEachCaster(casters.size(), triangles >= kTrianglesForThreads,
                [&](size_t i, std::vector<TVector3>&) { rebuilt[i] = casters[i].Build(light) ? 1 : 0; });
  return std::find(rebuilt.begin(), rebuilt.end(), 1) != rebuilt.end();
}

bool NeedsDepthFail(const TVector3& light, const TVector3& centre, double radius, const TVector3 nearCorners[4]) {
  struct TD {
    double x, y, z;
  };
  auto d = [](const TVector3& v) { return TD{v.x, v.y, v.z}; };
  auto sub = [](const TD& a, const TD& b) { return TD{a.x - b.x, a.y - b.y, a.z - b.z}; };
  auto cross = [](const TD& a, const TD& b) { return TD{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; };
  auto dot = [](const TD& a, const TD& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  const TD l = d(light), c = d(centre);
  const TD n[4] = {d(nearCorners[0]), d(nearCorners[1]), d(nearCorners[2]), d(nearCorners[3])};
  // A point inside the pyramid, to tell the inner side of each face.
  const TD inside{0.5 * l.x + 0.125 * (n[0].x + n[1].x + n[2].x + n[3].x),
                  0.5 * l.y + 0.125 * (n[0].y + n[1].y + n[2].y + n[3].y),
                  0.5 * l.z + 0.125 * (n[0].z + n[1].z + n[2].z + n[3].z)};
  // A margin for the rounding of the positions and of this arithmetic.
  const double size = std::sqrt(dot(sub(n[2], n[0]), sub(n[2], n[0]))) + std::sqrt(dot(sub(c, l), sub(c, l)));
  const double margin = 1e-4 * radius + 1e-6 * size;
  // The ball outside the plane through p with normal m (m not zero), on the
  // side away from `inside`.
  auto outside = [&](const TD& p, const TD& m) {
    const double length = std::sqrt(dot(m, m));
    if (!(length > 1e-12 * size * size)) return false;  // degenerate: no answer from this face
    double ball = dot(sub(c, p), m) / length, in = dot(sub(inside, p), m) / length;
    if (in < 0) ball = -ball;
    return ball < -(radius + margin);
  };
  // The near plane, then the four faces through the light.
  if (outside(n[0], cross(sub(n[1], n[0]), sub(n[3], n[0])))) return false;
  for (int i = 0; i < 4; ++i)
    if (outside(l, cross(sub(n[i], l), sub(n[(i + 1) % 4], l)))) return false;
  return true;
}

void DrawVolume(const std::vector<TVector4>& triangles) { DrawVolume(triangles.data(), triangles.size()); }

void DrawVolume(const TVector4* first, size_t count) {
  gl.Begin(GL_TRIANGLES);
  for (const TVector4* v = first; v != first + count; ++v) gl.Vertex4f(v->x, v->y, v->z, v->w);
  gl.End();
}

void DrawVolumeArray(GLuint buffer, const TVector4* client, size_t first, size_t count) {
  if (count == 0 || (buffer == 0 && client == nullptr)) return;
  static_assert(sizeof(TVector4) == 4 * sizeof(GLfloat), "TVector4 is four packed floats");
  if (buffer != 0) gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.VertexPointer(4, GL_FLOAT, 0, buffer != 0 ? nullptr : client);
  gl.DrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count));
  gl.DisableClientState(GL_VERTEX_ARRAY);
  if (buffer != 0) gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace ketrel2
