// Stand-in until mesh drawing is written.
#include "model/model.h"

void TAll3dsMesh::DrawModel() {}
void T3dsMesh::DrawMesh() {}
