// glTF meshes into the library's: one library mesh per primitive of every
// node of the default scene that holds a mesh (a mesh used by several nodes
// gives meshes for each), its triangles all of the primitive's material.
// Positions and normals are placed by the node's world transform (skinned
// primitives by their joints at rest, each vertex then bound to the bone of
// its largest weight and held in that bone's space); texture coordinates
// get v turned back (glTF's v runs down the picture). Strips and fans become
// triangle lists; points and lines are left out. A primitive with more
// vertices than a library mesh can index (65536) is cut into several
// meshes; a primitive without normals gets the library's flat normals.
// Each mesh's box is made as the mesh is filled (T3dsMesh::CalcBounds).
#pragma once

#include "ketrel2/gltf_reader/accessor_reader.h"
#include "ketrel2/gltf_reader/json_value.h"
#include "ketrel2/gltf_reader/scene_nodes.h"
#include "ketrel2/gltf_reader/skin_import.h"
#include "ketrel2/model/conversion_notes.h"

namespace ketrel2 {

class TAll3dsMesh;
class TLoadBudget;

namespace gltf {

void ImportMeshes(const TJsonValue& root, const TNodeTree& nodes, const TAccessors& accessors,
                  const TSkeletonImport& skins, TAll3dsMesh& model, TLoadBudget& budget, TConversionNotes& notes);

}  // namespace gltf

}  // namespace ketrel2
