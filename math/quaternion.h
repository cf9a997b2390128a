// Unit quaternions for bone rotations: one built from three angles about
// axes in a chosen order, the product of two, the interpolation between two
// along the shorter arc, and the rotation part of a clsMatrix set from one.
// Everything is computed in double; only the matrix elements are stored as
// float.
#pragma once

#include <array>

#include "ketrel2/math/glMatrix.h"

namespace ketrel2 {

// w + xi + yj + zk; a rotation when its length is 1.
struct TQuaternion {
  double W = 1.0;
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
};

// Axis numbers: 0 = x, 1 = y, 2 = z.
using TAxisOrder = std::array<int, 3>;

// The order in which clsMatrix::SetRotationFromAngles composes its angles:
// R = Rz * Ry * Rx, the rotation about x applied to a point first.
inline constexpr TAxisOrder kAnglesOrder = {2, 1, 0};

// The rotation by `angle` radians about one axis.
TQuaternion AxisRotation(int axis, double angle);

// a * b: the rotation b, then the rotation a.
TQuaternion Multiply(const TQuaternion& a, const TQuaternion& b);

// Three rotations about the axes of `order`, outermost first:
// R(order[0]) * R(order[1]) * R(order[2]), so that the rotation about
// order[2] is applied to a point first. angles.x, .y and .z are the angles
// about x, y and z, whatever the order.
TQuaternion AnglesRotation(const TVector3& angles, const TAxisOrder& order);

// Angles about x, y and z (radians) whose AnglesRotation in kAnglesOrder
// (Rz * Ry * Rx) is the rotation q: the y angle within -pi/2 to pi/2, the
// others within -pi to pi; where the y angle is +-pi/2 (the x and z
// rotations then turn about one axis) the z angle is 0. q need not have
// length 1.
TVector3 AnglesOf(const TQuaternion& q);

// The rotation a fraction u of the way from a to b (u = 0 gives a, u = 1
// gives b or -b) along the shorter of the two arcs; the result has length 1.
TQuaternion Slerp(const TQuaternion& a, const TQuaternion& b, double u);

// The rotation part (elements 0 to 2, 4 to 6, 8 to 10) of `matrix` from the
// rotation q; elements 3, 7, 11 to 15 keep their values. q need not have
// length 1: it is normalised first (a zero q gives the identity).
void SetRotationFromQuaternion(clsMatrix& matrix, const TQuaternion& q);

}  // namespace ketrel2
