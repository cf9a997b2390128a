// TriangleNormalFast must give TriangleNormal's floats bit for bit. It is
// checked against a plain copy of the long-double formulas over many random
// triangles of every kind (ordinary, tiny, huge, on grids, without area,
// with infinities and NaNs), and on a triangle built so that a cross-product
// component lies next to the midpoint between two floats, where double
// arithmetic alone would round the other way.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "math/glmath.h"

namespace {

using Ext = long double;

// The formulas of the long-double route, written out once more.
void ReferenceNormal(const TVector3& p1, const TVector3& p2, const TVector3& p3, TVector3& n) {
  const float ax = static_cast<float>(Ext(p1.x) - p2.x), ay = static_cast<float>(Ext(p1.y) - p2.y),
              az = static_cast<float>(Ext(p1.z) - p2.z);
  const float bx = static_cast<float>(Ext(p1.x) - p3.x), by = static_cast<float>(Ext(p1.y) - p3.y),
              bz = static_cast<float>(Ext(p1.z) - p3.z);
  const float cx = static_cast<float>(Ext(ay) * bz - Ext(by) * az);
  const float cy = static_cast<float>(Ext(az) * bx - Ext(bz) * ax);
  const float cz = static_cast<float>(Ext(ax) * by - Ext(bx) * ay);
  const Ext sum = Ext(cx) * cx + Ext(cy) * cy + Ext(cz) * cz;
  const float length = static_cast<float>(std::sqrt(sum));
  if (length > 0.0f)
    n = TVector3{static_cast<float>(Ext(cx) / length), static_cast<float>(Ext(cy) / length),
                 static_cast<float>(Ext(cz) / length)};
}

// The same steps in double only: what TriangleNormalFast would give without
// its checks.
void DoubleOnlyNormal(const TVector3& p1, const TVector3& p2, const TVector3& p3, TVector3& n) {
  const float ax = p1.x - p2.x, ay = p1.y - p2.y, az = p1.z - p2.z;
  const float bx = p1.x - p3.x, by = p1.y - p3.y, bz = p1.z - p3.z;
  const float cx = static_cast<float>(double(ay) * bz - double(by) * az);
  const float cy = static_cast<float>(double(az) * bx - double(bz) * ax);
  const float cz = static_cast<float>(double(ax) * by - double(bx) * ay);
  const float length = static_cast<float>(std::sqrt(double(cx) * cx + double(cy) * cy + double(cz) * cz));
  if (length > 0.0f) n = TVector3{cx / length, cy / length, cz / length};
}

std::array<uint32_t, 3> Bits(const TVector3& v) {
  return {std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y), std::bit_cast<uint32_t>(v.z)};
}

// Both routines start from the same output, which a triangle without area
// must leave as it is.
void ExpectSame(const TVector3& p1, const TVector3& p2, const TVector3& p3, const TVector3& start) {
  TVector3 expected = start, fast = start, plain = start;
  ReferenceNormal(p1, p2, p3, expected);
  TriangleNormalFast(p1, p2, p3, fast);
  TriangleNormal(p1, p2, p3, plain);
  ASSERT_EQ(Bits(plain), Bits(expected)) << "TriangleNormal no longer matches its formulas";
  ASSERT_EQ(Bits(fast), Bits(expected)) << "p1 (" << p1.x << ", " << p1.y << ", " << p1.z << ") p2 (" << p2.x
                                        << ", " << p2.y << ", " << p2.z << ") p3 (" << p3.x << ", " << p3.y << ", "
                                        << p3.z << ")";
}

class TRandomFloats {
 public:
  explicit TRandomFloats(uint32_t seed) : engine_(seed) {}

  // A float of one of several kinds, so that the triangles cover the whole
  // range and the special values.
  float Next() {
    switch (Pick(10)) {
      case 0: return Uniform(-1.0f, 1.0f);
      case 1: return Uniform(-1000.0f, 1000.0f);
      case 2: return static_cast<float>(static_cast<int>(Pick(512)) - 256);  // a grid
      case 3: return static_cast<float>(static_cast<int>(Pick(64)) - 32) / 64.0f;
      case 4: {  // any finite float, of any exponent
        uint32_t bits = static_cast<uint32_t>(engine_());
        float f = std::bit_cast<float>(bits);
        return std::isfinite(f) ? f : 1.0f;
      }
      case 5: return std::ldexp(Uniform(-1.0f, 1.0f), static_cast<int>(Pick(60)) - 30);
      case 6: return std::ldexp(Uniform(-1.0f, 1.0f), static_cast<int>(Pick(100)) + 28);  // near overflow
      case 7: return std::ldexp(Uniform(-1.0f, 1.0f), -static_cast<int>(Pick(40)) - 110);  // near underflow
      case 8: {
        const float special[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::min(), 1.0f, -1.0f};
        return special[Pick(10)];
      }
      default: return 1.0f + static_cast<float>(Pick(16)) * 0x1p-23f;  // next to 1
    }
  }

