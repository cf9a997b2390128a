// Where mesh drawing puts the corners of a mesh's triangles: the stored
// positions, moved through their bone's matrix for bone-bound vertices,
// exactly as DrawMesh computes them, for the triangles DrawMesh draws.
// No GL.
#pragma once

#include <cstdint>
#include <vector>

#include "ketrel2/math/glmath.h"

namespace ketrel2 {

class T3dsMesh;

// Replaces `corners` with three positions per drawn triangle of `mesh`, in
// drawing order. A triangle that names a vertex, texture coordinate or
// normal the mesh lacks is not drawn and has no corners here.
void DrawnCorners(const T3dsMesh& mesh, std::vector<TVector3>& corners);
// The same, with the mesh's vertex number of every corner in `vertices`.
void DrawnCorners(const T3dsMesh& mesh, std::vector<TVector3>& corners, std::vector<uint32_t>& vertices);

}  // namespace ketrel2
