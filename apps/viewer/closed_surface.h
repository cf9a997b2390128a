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
// triangle corners as drawn, three per triangle.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ketrel2/math/glmath.h"

namespace ketrel2 {

// An edge of a closed surface: the triangle `Face` runs it From -> To, the
// triangle `OtherFace` runs it To -> From. Vertex numbers are welded ones,
// triangle numbers index TClosedSurface::Triangles / 3.
struct TSurfaceEdge {
  uint32_t From = 0;
  uint32_t To = 0;
  uint32_t Face = 0;
  uint32_t OtherFace = 0;
};

struct TClosedSurface {
  // Number of welded vertices.
  uint32_t NumVertices = 0;
  // The welded vertex of every input corner (one entry per corner, also for
  // the corners of dropped triangles).
  std::vector<uint32_t> CornerVertex;
  // For every welded vertex, the first input corner welded into it: the
  // corner whose position the vertex takes when positions change.
  std::vector<uint32_t> VertexCorner;
  // The surface's triangles, three welded vertices each, in input order.
  // Triangles with two corners at one position have no area and no edge of
  // their own; they are left out.
  std::vector<uint32_t> Triangles;
  // For every kept triangle, the input triangle it came from.
  std::vector<uint32_t> SourceTriangle;
  // Every edge once; each kept triangle has exactly three.
  std::vector<TSurfaceEdge> Edges;
};

// The closed surface formed by the triangles whose corners are `corners`
// (three per triangle; a trailing incomplete triangle is ignored), or
// nothing when they do not form one: an open edge, an edge of three or more
// triangles, two triangles running an edge the same way, no triangle with
// area at all, or a coordinate that is not a number.
std::optional<TClosedSurface> FindClosedSurface(const std::vector<TVector3>& corners);

// The welded vertex positions of a surface from new corner positions (the
// same corners, moved): each vertex takes the position of its VertexCorner.
void WeldedPositions(const TClosedSurface& surface, const std::vector<TVector3>& corners,
                     std::vector<TVector3>& positions);

}  // namespace ketrel2
