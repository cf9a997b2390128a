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
  void ApplyRotation(TVector3& v) const;
  void ApplyInverseRotation(TVector3& v) const;
  void ApplyTranslation(TVector3& v) const;
  void RemoveTranslation(TVector3& v) const;
};

}  // namespace ketrel2
