// Vectors and the free vector routines: differences, cross products,
// normalisation, triangle normals, the point transform by a column-major
// matrix, and degrees to radians. Every routine reads all of its inputs
// before it writes its output, so an output may be one of the inputs.
// Arithmetic inside one formula is carried in long double and rounded to
// float when stored.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace ketrel2 {

struct TVector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  bool operator==(const TVector3&) const = default;
};

// Sixteen floats in OpenGL's column-major order: element k lies in column
// k div 4 and row k mod 4; 12, 13, 14 hold the translation.
using TMatrix44 = std::array<float, 16>;

void SubtractVectors(const TVector3& a, const TVector3& b, TVector3& r);
void CrossProduct(const TVector3& a, const TVector3& b, TVector3& r);
// r := v / |v| when |v| > 0; otherwise r is not written.
void NormaliseVector(const TVector3& v, TVector3& r);
// n := NormaliseVector(CrossProduct(p1 - p2, p1 - p3)); not written when the
// cross product has length 0.
void TriangleNormal(const TVector3& p1, const TVector3& p2, const TVector3& p3, TVector3& n);
// r := m applied to (p, 1), keeping x, y, z (no division by w).
void TransformPoint(const TVector3& p, const TMatrix44& m, TVector3& r);
long double DegreesToRadians(long double degrees);
// DegreesToRadians of a float, rounded to float: the same float, mostly
// computed in double (for the loaders that convert millions of angles).
inline float DegreesToRadiansAsFloat(float degrees);
// The same by the long double, for the products DegreesToRadiansAsFloat
// leaves to it.
float DegreesToRadiansAsFloatByLongDouble(float degrees);

float DegreesToRadiansAsFloat(float degrees) {
  // The double product lies within two units of its last place of the long
  // double one (the constant rounded to double, then the product rounded).
  // Unless it lies that close to a midpoint between two floats, both round
  // to the same float. Near a midpoint, for products that would be
  // subnormal floats and for those that are not finite, the long double
  // decides.
  const double product = static_cast<double>(degrees) * 0.017453292519943295769;
  const uint64_t bits = std::bit_cast<uint64_t>(product);
  const uint64_t exponent = (bits >> 52) & 0x7FF;
  const bool normalFloat = exponent >= 1023 - 125 && exponent < 0x7FF;
  if ((normalFloat || product == 0.0) && (bits & 0x1FFFFFFFu) - (0x10000000u - 4) > 8) return static_cast<float>(product);
  return DegreesToRadiansAsFloatByLongDouble(degrees);
}

}  // namespace ketrel2
