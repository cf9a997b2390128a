// Vectors, the bone matrix and the point transform.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

#include "ketrel2/math/glMatrix.h"
#include "ketrel2/math/glmath.h"

using namespace ketrel2;

namespace {

// A column-major multiply of (x, y, z, 1) as OpenGL does it, in double.
TVector3 GlStyleTransform(const TMatrix44& m, const TVector3& p) {
  double in[4] = {p.x, p.y, p.z, 1.0};
  double out[4] = {};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) out[row] += double(m[4 * col + row]) * in[col];
  return {float(out[0]), float(out[1]), float(out[2])};
}

// R = Rz(a2) * Ry(a1) * Rx(a0) built from plain rotation matrices, in double.
void ReferenceRotation(double a0, double a1, double a2, double r[3][3]) {
  double rx[3][3] = {{1, 0, 0}, {0, std::cos(a0), -std::sin(a0)}, {0, std::sin(a0), std::cos(a0)}};
  double ry[3][3] = {{std::cos(a1), 0, std::sin(a1)}, {0, 1, 0}, {-std::sin(a1), 0, std::cos(a1)}};
  double rz[3][3] = {{std::cos(a2), -std::sin(a2), 0}, {std::sin(a2), std::cos(a2), 0}, {0, 0, 1}};
  double yx[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) yx[i][j] += ry[i][k] * rx[k][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      r[i][j] = 0;
      for (int k = 0; k < 3; ++k) r[i][j] += rz[i][k] * yx[k][j];
    }
}

TMatrix44 Sample() {
  TMatrix44 m;
  for (int k = 0; k < 16; ++k) m[k] = 0.25f * float(k) - 1.5f;  // not affine: the bottom row is not 0 0 0 1
  return m;
}

