// Drawing a model one triangle at a time, as the library's models are drawn
// by the demo: the meshes in draw order, each triangle with its material
// (applied when the material changes), its normals, two texture-coordinate
// sets (the second shifted towards the light for bump maps) and its
// bone-bound corners placed through their bones.
#pragma once

namespace ketrel2 {

class T3dsMesh;
class TAll3dsMesh;

// The meshes of `model` in its draw order.
void DrawModel(TAll3dsMesh& model);
// The triangles of `mesh` with their materials.
void DrawMesh(T3dsMesh& mesh);

}  // namespace ketrel2
