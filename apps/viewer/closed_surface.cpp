// Welding corners by position and matching every directed edge with its
// opposite, in flat arrays of 32-bit numbers.
//
// Welding hashes the positions into an open-addressed table of vertex
// numbers. Positions chosen to crowd one part of the table would make that
// quadratic, so the probes are counted and past a bound linear in the input
// the corners are welded by sorting instead (O(n log n) whatever the
// positions); both give the same vertices, numbered in the order of their
// first corners. The edges are filed under their lower vertex by a counting
// sort; each vertex's few edges are then sorted on their own.
#include "apps/viewer/closed_surface.h"

#include <algorithm>  // std::sort, std::stable_sort
#include <cmath>      // std::isnan
#include <cstring>    // std::memcpy
#include <numeric>    // std::iota
#include <tuple>      // std::tie

namespace ketrel2 {

namespace {

// Positions compare exactly; -0 and +0 are one position (adding +0 turns -0
// into +0).
TVector3 Canonical(const TVector3& v) { return TVector3{v.x + 0.0f, v.y + 0.0f, v.z + 0.0f}; }

bool SamePosition(const TVector3& a, const TVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool PositionLess(const TVector3& a, const TVector3& b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); }

uint32_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

uint64_t PositionHash(const TVector3& p) {
  uint64_t h = Bits(p.x) * 0x9E3779B97F4A7C15ull;
  h ^= (h >> 32) ^ (Bits(p.y) * 0xC2B2AE3D27D4EB4Full);
  h ^= (h >> 29) ^ (Bits(p.z) * 0x165667B19E3779F9ull);
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

}  // namespace

namespace closed_surface_detail {

bool WeldByHashing(const std::vector<TVector3>& positions, std::vector<uint32_t>& cornerVertex,
                   std::vector<uint32_t>& vertexCorner, uint64_t (*hash)(const TVector3&),
                   const std::vector<uint32_t>* sameAt) {
  const size_t n = positions.size();
  cornerVertex.assign(n, 0);
  vertexCorner.clear();
  // The first corner of each `sameAt` number seen so far.
  constexpr uint32_t kUnseen = UINT32_MAX;
  std::vector<uint32_t> firstOf;
  if (sameAt != nullptr && sameAt->size() == n && n > 0) {
    const uint32_t highest = *std::max_element(sameAt->begin(), sameAt->end());
    if (highest < 4 * n + 65536) firstOf.assign(size_t{highest} + 1, kUnseen);
  }
  size_t capacity = 16;
  while (capacity < n / 2) capacity *= 2;
  // Vertex number + 1 per slot; 0 is an empty slot.
  std::vector<uint32_t> table(capacity, 0);
  // Every probe counts, those of the rehashing too.
  const size_t probeBound = 16 * n + 1024;
  size_t probes = 0;
  auto insert = [&](uint32_t vertex, const TVector3& p) {
    size_t slot = hash(p) & (capacity - 1);
    while (table[slot] != 0) {
      if (++probes > probeBound) return false;
      slot = (slot + 1) & (capacity - 1);
    }
    table[slot] = vertex + 1;
    return true;
  };
  for (size_t corner = 0; corner < n; ++corner) {
    const TVector3& p = positions[corner];
    uint32_t* first = firstOf.empty() ? nullptr : &firstOf[(*sameAt)[corner]];
    if (first != nullptr && *first != kUnseen && SamePosition(positions[*first], p)) {
      // Where the promise holds, the corner takes its number's vertex
      // without a look at the table.
      cornerVertex[corner] = cornerVertex[*first];
      continue;
    }
    if (first != nullptr && *first == kUnseen) *first = static_cast<uint32_t>(corner);
    size_t slot = hash(p) & (capacity - 1);
    uint32_t found = 0;
    while (table[slot] != 0) {
      if (++probes > probeBound) return false;
      if (SamePosition(positions[vertexCorner[table[slot] - 1]], p)) {
        found = table[slot];
        break;
      }
      slot = (slot + 1) & (capacity - 1);
    }
    if (found != 0) {
      cornerVertex[corner] = found - 1;
      continue;
    }
    const auto vertex = static_cast<uint32_t>(vertexCorner.size());
    vertexCorner.push_back(static_cast<uint32_t>(corner));
    cornerVertex[corner] = vertex;
    table[slot] = vertex + 1;
    if (2 * vertexCorner.size() > capacity) {
      // At half full the table doubles (the probe count stays linear).
      capacity *= 2;
      table.assign(capacity, 0);
      for (uint32_t v = 0; v < vertexCorner.size(); ++v)
        if (!insert(v, positions[vertexCorner[v]])) return false;
    }
  }
  return true;
}

void WeldBySorting(const std::vector<TVector3>& positions, std::vector<uint32_t>& cornerVertex,
                   std::vector<uint32_t>& vertexCorner) {
  const size_t n = positions.size();
  cornerVertex.assign(n, 0);
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  // Equal positions keep input order, so a run starts with its first corner.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return PositionLess(positions[a], positions[b]); });
  // The first corner of each corner's run, then numbers in corner order.
  std::vector<uint32_t>& first = cornerVertex;
  for (size_t k = 0; k < n; ++k)
    first[order[k]] = k > 0 && SamePosition(positions[order[k - 1]], positions[order[k]]) ? first[order[k - 1]] : order[k];
  vertexCorner.clear();
  for (size_t corner = 0; corner < n; ++corner) {
    if (first[corner] == corner) {
      // A new vertex: its number is kept where its first corner was.
      first[corner] = static_cast<uint32_t>(vertexCorner.size());
      vertexCorner.push_back(static_cast<uint32_t>(corner));
    } else {
      first[corner] = first[first[corner]];  // that earlier corner holds the number now
    }
  }
}

}  // namespace closed_surface_detail

namespace {

// One directed edge filed under its lower vertex: the higher one, and the
// corner it starts from with the top bit set when it runs lower -> higher.
struct TFiledEdge {
  uint32_t High = 0;
  uint32_t Code = 0;
};
constexpr uint32_t kForward = 0x80000000u;

}  // namespace

namespace {

std::optional<TClosedSurface> FindSurface(const std::vector<TVector3>& corners, TWelding welding,
                                          const std::vector<uint32_t>* sameAt) {
  const size_t numCorners = corners.size() / 3 * 3;
  // Corner numbers leave the top bit free (kForward).
  if (numCorners == 0 || numCorners >= kForward) return std::nullopt;

  // A NaN equals nothing, so it rules the surface out.
  std::vector<TVector3> positions(numCorners);
  for (size_t i = 0; i < numCorners; ++i) {
    const TVector3& p = corners[i];
    if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) return std::nullopt;
    positions[i] = Canonical(p);
  }
  TClosedSurface surface;
  std::vector<uint32_t> cornerVertex(numCorners);
  if (welding == TWelding::Sorting ||
      !closed_surface_detail::WeldByHashing(positions, cornerVertex, surface.VertexCorner, PositionHash,
                                            sameAt != nullptr && sameAt->size() >= numCorners ? sameAt : nullptr))
    closed_surface_detail::WeldBySorting(positions, cornerVertex, surface.VertexCorner);
  surface.NumVertices = static_cast<uint32_t>(surface.VertexCorner.size());
  surface.VertexCorner.shrink_to_fit();
  positions = std::vector<TVector3>();

