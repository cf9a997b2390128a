// Building and sending the viewer's infinite shadow volumes (see the header
// for the shape of the volume and why it is closed at infinity).
#include "apps/viewer/shadow_caster.h"

#include <algorithm>  // std::any_of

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

void BuildInfiniteVolume(const TClosedSurface& surface, const std::vector<TVector3>& positions,
                         const TVector3& light, std::vector<TVector4>& triangles) {
  if (positions.size() < surface.NumVertices) return;
  const size_t numFaces = surface.Triangles.size() / 3;
  std::vector<bool> lit(numFaces);
  for (size_t f = 0; f < numFaces; ++f) {
    const TVector3& a = positions[surface.Triangles[3 * f]];
    const TVector3& b = positions[surface.Triangles[3 * f + 1]];
    const TVector3& c = positions[surface.Triangles[3 * f + 2]];
    lit[f] = FacesLight(a, b, c, light);
    if (lit[f]) {
      // Near cap: the triangle itself, facing out towards the light.
      triangles.push_back(Finite(a));
      triangles.push_back(Finite(b));
      triangles.push_back(Finite(c));
    } else {
      // Far cap: the triangle seen from the light, at infinity, facing away.
      triangles.push_back(AtInfinity(a, light));
      triangles.push_back(AtInfinity(b, light));
      triangles.push_back(AtInfinity(c, light));
    }
  }
  // Sides: a silhouette edge runs p -> q in its lit triangle; the side
  // runs it q -> p, as a neighbour on a closed surface must, and goes out
  // to infinity: (q, p, p at infinity) and (q, p at infinity, q at infinity).
  for (const TSurfaceEdge& edge : surface.Edges) {
    if (lit[edge.Face] == lit[edge.OtherFace]) continue;
    const bool forwardLit = lit[edge.Face];
    const TVector3& p = positions[forwardLit ? edge.From : edge.To];
    const TVector3& q = positions[forwardLit ? edge.To : edge.From];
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

TShadowCaster::TShadowCaster(const T3dsMesh* mesh, TClosedSurface surface)
    : mesh_(mesh),
      surface_(std::move(surface)),
      moves_(std::any_of(mesh->VertexBones.begin(), mesh->VertexBones.end(), [](int32_t b) { return b >= 0; })) {}

bool TShadowCaster::Build(const TVector3& light) {
  if (built_ && !moves_ && light == builtLight_) return false;
  if (moves_ || corners_.empty()) DrawnCorners(*mesh_, corners_);
  Build(corners_, light);
  return true;
}

void TShadowCaster::Build(const std::vector<TVector3>& corners, const TVector3& light) {
  volume_.clear();
  WeldedPositions(surface_, corners, positions_);
  BuildInfiniteVolume(surface_, positions_, light, volume_);
  // A volume built from the caller's corners says nothing about the drawn
  // ones: the next Build(light) starts afresh.
  built_ = &corners == &corners_;
  builtLight_ = light;
}

std::vector<TShadowCaster> FindShadowCasters(const TAll3dsMesh& model) {
  std::vector<TShadowCaster> casters;
  std::vector<TVector3> corners;
  for (const T3dsMesh* mesh : model.Meshes) {
    if (mesh == nullptr) continue;
    DrawnCorners(*mesh, corners);
    if (std::optional<TClosedSurface> surface = FindClosedSurface(corners))
      casters.emplace_back(mesh, std::move(*surface));
  }
  return casters;
}

void DrawVolume(const std::vector<TVector4>& triangles) {
  gl.Begin(GL_TRIANGLES);
  for (const TVector4& v : triangles) gl.Vertex4f(v.x, v.y, v.z, v.w);
  gl.End();
}

void DrawVolumeArray(GLuint buffer, const std::vector<TVector4>& triangles) {
  if (triangles.empty()) return;
  static_assert(sizeof(TVector4) == 4 * sizeof(GLfloat), "TVector4 is four packed floats");
  if (buffer != 0) gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.VertexPointer(4, GL_FLOAT, 0, buffer != 0 ? nullptr : triangles.data());
  gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles.size()));
  gl.DisableClientState(GL_VERTEX_ARRAY);
  if (buffer != 0) gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace ketrel2
