// Where bone-bound vertices go: the skeleton that moves a mesh's corners
// when it is drawn (the active skeleton of the mesh's model, when it moves
// anything), the matrix of one bone index, and the placement of a vertex
// held in its bone's space, p = R p' + t. Mesh drawing, the GL-free corner
// walk, posed positions, the binary writer and the glTF exporter all place
// bone-bound vertices through these, so all of them put a vertex at the same
// bits. (Moving the vertices into their bones' space at load is
// TAll3dsMesh::BindVerticesToBones, model/skinning.cpp.)
#pragma once

#include <cstdint>

#include "ketrel2/math/glMatrix.h"

namespace ketrel2 {

class T3dsMesh;
class TAll3dsMesh;
class TSkeleton;

// The skeleton whose bones move the bone-bound vertices of `mesh`, or null
// when drawing uses the stored positions: no model, no skeletons, a mesh
// without bone indices, an active index outside Skeletons, an empty slot or a
// skeleton without bones.
const TSkeleton* DrawingSkeleton(const TAll3dsMesh* model, const T3dsMesh& mesh);

// The matrix of bone index b, or null for -1 and for indices the skeleton
// does not count or hold (and for an empty slot).
const clsMatrix* BoneMatrix(const TSkeleton& skeleton, int32_t b);

// Places `p`, held in the space of the bone whose matrix is `bone`, where
// that bone puts it: rotation first, then translation, as drawing does.
inline void PlaceBoundVertex(const clsMatrix& bone, TVector3& p) {
  bone.ApplyRotation(p);
  bone.ApplyTranslation(p);
}

}  // namespace ketrel2
