// The viewer's camera: it orbits a centre at a distance, looking at it from a
// direction given by two angles around the up axis (z, as the library's
// models and the demo's camera have it).
//
// Framing a box puts the centre in the middle of the box and the camera at
// a three-quarter view from above (in front of the model, to its right, 30
// degrees up), far enough for the whole box to show. The near plane follows
// the box: it lies just in front of the box, and closer only when the camera
// comes near or into it, so a scene in millimetres and a model one unit wide
// both show with good depth precision. There is no far plane (the projection
// is the limit of a perspective with the far plane at infinity), which the
// shadow volumes need; Far() is where the box ends behind the centre.
//
// GL-free: the matrices come out as column-major TMatrix44.
#pragma once

#include "ketrel2/math/glmath.h"

namespace ketrel2 {

class TOrbitCamera {
 public:
  // Vertical field of view in degrees.
  static constexpr double kFieldOfView = 45.0;
  // Starting direction: degrees around the up axis from the model's front
  // (-y) towards +x, and degrees above the horizontal.
  static constexpr double kStartYaw = 35.0;
  static constexpr double kStartPitch = 30.0;

  // Frames the box (Frame) of a model whose bounds are low..high.
  void SetBox(const TVector3& low, const TVector3& high);
  // Back to the framing of the box: centre, distance and angles (those of
  // the home view).
  void Frame();
  // The view Frame and F go back to: the direction (degrees, as Yaw and
  // Pitch; the elevation from -90 to 90, the poles included) and the
  // distance, in units of the box's diagonal (0: far enough for the whole
  // box to show). Frames the box from there.
  void SetHomeView(double yaw, double pitch, double distanceInDiagonals = 0);
  double HomeYaw() const { return homeYaw_; }
  double HomePitch() const { return homePitch_; }
  // Frames the box from the direction given (the home distance), leaving
  // the home view as it is.
  void FrameFrom(double yaw, double pitch);

  // Where the camera stands, to be carried over to another model (a file
  // reloaded): centre, distance and direction.
  struct TPlacement {
    TVector3 Centre{};
    double Distance = 0, Yaw = 0, Pitch = 0;
  };
  TPlacement Placement() const { return TPlacement{centre_, distance_, yaw_, pitch_}; }
  void Place(const TPlacement& placement);

  // Puts the camera at `eye` looking at `centre` (the new orbit centre);
  // the box, and so the near plane, stay.
  void LookAt(const TVector3& eye, const TVector3& centre);

  // Mouse gestures, in pixels of a viewport `viewportHeight` pixels high.
  // Orbit: right turns the model to the right, up tilts it towards the
  // viewer (the camera goes higher); the elevation stops short of the poles.
  void Orbit(double dx, double dy);
  // Pan: the centre moves so that the point under the cursor follows it.
  void Pan(double dx, double dy, int viewportHeight);
  // Zoom: steps > 0 come closer (each step 1/1.2 of the distance).
  void Zoom(double steps);

  TVector3 Centre() const { return centre_; }
  double Distance() const { return distance_; }
  double Yaw() const { return yaw_; }
  double Pitch() const { return pitch_; }
  TVector3 Eye() const;
  // The box's half diagonal (at least a small positive value).
  double Radius() const { return radius_; }
  double Near() const;
  double Far() const;

  // The model-view matrix: model coordinates to eye coordinates.
  TMatrix44 ViewMatrix() const;
  // The perspective projection with the near plane Near() and no far plane,
  // for a viewport of that size. Points at infinity (w = 0) come out at
  // depth just inside 1, so they are not clipped.
  TMatrix44 ProjectionMatrix(int width, int height) const;

 private:
  TVector3 low_{}, high_{};
  TVector3 boxCentre_{};
  TVector3 centre_{};
  double radius_ = 1.0;
  double distance_ = 3.0;
  double yaw_ = kStartYaw;
  double pitch_ = kStartPitch;
  double homeYaw_ = kStartYaw;
  double homePitch_ = kStartPitch;
  double homeDiagonals_ = 0;
};

}  // namespace ketrel2