  // Triangles with area (three different vertices).
  surface.Triangles.reserve(numCorners);
  for (size_t t = 0; t < numCorners; t += 3) {
    const uint32_t a = cornerVertex[t], b = cornerVertex[t + 1], c = cornerVertex[t + 2];
    if (a == b || b == c || c == a) continue;
    surface.Triangles.insert(surface.Triangles.end(), {a, b, c});
  }
  cornerVertex = std::vector<uint32_t>();
  surface.Triangles.shrink_to_fit();
  const size_t numEdgeCorners = surface.Triangles.size();
  if (numEdgeCorners == 0) return std::nullopt;

  // File every directed edge under its lower vertex (a counting sort).
  auto next = [](size_t corner) { return corner % 3 == 2 ? corner - 2 : corner + 1; };
  std::vector<uint32_t> start(size_t{surface.NumVertices} + 1, 0);
  for (size_t k = 0; k < numEdgeCorners; ++k)
    ++start[std::min(surface.Triangles[k], surface.Triangles[next(k)]) + 1];
  for (size_t v = 0; v < surface.NumVertices; ++v) start[v + 1] += start[v];
  std::vector<TFiledEdge> filed(numEdgeCorners);
  {
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t k = 0; k < numEdgeCorners; ++k) {
      const uint32_t from = surface.Triangles[k], to = surface.Triangles[next(k)];
      const auto corner = static_cast<uint32_t>(k);
      filed[fill[std::min(from, to)]++] = from < to ? TFiledEdge{to, corner | kForward} : TFiledEdge{from, corner};
    }
  }

  // Under each vertex, each higher vertex must carry exactly two directed
  // edges, one each way.
  surface.Edges.reserve(numEdgeCorners / 2);
  for (size_t v = 0; v < surface.NumVertices; ++v) {
    TFiledEdge* begin = filed.data() + start[v];
    TFiledEdge* end = filed.data() + start[v + 1];
    // By higher vertex, then the backward edge before the forward one (and
    // by corner, so that the order never depends on the sort).
    auto before = [](const TFiledEdge& a, const TFiledEdge& b) {
      return a.High != b.High ? a.High < b.High : a.Code < b.Code;
    };
    if (end - begin <= 16) {
      // A vertex of a few triangles (the usual case): sorted in place.
      for (TFiledEdge* e = begin + 1; e < end; ++e) {
        const TFiledEdge moving = *e;
        TFiledEdge* to = e;
        for (; to != begin && before(moving, to[-1]); --to) *to = to[-1];
        *to = moving;
      }
    } else {
      std::sort(begin, end, before);
    }
    for (TFiledEdge* e = begin; e != end; e += 2) {
      if (e + 1 == end) return std::nullopt;
      const TFiledEdge& backward = e[0];
      const TFiledEdge& forward = e[1];
      if (backward.High != forward.High) return std::nullopt;                                  // open edge
      if ((backward.Code & kForward) != 0 || (forward.Code & kForward) == 0) return std::nullopt;  // same way twice
      if (e + 2 != end && e[2].High == forward.High) return std::nullopt;  // three or more triangles on one edge
      surface.Edges.push_back(TSurfaceEdge{forward.Code & ~kForward, (backward.Code & ~kForward) / 3});
    }
  }
  return surface;
}

}  // namespace

std::optional<TClosedSurface> FindClosedSurface(const std::vector<TVector3>& corners, TWelding welding) {
  return FindSurface(corners, welding, nullptr);
}

std::optional<TClosedSurface> FindClosedSurface(const std::vector<TVector3>& corners) {
  return FindSurface(corners, TWelding::Hashing, nullptr);
}

std::optional<TClosedSurface> FindClosedSurface(const std::vector<TVector3>& corners,
                                                const std::vector<uint32_t>& sameAt) {
  return FindSurface(corners, TWelding::Hashing, &sameAt);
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
