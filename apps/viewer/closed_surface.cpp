// Welding corners by position and matching every directed edge with its
// opposite. Both steps sort instead of hashing, so the work is O(n log n)
// with memory bounded by a few words per corner, whatever the positions.
#include "apps/viewer/closed_surface.h"

#include <algorithm>  // std::sort
#include <cmath>      // std::isnan
#include <numeric>    // std::iota
#include <tuple>      // std::tie

namespace ketrel2 {

namespace {

// Positions compare exactly; -0 and +0 are one position (adding +0 turns -0
// into +0).
TVector3 Canonical(const TVector3& v) { return TVector3{v.x + 0.0f, v.y + 0.0f, v.z + 0.0f}; }

bool PositionLess(const TVector3& a, const TVector3& b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); }

// One directed edge of a kept triangle, filed under its two ends in
// ascending order; `Forward` is true when the triangle runs it Low -> High.
struct TDirectedEdge {
  uint32_t Low = 0;
  uint32_t High = 0;
  uint32_t Face = 0;
  bool Forward = false;
};

}  // namespace

std::optional<TClosedSurface> FindClosedSurface(const std::vector<TVector3>& corners) {
  const size_t numCorners = corners.size() / 3 * 3;
  if (numCorners == 0 || numCorners > UINT32_MAX) return std::nullopt;

  // Weld: corners in position order, one vertex per run of equal positions.
  // A NaN would break the order, so it rules the surface out.
  std::vector<TVector3> positions(numCorners);
  for (size_t i = 0; i < numCorners; ++i) {
    const TVector3& p = corners[i];
    if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) return std::nullopt;
    positions[i] = Canonical(p);
  }
  std::vector<uint32_t> order(numCorners);
  std::iota(order.begin(), order.end(), 0u);
  // Equal positions keep input order, so a vertex takes its first corner.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return PositionLess(positions[a], positions[b]); });

  TClosedSurface surface;
  surface.CornerVertex.assign(numCorners, 0);
  for (size_t k = 0; k < numCorners; ++k) {
    const uint32_t corner = order[k];
    if (k == 0 || !(positions[order[k - 1]] == positions[corner])) {
      surface.VertexCorner.push_back(corner);
      ++surface.NumVertices;
    }
    surface.CornerVertex[corner] = surface.NumVertices - 1;
  }

  // Triangles with area (three different vertices) and their edges.
  std::vector<TDirectedEdge> edges;
  edges.reserve(numCorners);
  for (size_t t = 0; t < numCorners / 3; ++t) {
    const uint32_t v[3] = {surface.CornerVertex[3 * t], surface.CornerVertex[3 * t + 1],
                           surface.CornerVertex[3 * t + 2]};
    if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) continue;
    const auto face = static_cast<uint32_t>(surface.SourceTriangle.size());
    surface.SourceTriangle.push_back(static_cast<uint32_t>(t));
    surface.Triangles.insert(surface.Triangles.end(), v, v + 3);
    for (int k = 0; k < 3; ++k) {
      const uint32_t from = v[k];
      const uint32_t to = v[(k + 1) % 3];
      edges.push_back(from < to ? TDirectedEdge{from, to, face, true} : TDirectedEdge{to, from, face, false});
    }
  }
  if (edges.empty()) return std::nullopt;

  // Each pair of ends must carry exactly two directed edges, one each way.
  std::sort(edges.begin(), edges.end(), [](const TDirectedEdge& a, const TDirectedEdge& b) {
    return std::tie(a.Low, a.High, a.Forward, a.Face) < std::tie(b.Low, b.High, b.Forward, b.Face);
  });
  surface.Edges.reserve(edges.size() / 2);
  for (size_t k = 0; k < edges.size(); k += 2) {
    if (k + 1 >= edges.size()) return std::nullopt;
    const TDirectedEdge& backward = edges[k];
    const TDirectedEdge& forward = edges[k + 1];
    if (backward.Low != forward.Low || backward.High != forward.High) return std::nullopt;  // open edge
    if (backward.Forward || !forward.Forward) return std::nullopt;                          // same direction twice
    if (k + 2 < edges.size() && edges[k + 2].Low == forward.Low && edges[k + 2].High == forward.High)
      return std::nullopt;  // three or more triangles on one edge
    surface.Edges.push_back(TSurfaceEdge{forward.Low, forward.High, forward.Face, backward.Face});
  }
  return surface;
}

void WeldedPositions(const TClosedSurface& surface, const std::vector<TVector3>& corners,
                     std::vector<TVector3>& positions) {
  positions.resize(surface.NumVertices);
  for (uint32_t v = 0; v < surface.NumVertices; ++v) {
    const uint32_t corner = surface.VertexCorner[v];
    positions[v] = corner < corners.size() ? corners[corner] : TVector3{};
  }
}

}  // namespace ketrel2
