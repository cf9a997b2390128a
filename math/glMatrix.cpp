/*
 * Computes bone transforms on sixteen floats stored column by column: row r of column c is element
 * 4 * c + r, and the translation sits in 12 to 14. Products and sums are carried in long double
 * and rounded to float where a value is stored, so regrouping them can change the last bits. The
 * rotation and translation setters write separate elements and may run in either order before
 * composition reads both.
 */
#include "ketrel2/math/glMatrix.h"

#include <cmath>

namespace ketrel2 {

namespace {
using Ext = long double;
}

void clsMatrix::SetIdentity() {
  Elements.fill(0.0f);
  Elements[0] = Elements[5] = Elements[10] = Elements[15] = 1.0f;
}

void clsMatrix::ReadElements(float out[16]) const {
  for (int k = 0; k < 16; ++k) out[k] = Elements[k];
}

void clsMatrix::WriteElements(const float values[16]) {
  for (int k = 0; k < 16; ++k) Elements[k] = values[k];
}

void clsMatrix::SetRotationFromAngles(float a0, float a1, float a2) {
  // Angles are in radians.
  float cr = static_cast<float>(std::cos(Ext(a0))), sr = static_cast<float>(std::sin(Ext(a0)));
  float cp = static_cast<float>(std::cos(Ext(a1))), sp = static_cast<float>(std::sin(Ext(a1)));
  float cy = static_cast<float>(std::cos(Ext(a2))), sy = static_cast<float>(std::sin(Ext(a2)));
  TMatrix44& m = Elements;
  m[0] = static_cast<float>(Ext(cp) * cy);
  m[1] = static_cast<float>(Ext(cp) * sy);
  m[2] = -sp;
  // Negating a zero sine gives -0.0, which compares equal to 0.0f, so this changes only the sign.
  if (m[2] == 0.0f) m[2] = 0.0f;  // never -0.0
  float srsp = static_cast<float>(Ext(sr) * sp);
  float crsp = static_cast<float>(Ext(cr) * sp);
  m[4] = static_cast<float>(Ext(cy) * srsp - Ext(sy) * cr);
  m[5] = static_cast<float>(Ext(sy) * srsp + Ext(cy) * cr);
  m[6] = static_cast<float>(Ext(cp) * sr);
  m[8] = static_cast<float>(Ext(cy) * crsp + Ext(sy) * sr);
  m[9] = static_cast<float>(Ext(sy) * crsp - Ext(cy) * sr);
  m[10] = static_cast<float>(Ext(cp) * cr);
}

void clsMatrix::SetTranslationPart(float tx, float ty, float tz) {
  Elements[12] = tx;
  Elements[13] = ty;
  Elements[14] = tz;
}

void clsMatrix::ComposeWith(const clsMatrix& other) {
  const TMatrix44& s = Elements;
  const TMatrix44& o = other.Elements;
  // Built apart because s, and o when other is this object, still read Elements.
  float result[16];
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      result[4 * c + r] =
          static_cast<float>(Ext(s[r]) * o[4 * c] + Ext(s[4 + r]) * o[4 * c + 1] + Ext(s[8 + r]) * o[4 * c + 2]);
  // The other translation is turned by this rotation before this one is added: a quarter turn
  // about z with translation (1,0,0), composed with translation (2,0,0), gives about (1,2,0).
  for (int r = 0; r < 3; ++r)
    result[12 + r] = static_cast<float>(Ext(s[r]) * o[12] + Ext(s[4 + r]) * o[13] + Ext(s[8 + r]) * o[14] + s[12 + r]);
  result[3] = result[7] = result[11] = 0.0f;
  result[15] = 1.0f;
  WriteElements(result);
}

// Multiplies by the transpose, which undoes ApplyRotation only while the 3x3 part is orthonormal;
// with a uniform scale of 2 the pair would return 4v.
void clsMatrix::ApplyInverseRotation(TVector3& v) const {
  const TMatrix44& m = Elements;
  TVector3 out{static_cast<float>(Ext(m[0]) * v.x + Ext(m[1]) * v.y + Ext(m[2]) * v.z),
               static_cast<float>(Ext(m[4]) * v.x + Ext(m[5]) * v.y + Ext(m[6]) * v.z),
               static_cast<float>(Ext(m[8]) * v.x + Ext(m[9]) * v.y + Ext(m[10]) * v.z)};
  v = out;
}

// To undo rotation followed by translation, call this before ApplyInverseRotation.
void clsMatrix::RemoveTranslation(TVector3& v) const {
  v = TVector3{static_cast<float>(Ext(v.x) - Elements[12]), static_cast<float>(Ext(v.y) - Elements[13]),
               static_cast<float>(Ext(v.z) - Elements[14])};
}

}  // namespace ketrel2
