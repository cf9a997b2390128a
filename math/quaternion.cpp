// Unit quaternions: construction from angles, products, interpolation along
// the shorter arc and conversion to a rotation matrix.
#include "ketrel2/math/quaternion.h"

#include <algorithm>
#include <cmath>

namespace ketrel2 {

TQuaternion AxisRotation(int axis, double angle) {
  double half = 0.5 * angle;
  double s = std::sin(half);
  TQuaternion q{std::cos(half), 0.0, 0.0, 0.0};
  if (axis == 0) q.X = s;
  else if (axis == 1) q.Y = s;
  else q.Z = s;
  return q;
}

TQuaternion Multiply(const TQuaternion& a, const TQuaternion& b) {
  return TQuaternion{a.W * b.W - a.X * b.X - a.Y * b.Y - a.Z * b.Z, a.W * b.X + a.X * b.W + a.Y * b.Z - a.Z * b.Y,
                     a.W * b.Y - a.X * b.Z + a.Y * b.W + a.Z * b.X, a.W * b.Z + a.X * b.Y - a.Y * b.X + a.Z * b.W};
}

TQuaternion AnglesRotation(const TVector3& angles, const TAxisOrder& order) {
  const double byAxis[3] = {angles.x, angles.y, angles.z};
  TQuaternion q;
  for (int axis : order) q = Multiply(q, AxisRotation(axis, byAxis[axis]));
  return q;
}

TVector3 AnglesOf(const TQuaternion& q) {
  const double n = std::sqrt(q.W * q.W + q.X * q.X + q.Y * q.Y + q.Z * q.Z);
  if (!(n > 0.0)) return {};
  const double w = q.W / n, x = q.X / n, y = q.Y / n, z = q.Z / n;
  // The rotation's matrix elements that the three angles show in: for
  // R = Rz(c) Ry(b) Rx(a), R20 = -sin b, R21 / R22 = tan a, R10 / R00 = tan c.
  const double r00 = 1 - 2 * (y * y + z * z), r10 = 2 * (x * y + w * z), r20 = 2 * (x * z - w * y);
  const double r21 = 2 * (y * z + w * x), r22 = 1 - 2 * (x * x + y * y);
  const double r01 = 2 * (x * y - w * z), r11 = 1 - 2 * (x * x + z * z);
  const double sinB = std::clamp(-r20, -1.0, 1.0);
  if (std::fabs(sinB) > 1.0 - 1e-12) {
    // b = +-pi/2: with c = 0, R = Ry(b) Rx(a) and R01 = sin b sin a.
    const double b = std::copysign(std::acos(0.0), sinB);
    return {static_cast<float>(std::atan2(sinB * r01, r11)), static_cast<float>(b), 0.0f};
  }
  return {static_cast<float>(std::atan2(r21, r22)), static_cast<float>(std::asin(sinB)),
          static_cast<float>(std::atan2(r10, r00))};
}

TQuaternion Slerp(const TQuaternion& a, const TQuaternion& b, double u) {
  // q and -q are the same rotation; the one nearer to a gives the shorter arc.
  double dot = a.W * b.W + a.X * b.X + a.Y * b.Y + a.Z * b.Z;
  double sign = dot < 0.0 ? -1.0 : 1.0;
  dot *= sign;
  double wa = 1.0 - u;
  double wb = u;
  // Close rotations: sin(theta) is too small to divide by; the straight
  // line between them, normalised, is as good and stays finite.
  if (dot < 0.9995) {
    double theta = std::acos(dot);
    double s = std::sin(theta);
    wa = std::sin((1.0 - u) * theta) / s;
    wb = std::sin(u * theta) / s;
  }
  wb *= sign;
  TQuaternion q{wa * a.W + wb * b.W, wa * a.X + wb * b.X, wa * a.Y + wb * b.Y, wa * a.Z + wb * b.Z};
  double length = std::sqrt(q.W * q.W + q.X * q.X + q.Y * q.Y + q.Z * q.Z);
  if (length > 0.0) {
    q.W /= length;
    q.X /= length;
    q.Y /= length;
    q.Z /= length;
  }
  return q;
}

void SetRotationFromQuaternion(clsMatrix& matrix, const TQuaternion& q) {
  double n = q.W * q.W + q.X * q.X + q.Y * q.Y + q.Z * q.Z;
  double s = n > 0.0 ? 2.0 / n : 0.0;
  double xx = q.X * q.X * s, yy = q.Y * q.Y * s, zz = q.Z * q.Z * s;
  double xy = q.X * q.Y * s, xz = q.X * q.Z * s, yz = q.Y * q.Z * s;
  double wx = q.W * q.X * s, wy = q.W * q.Y * s, wz = q.W * q.Z * s;
  // Column-major: element 4c + r is row r of column c.
  TMatrix44& m = matrix.Elements;
  m[0] = static_cast<float>(1.0 - yy - zz);
  m[1] = static_cast<float>(xy + wz);
  m[2] = static_cast<float>(xz - wy);
  m[4] = static_cast<float>(xy - wz);
  m[5] = static_cast<float>(1.0 - xx - zz);
  m[6] = static_cast<float>(yz + wx);
  m[8] = static_cast<float>(xz + wy);
  m[9] = static_cast<float>(yz - wx);
  m[10] = static_cast<float>(1.0 - xx - yy);
}

}  // namespace ketrel2
