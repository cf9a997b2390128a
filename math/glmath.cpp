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

namespace {

// True when every number within 2^-50 of x (relative) rounds to the same
// float as x. The double results below lie within about 2^-52 of the
// long-double results they stand for, so where this holds, both round to
// the same float.
inline bool RoundsLikeLongDouble(double x) {
  const double margin = std::fabs(x) * 0x1p-50;
  return static_cast<float>(x - margin) == static_cast<float>(x + margin);
}

// Kept out of line, so that the x87 code of the long-double route stays out
// of the common path.
[[gnu::noinline, gnu::cold]] void TriangleNormalSlow(const TVector3& p1, const TVector3& p2, const TVector3& p3,
                                                     TVector3& n) {
  TriangleNormal(p1, p2, p3, n);
}

}  // namespace

// Why each step gives the float that TriangleNormal gives:
//  - a difference of two floats, rounded to long double (64 bits) and then
//    to float, rounds the same as the float difference itself: 64 bits are
//    more than twice the float's 24 plus two, so rounding twice cannot
//    differ from rounding once;
//  - a product of two floats is exact in double (48 bits), and so is a
//    difference of two such products up to one rounding; the long-double
//    route rounds the same difference to 64 bits. The two lie within 2^-52
//    of each other, and RoundsLikeLongDouble decides whether that can change
//    the float;
//  - the sum of squares and its root: squares of floats are exact in
//    double; two roundings of the sum and one of the root put the double
//    root within 2^-51.9 of the long-double one; RoundsLikeLongDouble again;
//  - the quotient of two floats, rounded to long double and then to float,
//    is the float quotient, as for the difference.
// Components up to 2^100 keep every double far from overflow; anything
// larger, and infinities and NaNs, go to TriangleNormal.
void TriangleNormalFast(const TVector3& p1, const TVector3& p2, const TVector3& p3, TVector3& n) {
  const float ax = p1.x - p2.x, ay = p1.y - p2.y, az = p1.z - p2.z;
  const float bx = p1.x - p3.x, by = p1.y - p3.y, bz = p1.z - p3.z;
  const double cx = static_cast<double>(ay) * bz - static_cast<double>(by) * az;
  const double cy = static_cast<double>(az) * bx - static_cast<double>(bz) * ax;
  const double cz = static_cast<double>(ax) * by - static_cast<double>(bx) * ay;
  constexpr double kRange = 0x1p100;
  if (std::fabs(cx) < kRange && std::fabs(cy) < kRange && std::fabs(cz) < kRange && RoundsLikeLongDouble(cx) &&
      RoundsLikeLongDouble(cy) && RoundsLikeLongDouble(cz)) {
    const float x = static_cast<float>(cx), y = static_cast<float>(cy), z = static_cast<float>(cz);
    const double root = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z);
    if (RoundsLikeLongDouble(root)) {
      const float length = static_cast<float>(root);
      if (length > 0.0f) n = TVector3{x / length, y / length, z / length};
      return;
    }
  }
  TriangleNormalSlow(p1, p2, p3, n);
}

void TransformPoint(const TVector3& p, const TMatrix44& m, TVector3& r) {
  TVector3 out{static_cast<float>(Ext(p.x) * m[0] + Ext(p.y) * m[4] + Ext(p.z) * m[8] + m[12]),
               static_cast<float>(Ext(p.x) * m[1] + Ext(p.y) * m[5] + Ext(p.z) * m[9] + m[13]),
               static_cast<float>(Ext(p.x) * m[2] + Ext(p.y) * m[6] + Ext(p.z) * m[10] + m[14])};
  r = out;
}

long double DegreesToRadians(long double degrees) { return degrees * 0.017453292519943295769L; }
