// Bone-bound vertices at a pose: where every vertex of a model's meshes lies
// when its skeleton takes a sampled pose, computed the way mesh drawing
// places the corners it draws (a bone-bound vertex is held in its bone's
// space and goes back through the bone's matrix, p = R p' + t; every other
// vertex stays where it is stored). At the rest pose the positions are the
// ones drawing uses today, bit for bit. Needs no GL: the viewer, the array
// drawer, shadow volumes and exporters share it.
#pragma once

#include <vector>

#include "ketrel2/math/glmath.h"
#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/pose.h"

namespace ketrel2 {

// One position per vertex of a mesh, indexed like its Vertices.
using TMeshPositions = std::vector<TVector3>;

// The positions of every mesh of `model` (indexed like Meshes) with the
// model's active skeleton in `pose`. A mesh is moved only when drawing would
// move it: the model has an active skeleton with bones, the mesh has bone
// indices and triangles (bind-pose skinning leaves a mesh without triangles
// in model space). A vertex whose bone index is -1, or names a bone that the
// skeleton or the pose does not hold, keeps its stored position. `positions`
// keeps its storage from one call to the next.
void SkinnedPositions(const TAll3dsMesh& model, const TSkeletonPose& pose, std::vector<TMeshPositions>& positions);
std::vector<TMeshPositions> SkinnedPositions(const TAll3dsMesh& model, const TSkeletonPose& pose);

// The same for one mesh of `model`.
void SkinnedMeshPositions(const TAll3dsMesh& model, const T3dsMesh& mesh, const TSkeletonPose& pose,
                          TMeshPositions& positions);

}  // namespace ketrel2
