// Stand-in until bind-pose skinning is written.
#include "skeleton/skeleton.h"

void TAll3dsMesh::BindVerticesToBones() {}
