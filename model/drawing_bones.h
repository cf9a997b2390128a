// The bones that move a mesh's corners when it is drawn: the active skeleton
// of the mesh's model (when it moves anything) and the matrix of one bone
// index. Mesh drawing and the GL-free corner walk share these, so both place
// bone-bound corners through the same bones.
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

}  // namespace ketrel2
