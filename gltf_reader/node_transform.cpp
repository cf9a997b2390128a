// Transform arithmetic for the node tree.
#include "ketrel2/gltf_reader/node_transform.h"

#include <algorithm>
#include <cmath>

namespace ketrel2 {

namespace gltf {

namespace {

// Builds, multiplies, inverts and splits affine transforms, and turns rotations from quaternions
// into matrices and angles. FromTrs composes a matrix from its parts and Decompose takes one
// apart; AnglesFromQuaternion goes through FromTrs, so both share one rotation convention. All
// matrix reads go through At, which maps row and column to the column-major array: (0, 3), the x
// translation, is M[12]. No state is kept, and degenerate input yields identity values instead of
// an error.
double At(const TTransform& t, int row, int column) { return t.M[static_cast<size_t>(column * 4 + row)]; }

}  // namespace

// The order matters: a child's world transform is the parent's world times the child's local.
TTransform TTransform::operator*(const TTransform& other) const {
  TTransform out;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += At(*this, r, k) * At(other, k, c);
      out.M[static_cast<size_t>(c * 4 + r)] = sum;
    }
  return out;
}

// The point's fourth coordinate is taken as 1, so the translation applies; the bottom row is
// ignored and nothing is divided by it.
std::array<double, 3> TTransform::Point(const std::array<double, 3>& p) const {
  std::array<double, 3> out{};
  for (int r = 0; r < 3; ++r)
    out[static_cast<size_t>(r)] = At(*this, r, 0) * p[0] + At(*this, r, 1) * p[1] + At(*this, r, 2) * p[2] + At(*this, r, 3);
  return out;
}

// Cofactors need no division, so a singular matrix causes no division by zero. Scale (2, 1, 1)
// gives the cofactors diag(1, 2, 2) and turns (1, 1, 0) into (1, 2, 0).
std::array<double, 3> TTransform::Normal(const std::array<double, 3>& n) const {
  // The cofactor matrix is the inverse transpose times the determinant: the
  // same direction for a positive determinant; the sign is put right below.
  const double a = At(*this, 0, 0), b = At(*this, 0, 1), c = At(*this, 0, 2);
  const double d = At(*this, 1, 0), e = At(*this, 1, 1), f = At(*this, 1, 2);
  const double g = At(*this, 2, 0), h = At(*this, 2, 1), i = At(*this, 2, 2);
  const double cof[3][3] = {{e * i - f * h, f * g - d * i, d * h - e * g},
                            {c * h - b * i, a * i - c * g, b * g - a * h},
                            {b * f - c * e, c * d - a * f, a * e - b * d}};
  const double sign = Determinant3() < 0.0 ? -1.0 : 1.0;
  std::array<double, 3> out{};
  for (int r = 0; r < 3; ++r)
    out[static_cast<size_t>(r)] = sign * (cof[r][0] * n[0] + cof[r][1] * n[1] + cof[r][2] * n[2]);
  return out;
}

// Expands along the first row; a negative result means the transform mirrors.
double TTransform::Determinant3() const {
  const double a = At(*this, 0, 0), b = At(*this, 0, 1), c = At(*this, 0, 2);
  const double d = At(*this, 1, 0), e = At(*this, 1, 1), f = At(*this, 1, 2);
  const double g = At(*this, 2, 0), h = At(*this, 2, 1), i = At(*this, 2, 2);
  return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

TTransform TTransform::Inverse() const {
  // Gauss-Jordan with partial pivoting on [M | I].
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = At(*this, r, c);
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    // Written as a negated comparison so that a NaN pivot also ends here.
    if (!(std::fabs(a[pivot][c]) > 1e-300)) return TTransform{};
    if (pivot != c)
      for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
    // Taken before the loop, which overwrites a[c][c] with 1.
    const double scale = 1.0 / a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] *= scale;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      // Copied first, because the loop clears a[r][c] while later columns still need it.
      const double factor = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= factor * a[c][k];
    }
  }
  TTransform out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.M[static_cast<size_t>(c * 4 + r)] = a[r][c + 4];
  return out;
}

// Each rotation column is multiplied by its own scale, so a point is scaled, then rotated, then
// moved.
TTransform FromTrs(const std::array<double, 3>& t, const std::array<double, 4>& q0, const std::array<double, 3>& s) {
  double length = std::sqrt(q0[0] * q0[0] + q0[1] * q0[1] + q0[2] * q0[2] + q0[3] * q0[3]);
  // A zero quaternion has no direction and becomes the identity rotation.
  std::array<double, 4> q = length > 0.0 ? std::array<double, 4>{q0[0] / length, q0[1] / length, q0[2] / length,
                                                                  q0[3] / length}
                                         : std::array<double, 4>{0, 0, 0, 1};
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  TTransform out;
  auto set = [&](int row, int column, double v) { out.M[static_cast<size_t>(column * 4 + row)] = v; };
  set(0, 0, (1 - 2 * (y * y + z * z)) * s[0]);
  set(1, 0, (2 * (x * y + z * w)) * s[0]);
  set(2, 0, (2 * (x * z - y * w)) * s[0]);
  set(0, 1, (2 * (x * y - z * w)) * s[1]);
  set(1, 1, (1 - 2 * (x * x + z * z)) * s[1]);
  set(2, 1, (2 * (y * z + x * w)) * s[1]);
  set(0, 2, (2 * (x * z + y * w)) * s[2]);
  set(1, 2, (2 * (y * z - x * w)) * s[2]);
  set(2, 2, (1 - 2 * (x * x + y * y)) * s[2]);
  set(0, 3, t[0]);
  set(1, 3, t[1]);
  set(2, 3, t[2]);
  return out;
}