  TVector3 Point() { return TVector3{Next(), Next(), Next()}; }
  uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(engine_() % n); }

 private:
  float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(engine_); }
  std::mt19937 engine_;
};

TEST(TriangleNormalFast, MatchesTheLongDoubleFormulasOnRandomTriangles) {
  TRandomFloats random(20261222);
  for (int i = 0; i < 400000; ++i) {
    const TVector3 p1 = random.Point();
    TVector3 p2 = random.Point();
    TVector3 p3 = random.Point();
    // Degenerate shapes: repeated corners, and a corner on the line through
    // the other two.
    switch (random.Pick(6)) {
      case 0: p2 = p1; break;
      case 1: p3 = p2; break;
      case 2: p3 = TVector3{2 * p2.x - p1.x, 2 * p2.y - p1.y, 2 * p2.z - p1.z}; break;
      default: break;
    }
    ExpectSame(p1, p2, p3, TVector3{0.25f, -0.5f, 0.75f});
    if (HasFatalFailure()) return;
  }
}

TEST(TriangleNormalFast, MatchesOnNearbyPointsOfOrdinaryMeshes) {
  // Small triangles far from the origin: the differences cancel most bits.
  std::mt19937 engine(7);
  std::uniform_real_distribution<float> place(-5000.0f, 5000.0f), step(-0.01f, 0.01f);
  for (int i = 0; i < 200000; ++i) {
    const TVector3 p1{place(engine), place(engine), place(engine)};
    const TVector3 p2{p1.x + step(engine), p1.y + step(engine), p1.z + step(engine)};
    const TVector3 p3{p1.x + step(engine), p1.y + step(engine), p1.z + step(engine)};
    ExpectSame(p1, p2, p3, TVector3{});
    if (HasFatalFailure()) return;
  }
}

TEST(TriangleNormalFast, MatchesWhereDoubleArithmeticAloneRoundsTheOtherWay) {
  // p1 - p2 = (1, 3, 2^-30), p1 - p3 = (0, 2^-30, 1 + 2^-23): the first
  // cross-product component is 3 (1 + 2^-23) - 2^-60, just below the midpoint
  // between two floats. Rounded to double it lands on the midpoint and then
  // goes up to the even float; rounded to long double it stays below and
  // goes down.
  const TVector3 p1{0.0f, 0.0f, 0.0f};
  const TVector3 p2{-1.0f, -3.0f, -0x1p-30f};
  const TVector3 p3{0.0f, -0x1p-30f, -(1.0f + 0x1p-23f)};
  TVector3 expected{}, doubleOnly{};
  ReferenceNormal(p1, p2, p3, expected);
  DoubleOnlyNormal(p1, p2, p3, doubleOnly);
  ASSERT_NE(Bits(doubleOnly), Bits(expected)) << "the case no longer separates double from long double";
  ExpectSame(p1, p2, p3, TVector3{});
}

TEST(TriangleNormalFast, LeavesTheOutputAloneForATriangleWithoutArea) {
  const TVector3 start{0.5f, 0.25f, -1.0f};
  TVector3 n = start;
  TriangleNormalFast(TVector3{1, 2, 3}, TVector3{1, 2, 3}, TVector3{4, 5, 6}, n);
  EXPECT_EQ(Bits(n), Bits(start));
  TriangleNormalFast(TVector3{0, 0, 0}, TVector3{1, 1, 1}, TVector3{2, 2, 2}, n);
  EXPECT_EQ(Bits(n), Bits(start));
  TriangleNormalFast(TVector3{0, 0, 0}, TVector3{1, 0, 0}, TVector3{0, 1, 0}, n);
  EXPECT_EQ(Bits(n), Bits((TVector3{0, 0, 1})));
}

}  // namespace
