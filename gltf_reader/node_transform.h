// 4x4 transforms in double, column-major as glTF stores them: a node's
// local matrix from its matrix or its translation, rotation and scale, the
// product along the node tree, and what points and normals go through.
#pragma once

#include <array>

namespace ketrel2 {

namespace gltf {

struct TTransform {
  std::array<double, 16> M{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  // this x other: `other` applied to a point first.
  TTransform operator*(const TTransform& other) const;
  std::array<double, 3> Point(const std::array<double, 3>& p) const;
  // The direction of a normal under this transform (the inverse transpose
  // of the 3x3 part), not normalised.
  std::array<double, 3> Normal(const std::array<double, 3>& n) const;
  double Determinant3() const;
  // The inverse (the identity for a singular matrix).
  TTransform Inverse() const;
};

// Translation, rotation (x, y, z, w; normalised here) and scale.
TTransform FromTrs(const std::array<double, 3>& t, const std::array<double, 4>& q, const std::array<double, 3>& s);

// A transform split into translation, unit rotation and scale (the scale's
// sign folded into x when the determinant is negative).
struct TTrs {
  std::array<double, 3> T{};
  std::array<double, 4> R{0, 0, 0, 1};
  std::array<double, 3> S{1, 1, 1};
};
TTrs Decompose(const TTransform& transform);

// The angles (x, y, z) of the rotation q (x, y, z, w) as the library's bones
// hold rotations: R = Rz * Ry * Rx.
std::array<double, 3> AnglesFromQuaternion(const std::array<double, 4>& q);

// The product a x b of two rotations given as (x, y, z, w).
std::array<double, 4> MultiplyQuaternions(const std::array<double, 4>& a, const std::array<double, 4>& b);

}  // namespace gltf

}  // namespace ketrel2
