// The orbit camera's arithmetic (see the header for its behaviour). Angles
// are held in degrees, the matrices computed in double and stored as floats.
#include "apps/viewer/camera.h"

#include <algorithm>  // std::clamp, std::max
#include <cmath>      // std::sin, std::cos, std::tan, std::asin, std::atan2, std::sqrt, std::pow

namespace ketrel2 {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerPixel = 0.4;
constexpr double kPitchLimit = 89.0;  // for orbiting; views may stand at the poles
// The depth of points at infinity: 1 - kInfinityMargin instead of exactly 1,
// so that rounding never pushes the far end of a shadow volume past the
// clip volume.
constexpr double kInfinityMargin = 1.0 / (1 << 22);

double Radians(double degrees) { return degrees * kPi / 180.0; }

struct TDVec {
  double x, y, z;
};
TDVec Sub(TDVec a, TDVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TDVec Cross(TDVec a, TDVec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(TDVec a, TDVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TDVec D(const TVector3& v) { return {v.x, v.y, v.z}; }

// The unit vector from the centre towards the eye.
TDVec ViewDirection(double yaw, double pitch) {
  const double y = Radians(yaw), p = Radians(pitch);
  return {std::sin(y) * std::cos(p), -std::cos(y) * std::cos(p), std::sin(p)};
}

// Camera axes: right, up, backwards (from the centre towards the eye).
// Right is horizontal and follows the yaw alone, so the poles (a view from
// straight above or below) have axes too.
void Axes(double yaw, double pitch, TDVec& right, TDVec& up, TDVec& back) {
  back = ViewDirection(yaw, pitch);
  right = TDVec{std::cos(Radians(yaw)), std::sin(Radians(yaw)), 0};
  up = Cross(back, right);
}

}  // namespace

void TOrbitCamera::SetBox(const TVector3& low, const TVector3& high) {
  low_ = low;
  high_ = high;
  const double cx = (double(low.x) + high.x) / 2, cy = (double(low.y) + high.y) / 2,
               cz = (double(low.z) + high.z) / 2;
  boxCentre_ = TVector3{static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz)};
  const TDVec half = {(double(high.x) - low.x) / 2, (double(high.y) - low.y) / 2, (double(high.z) - low.z) / 2};
  double radius = std::sqrt(Dot(half, half));
  // An empty model or a single point still gets a camera some way off.
  if (!std::isfinite(radius) || radius <= 0) radius = std::max({std::abs(cx), std::abs(cy), std::abs(cz), 1.0}) * 1e-3;
  if (!std::isfinite(radius) || radius <= 0) radius = 1.0;
  radius_ = radius;
  Frame();
}

void TOrbitCamera::SetHomeView(double yaw, double pitch, double distanceInDiagonals) {
  homeYaw_ = std::fmod(yaw, 360.0);
  homePitch_ = std::clamp(pitch, -90.0, 90.0);
  homeDiagonals_ = std::isfinite(distanceInDiagonals) && distanceInDiagonals > 0 ? distanceInDiagonals : 0;
  Frame();
}

void TOrbitCamera::FrameFrom(double yaw, double pitch) {
  const double keepYaw = homeYaw_, keepPitch = homePitch_;
  homeYaw_ = yaw;
  homePitch_ = std::clamp(pitch, -90.0, 90.0);
  Frame();
  homeYaw_ = keepYaw;
  homePitch_ = keepPitch;
}

void TOrbitCamera::Place(const TPlacement& placement) {
  if (!(placement.Distance > 0) || !std::isfinite(placement.Distance)) return;
  centre_ = placement.Centre;
  distance_ = placement.Distance;
  yaw_ = placement.Yaw;
  pitch_ = std::clamp(placement.Pitch, -90.0, 90.0);
}

void TOrbitCamera::Frame() {
  centre_ = boxCentre_;
  yaw_ = homeYaw_;
  pitch_ = homePitch_;
  if (homeDiagonals_ > 0) {
    distance_ = homeDiagonals_ * 2 * radius_;
    return;
  }
  // The box's sphere fills the vertical field of view (the horizontal one
  // when the viewport is taller than wide, see ProjectionMatrix), with a
  // margin of a tenth.
  distance_ = 1.1 * radius_ / std::sin(Radians(kFieldOfView / 2));
}

void TOrbitCamera::LookAt(const TVector3& eye, const TVector3& centre) {
  const TDVec back = Sub(D(eye), D(centre));
  const double distance = std::sqrt(Dot(back, back));
  if (!(distance > 0)) return;
  centre_ = centre;
  distance_ = distance;
  pitch_ = std::clamp(std::asin(back.z / distance) * 180.0 / kPi, -kPitchLimit, kPitchLimit);
  yaw_ = std::atan2(back.x, -back.y) * 180.0 / kPi;
}

void TOrbitCamera::Orbit(double dx, double dy) {
  yaw_ -= dx * kDegreesPerPixel;
  yaw_ = std::fmod(yaw_, 360.0);
  pitch_ = std::clamp(pitch_ + dy * kDegreesPerPixel, -kPitchLimit, kPitchLimit);
}

void TOrbitCamera::Pan(double dx, double dy, int viewportHeight) {
  TDVec right, up, back;
  Axes(yaw_, pitch_, right, up, back);
  const double perPixel = 2 * distance_ * std::tan(Radians(kFieldOfView / 2)) / std::max(viewportHeight, 1);
  const double sx = -dx * perPixel, sy = dy * perPixel;
  centre_ = TVector3{static_cast<float>(centre_.x + right.x * sx + up.x * sy),
                     static_cast<float>(centre_.y + right.y * sx + up.y * sy),
                     static_cast<float>(centre_.z + right.z * sx + up.z * sy)};
}

void TOrbitCamera::Zoom(double steps) {
  distance_ = std::clamp(distance_ / std::pow(1.2, steps), radius_ * 1e-3, radius_ * 1e4);
}

TVector3 TOrbitCamera::Eye() const {
  const TDVec back = ViewDirection(yaw_, pitch_);
  return TVector3{static_cast<float>(centre_.x + back.x * distance_),
                  static_cast<float>(centre_.y + back.y * distance_),
                  static_cast<float>(centre_.z + back.z * distance_)};
}

double TOrbitCamera::Near() const {
  const TDVec toBox = Sub(D(boxCentre_), D(Eye()));
  const double boxDistance = std::sqrt(Dot(toBox, toBox));
  return std::max((boxDistance - radius_) * 0.9, radius_ * 1e-3);
}

double TOrbitCamera::Far() const {
  const TDVec toBox = Sub(D(boxCentre_), D(Eye()));
  return std::sqrt(Dot(toBox, toBox)) + radius_;
}

TMatrix44 TOrbitCamera::ViewMatrix() const {
  TDVec right, up, back;
  Axes(yaw_, pitch_, right, up, back);
  const TDVec eye = D(Eye());
  // Rows: right, up, back; the eye moves to the origin.
  TMatrix44 m{};
  m[0] = static_cast<float>(right.x);
  m[4] = static_cast<float>(right.y);
  m[8] = static_cast<float>(right.z);
  m[1] = static_cast<float>(up.x);
  m[5] = static_cast<float>(up.y);
  m[9] = static_cast<float>(up.z);
  m[2] = static_cast<float>(back.x);
  m[6] = static_cast<float>(back.y);
  m[10] = static_cast<float>(back.z);
  m[12] = static_cast<float>(-Dot(right, eye));
  m[13] = static_cast<float>(-Dot(up, eye));
  m[14] = static_cast<float>(-Dot(back, eye));
  m[15] = 1.0f;
  return m;
}

TMatrix44 TOrbitCamera::ProjectionMatrix(int width, int height) const {
  const double aspect = static_cast<double>(std::max(width, 1)) / std::max(height, 1);
  // Taller than wide: the horizontal field keeps the 45 degrees instead.
  double f = 1.0 / std::tan(Radians(kFieldOfView / 2));
  if (aspect < 1.0) f *= aspect;
  const double n = Near();
  TMatrix44 m{};
  m[0] = static_cast<float>(f / aspect);
  m[5] = static_cast<float>(f);
  m[10] = static_cast<float>(kInfinityMargin - 1.0);
  m[11] = -1.0f;
  m[14] = static_cast<float>((kInfinityMargin - 2.0) * n);
  return m;
}

}  // namespace ketrel2
