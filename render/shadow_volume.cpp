// Stand-in until shadow volumes are written.
#include "model/model.h"

TVector3 ExtrudeFromLight(const TVector3& light, const TVector3& point) {
  return TVector3{light.x + 1.2f * (point.x - light.x), light.y + 1.2f * (point.y - light.y),
                  light.z + 1.2f * (point.z - light.z)};
}
void T3dsMesh::DrawShadowVolume(TVector3, TMatrix44) {}
bool T3dsMesh::CastsShadow(const TVector3&, const T3dsFace&, const TMatrix44&) const { return false; }
