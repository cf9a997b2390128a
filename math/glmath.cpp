#include "ketrel2/math/glmath.h"

#include <cmath>
#include <cstdint>

namespace ketrel2 {

namespace {
using Ext = long double;
}

// A single operation on two floats (a difference, a quotient) gives the same
// float whether it is carried in long double and then rounded to float or
// done in float alone: the long double's 64 bits are more than twice the
// float's 24 plus two, so rounding twice cannot differ from rounding once.
// Those operations are written in float, which is quicker than the x87
// long double arithmetic.

void SubtractVectors(const TVector3& a, const TVector3& b, TVector3& r) {
  r = TVector3{a.x - b.x, a.y - b.y, a.z - b.z};
}

void CrossProduct(const TVector3& a, const TVector3& b, TVector3& r) {
  TVector3 out{static_cast<float>(Ext(a.y) * b.z - Ext(b.y) * a.z),
               static_cast<float>(Ext(a.z) * b.x - Ext(b.z) * a.x),
               static_cast<float>(Ext(a.x) * b.y - Ext(b.x) * a.y)};
  r = out;
}

void NormaliseVector(const TVector3& v, TVector3& r) {
  Ext sum = Ext(v.x) * v.x + Ext(v.y) * v.y + Ext(v.z) * v.z;
  float length = static_cast<float>(std::sqrt(sum));
  if (length > 0.0f) r = TVector3{v.x / length, v.y / length, v.z / length};
}

void TriangleNormal(const TVector3& p1, const TVector3& p2, const TVector3& p3, TVector3& n) {
  TVector3 a, b, c;
  SubtractVectors(p1, p2, a);
  SubtractVectors(p1, p3, b);
  CrossProduct(a, b, c);
  NormaliseVector(c, n);
}

void TransformPoint(const TVector3& p, const TMatrix44& m, TVector3& r) {
  TVector3 out{static_cast<float>(Ext(p.x) * m[0] + Ext(p.y) * m[4] + Ext(p.z) * m[8] + m[12]),
               static_cast<float>(Ext(p.x) * m[1] + Ext(p.y) * m[5] + Ext(p.z) * m[9] + m[13]),
               static_cast<float>(Ext(p.x) * m[2] + Ext(p.y) * m[6] + Ext(p.z) * m[10] + m[14])};
  r = out;
}

long double DegreesToRadians(long double degrees) { return degrees * 0.017453292519943295769L; }

float DegreesToRadiansAsFloatByLongDouble(float degrees) { return static_cast<float>(DegreesToRadians(degrees)); }

}  // namespace ketrel2
