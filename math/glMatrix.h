// clsMatrix: the bone transform object. One TMatrix44 (column-major) with
// the operations bones need: rotation from three angles, translation,
// affine composition, and applying the rotation, its transpose and the
// translation to a vector.
#pragma once

#include "ketrel2/math/glmath.h"

namespace ketrel2 {

class clsMatrix {
 public:
  clsMatrix() { SetIdentity(); }

  TMatrix44 Elements{};

  void SetIdentity();
  void ReadElements(float out[16]) const;
  void WriteElements(const float values[16]);
  // R = Rz(a2) * Ry(a1) * Rx(a0); elements 3, 7, 11 to 15 keep their values.
  void SetRotationFromAngles(float a0, float a1, float a2);
  void SetTranslationPart(float tx, float ty, float tz);
  // Elements := Elements x other, both taken as affine transforms.
  void ComposeWith(const clsMatrix& other);
  // Inline: loops over every vertex of a mesh call these two.
  void ApplyRotation(TVector3& v) const {
    using Ext = long double;
    const TMatrix44& m = Elements;
    TVector3 out{static_cast<float>(Ext(m[0]) * v.x + Ext(m[4]) * v.y + Ext(m[8]) * v.z),
                 static_cast<float>(Ext(m[1]) * v.x + Ext(m[5]) * v.y + Ext(m[9]) * v.z),
                 static_cast<float>(Ext(m[2]) * v.x + Ext(m[6]) * v.y + Ext(m[10]) * v.z)};
    v = out;
  }
  void ApplyInverseRotation(TVector3& v) const;
  void ApplyTranslation(TVector3& v) const {
    using Ext = long double;
    v = TVector3{static_cast<float>(Ext(v.x) + Elements[12]), static_cast<float>(Ext(v.y) + Elements[13]),
                 static_cast<float>(Ext(v.z) + Elements[14])};
  }
  void RemoveTranslation(TVector3& v) const;
};

}  // namespace ketrel2
