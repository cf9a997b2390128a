// Shadow volumes of a mesh for a point light, counted into the stencil
// buffer by the caller's two passes: the near and far caps of every triangle
// that faces the light, and a side for every edge its neighbours do not
// share.
#pragma once

#include "ketrel2/math/glmath.h"

namespace ketrel2 {

class T3dsMesh;
struct T3dsFace;

// Emits the volume of `mesh` for the light at `lightPosition` (in the
// mesh's coordinates); `modelView` decides which triangles face the light.
void DrawShadowVolume(T3dsMesh& mesh, TVector3 lightPosition, TMatrix44 modelView);
// Whether `face` of `mesh` faces the light (and so casts a shadow).
bool CastsShadow(const T3dsMesh& mesh, const TVector3& lightPosition, const T3dsFace& face, const TMatrix44& matrix);

}  // namespace ketrel2
