#include "math/glmath.h"

#include <cmath>

namespace {
using Ext = long double;
}

void SubtractVectors(const TVector3& a, const TVector3& b, TVector3& r) {
  TVector3 out{static_cast<float>(Ext(a.x) - b.x), static_cast<float>(Ext(a.y) - b.y),
               static_cast<float>(Ext(a.z) - b.z)};
  r = out;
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
  if (length > 0.0f) {
    TVector3 out{static_cast<float>(Ext(v.x) / length), static_cast<float>(Ext(v.y) / length),
                 static_cast<float>(Ext(v.z) / length)};
    r = out;
  }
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
