// Closed surfaces: which triangle sets enclose a volume, and how their
// triangles meet.
//
// A mesh casts a shadow volume in the viewer only when its surface is closed:
// once corners at the same position are welded into one vertex, every edge
// is shared by exactly two triangles that run it in opposite directions (so
// the surface has no hole, no fold and no edge where three triangles meet,
// and every triangle is wound the same way round). The loaders give each
// triangle corners of its own where texture coordinates or normals differ,
// so closedness is decided by position, not by vertex index.
//
// Plain geometry: no GL, no model classes. The input is the positions of the
// triangle corners as drawn, three per triangle. What a surface keeps is
// meant to stay small beside the mesh it describes: three vertex numbers a
// triangle, two words an edge, one word a vertex.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ketrel2/math/glmath.h"

namespace ketrel2 {

// An edge of a closed surface, as two words: `Corner` is 3 x f + k for the
// triangle f that runs it from its corner k to its corner k + 1 (mod 3);
// the triangle `OtherFace` runs it the other way. TClosedSurface::From, To
// and Face read the rest off the triangles.
struct TSurfaceEdge {
  uint32_t Corner = 0;
  uint32_t OtherFace = 0;
};

struct TClosedSurface {
  // Number of welded vertices.
  uint32_t NumVertices = 0;
  // For every welded vertex, the first input corner welded into it: the
  // corner whose position the vertex takes when positions change.
  std::vector<uint32_t> VertexCorner;
  // The surface's triangles, three welded vertices each, in input order.
  // Triangles with two corners at one position have no area and no edge of
  // their own; they are left out.
  std::vector<uint32_t> Triangles;
  // Every edge once, in the order of its two vertex numbers (the lower
  // first); each kept triangle has exactly three.
  std::vector<TSurfaceEdge> Edges;

  uint32_t NumTriangles() const { return static_cast<uint32_t>(Triangles.size() / 3); }
  // The triangle that runs `edge` From -> To.
  uint32_t Face(const TSurfaceEdge& edge) const { return edge.Corner / 3; }
  uint32_t From(const TSurfaceEdge& edge) const { return Triangles[edge.Corner]; }
  uint32_t To(const TSurfaceEdge& edge) const {
    return Triangles[edge.Corner % 3 == 2 ? edge.Corner - 2 : edge.Corner + 1];
  }
};

// The closed surface formed by the triangles whose corners are `corners`
// (three per triangle; a trailing incomplete triangle is ignored), or
// nothing when they do not form one: an open edge, an edge of three or more
// triangles, two triangles running an edge the same way, no triangle with
// area at all, or a coordinate that is not a number.
std::optional<TClosedSurface> FindClosedSurface(const std::vector<TVector3>& corners);

// How corners at one position are found: by hashing (what the call above
// does; it falls back to sorting by itself when positions crowd its table)
// or by sorting from the start. Both give the same surface.
enum class TWelding { Hashing, Sorting };
std::optional<TClosedSurface> FindClosedSurface(const std::vector<TVector3>& corners, TWelding welding);
// The same surface, found faster where many corners are known to share a
// position: corners with equal `sameAt` numbers (one per corner, such as a
// mesh's vertex numbers where no vertex moves with a bone) are taken to lie
// at one place, which is checked, so only the first of them is hashed.
std::optional<TClosedSurface> FindClosedSurface(const std::vector<TVector3>& corners,
                                                const std::vector<uint32_t>& sameAt);

// The two ways of welding, for the tests: the welded vertex of every corner
// of `positions` (canonical: no -0, no NaN) into `cornerVertex`, the first
// corner of every vertex into `vertexCorner`, vertices numbered by first
// corner. Hashing (with `hash`) gives up and returns false once its probes
// pass a bound linear in the corners, as they do when the hash crowds
// positions together; sorting always succeeds.
namespace closed_surface_detail {
bool WeldByHashing(const std::vector<TVector3>& positions, std::vector<uint32_t>& cornerVertex,
                   std::vector<uint32_t>& vertexCorner, uint64_t (*hash)(const TVector3&),
                   const std::vector<uint32_t>* sameAt = nullptr);
void WeldBySorting(const std::vector<TVector3>& positions, std::vector<uint32_t>& cornerVertex,
                   std::vector<uint32_t>& vertexCorner);
}  // namespace closed_surface_detail

// The welded vertex positions of a surface from new corner positions (the
// same corners, moved): each vertex takes the position of its VertexCorner.
void WeldedPositions(const TClosedSurface& surface, const std::vector<TVector3>& corners,
                     std::vector<TVector3>& positions);

}  // namespace ketrel2