void ExpectNear(const TVector3& a, const TVector3& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace

TEST(Matrix, IdentityReadWriteAndTranslationPart) {
  clsMatrix m;  // a new matrix is the identity
  float e[16];
  m.ReadElements(e);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(e[k], (k % 5 == 0) ? 1.0f : 0.0f) << k;

  TMatrix44 values = Sample();
  m.WriteElements(values.data());
  EXPECT_EQ(m.Elements, values);
  m.SetTranslationPart(7, 8, 9);
  values[12] = 7, values[13] = 8, values[14] = 9;
  EXPECT_EQ(m.Elements, values);  // nothing else changes
  m.SetIdentity();
  m.ReadElements(e);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(e[k], (k % 5 == 0) ? 1.0f : 0.0f) << k;
}

TEST(Matrix, RotationFromAnglesTurnsAboutXThenYThenZ) {
  const float angles[][3] = {{0.3f, -0.7f, 1.1f}, {2.0f, 0.5f, -2.5f}, {-1.0f, 1.4f, 0.2f}};
  for (const auto& a : angles) {
    clsMatrix m;
    m.WriteElements(Sample().data());
    m.SetRotationFromAngles(a[0], a[1], a[2]);
    double r[3][3];
    ReferenceRotation(a[0], a[1], a[2], r);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) EXPECT_NEAR(m.Elements[4 * col + row], r[row][col], 1e-6) << row << col;
    // Elements 3, 7, 11 and 12 to 15 keep their values.
    for (int k : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(m.Elements[k], Sample()[k]) << k;
  }
}

TEST(Matrix, RotationOfZeroAnglesHasPositiveZeroAtElementTwo) {
  clsMatrix m;
  m.WriteElements(Sample().data());
  m.SetRotationFromAngles(0, 0, 0);
  for (int k : {0, 5, 10}) EXPECT_EQ(m.Elements[k], 1.0f);
  for (int k : {1, 2, 4, 6, 8, 9}) EXPECT_EQ(m.Elements[k], 0.0f) << k;
  EXPECT_FALSE(std::signbit(m.Elements[2]));  // -sin 0 would be -0.0
  for (int k : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(m.Elements[k], Sample()[k]) << k;

  m.SetRotationFromAngles(0, std::numbers::pi_v<float> / 2, 0);
  EXPECT_EQ(m.Elements[2], -1.0f);
  EXPECT_NE(m.Elements[0], 0.0f);  // the rounded cosine of pi/2 is not 0
  EXPECT_NEAR(m.Elements[0], 0.0f, 1e-7f);
  EXPECT_NEAR(m.Elements[1], 0.0f, 1e-7f);
}

TEST(Matrix, ComposeAppliesTheOtherFirstAndLeavesAnAffineBottomRow) {
  clsMatrix s, o;
  s.WriteElements(Sample().data());
  s.SetRotationFromAngles(0.4f, -0.2f, 0.9f);
  s.SetTranslationPart(1, -2, 3);
  o.SetRotationFromAngles(-1.2f, 0.6f, 0.1f);
  o.SetTranslationPart(-4, 0.5f, 2);
  o.Elements[3] = 5, o.Elements[7] = -6, o.Elements[11] = 7, o.Elements[15] = 3;  // not read

  clsMatrix composed;
  composed.WriteElements(s.Elements.data());
  composed.ComposeWith(o);
  EXPECT_EQ(composed.Elements[3], 0.0f);
  EXPECT_EQ(composed.Elements[7], 0.0f);
  EXPECT_EQ(composed.Elements[11], 0.0f);
  EXPECT_EQ(composed.Elements[15], 1.0f);

  // A point through the product equals the point through O, then S (taking
  // both as affine).
  clsMatrix sAffine, oAffine;
  sAffine.WriteElements(s.Elements.data());
  oAffine.WriteElements(o.Elements.data());
  for (clsMatrix* m : {&sAffine, &oAffine}) {
    m->Elements[3] = m->Elements[7] = m->Elements[11] = 0;
    m->Elements[15] = 1;
  }
  for (TVector3 p : {TVector3{1, 2, 3}, TVector3{-0.5f, 4, 0}}) {
    TVector3 viaProduct, viaO, viaBoth;
    TransformPoint(p, composed.Elements, viaProduct);
    TransformPoint(p, oAffine.Elements, viaO);
    TransformPoint(viaO, sAffine.Elements, viaBoth);
    ExpectNear(viaProduct, viaBoth, 1e-5f);
  }

  // Composing with itself uses the old values throughout.
  clsMatrix self;
  self.WriteElements(s.Elements.data());
  clsMatrix copy;
  copy.WriteElements(s.Elements.data());
  clsMatrix expected;
  expected.WriteElements(s.Elements.data());
  expected.ComposeWith(copy);
  self.ComposeWith(self);
  EXPECT_EQ(self.Elements, expected.Elements);
}

TEST(Matrix, RotationAndTranslationOnVectors) {
  clsMatrix m;
  m.SetRotationFromAngles(0.7f, -1.1f, 2.3f);
  m.SetTranslationPart(10, -20, 30);
  const TVector3 v{1.5f, -2.0f, 0.25f};

  TVector3 turned = v;
  m.ApplyRotation(turned);
  const TMatrix44& e = m.Elements;
  ExpectNear(turned,
             {e[0] * v.x + e[4] * v.y + e[8] * v.z, e[1] * v.x + e[5] * v.y + e[9] * v.z,
              e[2] * v.x + e[6] * v.y + e[10] * v.z},
             1e-6f);
  m.ApplyInverseRotation(turned);  // the transpose undoes an orthonormal rotation
  ExpectNear(turned, v, 1e-6f);

  TVector3 moved = v;
  m.ApplyTranslation(moved);
  EXPECT_EQ(moved, (TVector3{11.5f, -22.0f, 30.25f}));
  m.RemoveTranslation(moved);
  EXPECT_EQ(moved, v);
}

TEST(VectorRoutines, DifferenceCrossProductAndAliasing) {
  TVector3 r;
  SubtractVectors({5, 3, 1}, {1, 1, 1}, r);
  EXPECT_EQ(r, (TVector3{4, 2, 0}));
  CrossProduct({1, 0, 0}, {0, 1, 0}, r);
  EXPECT_EQ(r, (TVector3{0, 0, 1}));
  CrossProduct({2, 3, 4}, {5, 6, 7}, r);
  EXPECT_EQ(r, (TVector3{3 * 7 - 6 * 4, 4 * 5 - 7 * 2, 2 * 6 - 5 * 3}));

  // The output may be one of the inputs.
  TVector3 a{2, 3, 4};
  CrossProduct(a, {5, 6, 7}, a);
  EXPECT_EQ(a, (TVector3{-3, 6, -3}));
  TVector3 b{5, 6, 7};
  CrossProduct({2, 3, 4}, b, b);
  EXPECT_EQ(b, (TVector3{-3, 6, -3}));
  TVector3 c{1, 2, 3};
  SubtractVectors(c, {1, 1, 1}, c);
  EXPECT_EQ(c, (TVector3{0, 1, 2}));
  TVector3 d{3, 0, 4};
  NormaliseVector(d, d);
  EXPECT_EQ(d, (TVector3{0.6f, 0.0f, 0.8f}));
  TVector3 p{1, 2, 3};
  TMatrix44 m = Sample();
  TVector3 expected;
  TransformPoint(p, m, expected);
  TransformPoint(p, m, p);
  EXPECT_EQ(p, expected);
}

TEST(VectorRoutines, ZeroLengthLeavesTheOutputUnwritten) {
  TVector3 n{7, 8, 9};
  NormaliseVector({0, 0, 0}, n);
  EXPECT_EQ(n, (TVector3{7, 8, 9}));
  TriangleNormal({1, 1, 1}, {1, 1, 1}, {2, 3, 4}, n);  // two points equal
  EXPECT_EQ(n, (TVector3{7, 8, 9}));
  TriangleNormal({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, n);  // on one line
  EXPECT_EQ(n, (TVector3{7, 8, 9}));

  TriangleNormal({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, n);
  EXPECT_EQ(n, (TVector3{0, 0, 1}));
  // The cross product is carried wider than float: components of 1e-30
  // square to 1e-60, which a float sum would lose.
  NormaliseVector({1e-30f, 0, 0}, n);
  EXPECT_EQ(n, (TVector3{1, 0, 0}));
}

// The formulas of the vector routines with every step in long double,
// rounded to float where a routine stores: the routines may compute a step
// another way only where that gives the same float.
void LongDoubleTriangleNormal(const TVector3& p1, const TVector3& p2, const TVector3& p3, TVector3& n) {
  using Ext = long double;
  const float ax = float(Ext(p1.x) - p2.x), ay = float(Ext(p1.y) - p2.y), az = float(Ext(p1.z) - p2.z);
  const float bx = float(Ext(p1.x) - p3.x), by = float(Ext(p1.y) - p3.y), bz = float(Ext(p1.z) - p3.z);
  const float cx = float(Ext(ay) * bz - Ext(by) * az);
  const float cy = float(Ext(az) * bx - Ext(bz) * ax);
  const float cz = float(Ext(ax) * by - Ext(bx) * ay);
  const float length = float(std::sqrt(Ext(cx) * cx + Ext(cy) * cy + Ext(cz) * cz));
  if (length > 0.0f) n = TVector3{float(Ext(cx) / length), float(Ext(cy) / length), float(Ext(cz) / length)};
}

// Equal bits, or NaN on both sides (which NaN an operation on NaNs gives is
// not part of the routines' contract).
bool SameFloat(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

TEST(VectorRoutines, TriangleNormalGivesTheLongDoubleFloatsOnRandomTriangles) {
  std::mt19937 engine(20261222);
  auto next = [&engine]() -> float {
    switch (engine() % 6) {
      case 0: return std::uniform_real_distribution<float>(-1.0f, 1.0f)(engine);
      case 1: return static_cast<float>(static_cast<int>(engine() % 512) - 256);  // a grid
      case 2: {  // any finite float, of any exponent
        const float f = std::bit_cast<float>(static_cast<uint32_t>(engine()));
        return std::isfinite(f) ? f : 1.0f;
      }
      case 3: return std::ldexp(std::uniform_real_distribution<float>(-1.0f, 1.0f)(engine),
                                static_cast<int>(engine() % 200) - 100);
      case 4: {
        const float special[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, FLT_MAX, FLT_TRUE_MIN, 1.0f};
        return special[engine() % 8];
      }
      default: return 1.0f + static_cast<float>(engine() % 16) * 0x1p-23f;  // next to 1
    }
  };
  for (int i = 0; i < 200000; ++i) {
    const TVector3 p1{next(), next(), next()};
    TVector3 p2{next(), next(), next()};
    TVector3 p3{next(), next(), next()};
    if (i % 5 == 0) p2 = p1;                                               // no area
    if (i % 7 == 0) p3 = TVector3{2 * p2.x - p1.x, 2 * p2.y - p1.y, 2 * p2.z - p1.z};  // on one line
    if (i % 3 == 0) p2 = TVector3{p1.x + 0x1p-12f * p2.x, p1.y, p1.z - 0x1p-12f};     // close by
    TVector3 expected{0.25f, -0.5f, 0.75f}, got = expected;
    LongDoubleTriangleNormal(p1, p2, p3, expected);
    TriangleNormal(p1, p2, p3, got);
    ASSERT_TRUE(SameFloat(got.x, expected.x) && SameFloat(got.y, expected.y) && SameFloat(got.z, expected.z))
        << "triangle " << i << ": (" << p1.x << ", " << p1.y << ", " << p1.z << ") (" << p2.x << ", " << p2.y
        << ", " << p2.z << ") (" << p3.x << ", " << p3.y << ", " << p3.z << ")";
  }
}

TEST(VectorRoutines, TransformPointMatchesAGlStyleMultiply) {
  TMatrix44 identity{};
  identity[0] = identity[5] = identity[10] = identity[15] = 1;
  TVector3 r;
  TransformPoint({1.5f, -2, 3}, identity, r);
  EXPECT_EQ(r, (TVector3{1.5f, -2, 3}));

  TMatrix44 m = Sample();
  m[3] = m[7] = m[11] = 0;  // the GL multiply reads the bottom row; ours does not
  m[15] = 1;
  for (TVector3 p : {TVector3{1, 2, 3}, TVector3{-4.5f, 0.25f, 8}}) {
    TransformPoint(p, m, r);
    ExpectNear(r, GlStyleTransform(m, p), 1e-5f);
  }
  // With a bottom row that is not 0 0 0 1 there is still no division by w.
  TMatrix44 odd = Sample();
  TransformPoint({1, 2, 3}, odd, r);
  ExpectNear(r, GlStyleTransform(m, {1, 2, 3}), 1e-5f);
}

TEST(VectorRoutines, DegreesToRadiansInExtendedPrecision) {
  EXPECT_EQ(DegreesToRadians(180.0L), std::numbers::pi_v<long double>);
  EXPECT_EQ(DegreesToRadians(0.0L), 0.0L);
  EXPECT_NEAR(double(DegreesToRadians(-90.0L)), -std::numbers::pi / 2, 1e-15);
}