// The scales are the column lengths. FromTrs rebuilds the 3x3 part only if its columns are at
// right angles; shear has no place in the three parts.
TTrs Decompose(const TTransform& transform) {
  TTrs out;
  out.T = {At(transform, 0, 3), At(transform, 1, 3), At(transform, 2, 3)};
  double columns[3][3];
  for (int c = 0; c < 3; ++c) {
    double length = 0.0;
    for (int r = 0; r < 3; ++r) length += At(transform, r, c) * At(transform, r, c);
    length = std::sqrt(length);
    out.S[static_cast<size_t>(c)] = length;
    // A column of zero length keeps scale 0 but gets its unit axis, which avoids dividing by zero.
    for (int r = 0; r < 3; ++r) columns[c][r] = length > 0.0 ? At(transform, r, c) / length : (r == c ? 1.0 : 0.0);
  }
  // A quaternion cannot mirror. Negating scale and column together leaves their product unchanged:
  // scale (1, -1, 1) becomes (-1, 1, 1) with a half turn about z.
  if (transform.Determinant3() < 0.0) {
    out.S[0] = -out.S[0];
    for (double& v : columns[0]) v = -v;
  }
  // Rotation matrix (row r, column c) = columns[c][r], to a quaternion.
  auto m = [&](int r, int c) { return columns[c][r]; };
  const double trace = m(0, 0) + m(1, 1) + m(2, 2);
  double x, y, z, w;
  // Each branch divides by s, four times the component it finds first. Choosing by trace or
  // largest diagonal entry keeps s well away from zero; the identity has trace 3, s = 4 and w = 1.
  if (trace > 0.0) {
    double s = std::sqrt(trace + 1.0) * 2.0;
    w = 0.25 * s, x = (m(2, 1) - m(1, 2)) / s, y = (m(0, 2) - m(2, 0)) / s, z = (m(1, 0) - m(0, 1)) / s;
  } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
    double s = std::sqrt(1.0 + m(0, 0) - m(1, 1) - m(2, 2)) * 2.0;
    w = (m(2, 1) - m(1, 2)) / s, x = 0.25 * s, y = (m(0, 1) + m(1, 0)) / s, z = (m(0, 2) + m(2, 0)) / s;
  } else if (m(1, 1) > m(2, 2)) {
    double s = std::sqrt(1.0 + m(1, 1) - m(0, 0) - m(2, 2)) * 2.0;
    w = (m(0, 2) - m(2, 0)) / s, x = (m(0, 1) + m(1, 0)) / s, y = 0.25 * s, z = (m(1, 2) + m(2, 1)) / s;
  } else {
    double s = std::sqrt(1.0 + m(2, 2) - m(0, 0) - m(1, 1)) * 2.0;
    w = (m(1, 0) - m(0, 1)) / s, x = (m(0, 2) + m(2, 0)) / s, y = (m(1, 2) + m(2, 1)) / s, z = 0.25 * s;
  }
  double length = std::sqrt(x * x + y * y + z * z + w * w);
  // Otherwise R keeps its default, the identity rotation.
  if (length > 0.0 && std::isfinite(length)) out.R = {x / length, y / length, z / length, w / length};
  return out;
}

std::array<double, 3> AnglesFromQuaternion(const std::array<double, 4>& q) {
  const TTransform r = FromTrs({0, 0, 0}, q, {1, 1, 1});
  // Rounding can push the value just past 1, where asin would return NaN.
  const double sinY = std::clamp(-At(r, 2, 0), -1.0, 1.0);
  const double y = std::asin(sinY);
  // Here cos y is nearly 0, and the atan2 arguments used below, all multiples of it, would be
  // mostly rounding noise.
  if (std::fabs(sinY) > 0.9999999) {
    // Gimbal lock: x and z turn about the same axis; all of it goes to z.
    return {0.0, y, std::atan2(-At(r, 0, 1), At(r, 1, 1))};
  }
  return {std::atan2(At(r, 2, 1), At(r, 2, 2)), y, std::atan2(At(r, 1, 0), At(r, 0, 0))};
}

// As rotations, b acts first and then a, so swapping them generally changes the result. The
// product is not normalised again.
std::array<double, 4> MultiplyQuaternions(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

}  // namespace gltf

}  // namespace ketrel2
