// The viewer's shadow volumes: for a closed mesh and a point light, the
// volume that the mesh shadows, closed at infinity.
//
// Triangles that face the light are the near cap, in their own winding; the
// triangles that face away, pushed to infinity along the rays from the light
// (homogeneous points with w = 0), are the far cap; every silhouette edge
// (between a triangle that faces the light and one that does not) becomes a
// side running from the edge to infinity. All faces are wound
// counter-clockwise seen from outside the volume, so culling one side or the
// other picks the faces that lead into or out of it. Because the volume is
// closed and its far end lies at infinity, counting the faces behind the
// visible surface (the depth-fail count) gives the right answer from any
// camera position, the inside of a volume included, as long as the
// projection has no far plane.
//
// The geometry is built on the CPU as lists of triangles (three homogeneous
// corners each), rebuilt when the light or the positions change;
// DrawVolume sends them to GL.
//
// Where the camera and the near plane lie outside a volume, counting the
// faces in front of the visible surface (the depth-pass count) gives the
// same answer with the sides alone: a ray from the eye can only enter the
// volume through a side (the near cap is the caster's own lit surface, which
// hides what lies behind it, and the far cap lies at infinity). The sides
// are a small part of a finely divided mesh's volume, so such volumes are
// counted that way (NeedsDepthFail decides).
#pragma once

#include <cstdint>
#include <vector>

#include "ketrel2/math/glmath.h"
#include "ketrel2/render/gl.h"  // GLuint
#include "apps/viewer/closed_surface.h"

namespace ketrel2 {

class TAll3dsMesh;
class T3dsMesh;

struct TVector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
  bool operator==(const TVector4&) const = default;
};

// The volume of `surface` with its vertices at `positions` (one per welded
// vertex) for a point light at `light`, appended to `triangles` as three
// corners per triangle: first the caps, one triangle per triangle of the
// surface, then the sides. A triangle faces the light when the light lies
// strictly on the side its counter-clockwise normal points to; a light in a
// triangle's plane counts as behind it.
void BuildInfiniteVolume(const TClosedSurface& surface, const std::vector<TVector3>& positions,
                         const TVector3& light, std::vector<TVector4>& triangles);
// The same in two steps: which triangles face the light (one flag per
// triangle), then the caps or the sides alone for those flags.
void FacingLight(const TClosedSurface& surface, const std::vector<TVector3>& positions, const TVector3& light,
                 std::vector<bool>& lit);
void AppendCaps(const TClosedSurface& surface, const std::vector<TVector3>& positions, const TVector3& light,
                const std::vector<bool>& lit, std::vector<TVector4>& triangles);
void AppendSides(const TClosedSurface& surface, const std::vector<TVector3>& positions, const TVector3& light,
                 const std::vector<bool>& lit, std::vector<TVector4>& triangles);

// Whether a volume may contain part of the near plane's rectangle (and so
// must be counted depth-fail): a point lies in the volume when the caster
// stands between it and the light, so the volume reaches the rectangle
// exactly when the caster meets the pyramid that the light and the rectangle
// span. The caster is taken as the ball at `centre` of `radius`; the answer
// is false only when that ball lies wholly outside one of the pyramid's
// faces. `nearCorners`: the rectangle's corners, in order around it.
bool NeedsDepthFail(const TVector3& light, const TVector3& centre, double radius, const TVector3 nearCorners[4]);

// A mesh that casts a volume: the mesh, its closed surface, the welded
// positions and, of the last build, which triangles face the light and the
// sides. The caps are made only when asked for (AppendCaps): most volumes
// are counted from their sides alone, and the caps of a finely divided mesh
// are as large as the mesh.
class TShadowCaster {
 public:
  // `corners`: the mesh's corners as drawn now (DrawnCorners), from which
  // `surface` was found.
  TShadowCaster(const T3dsMesh* mesh, TClosedSurface surface, const std::vector<TVector3>& corners);

  const T3dsMesh* Mesh() const { return mesh_; }
  const TClosedSurface& Surface() const { return surface_; }

  // Brings the volume up to date with the corners as drawn now
  // (DrawnCorners) for a light at `light` (both in the model's
  // coordinates). The corners of a mesh without bone-bound vertices never
  // change, so its positions are kept from the search; its volume is
  // rebuilt only when the light moved. True when the volume was rebuilt.
  bool Build(const TVector3& light);
  // Rebuilds the volume from corner positions given by the caller (three per
  // drawn triangle, the order of DrawnCorners).
  void Build(const std::vector<TVector3>& corners, const TVector3& light);
  // The whole volume of the last build: its caps (CapCorners() corners, one
  // triangle per triangle of the surface), then its sides.
  std::vector<TVector4> Volume() const;
  void AppendCaps(std::vector<TVector4>& triangles) const;
  const std::vector<TVector4>& Sides() const { return sides_; }
  size_t CapCorners() const { return built_ ? surface_.Triangles.size() : 0; }
  // The bytes the caster holds in its lists (by capacity): the surface, the
  // positions, the facing flags, the sides and the scratch of a mesh that
  // moves.
  size_t Bytes() const;
  // A ball around the positions of the last build.
  TVector3 Centre() const { return centre_; }
  double Radius() const { return radius_; }

 private:
  void BuildFromPositions(const TVector3& light);

  const T3dsMesh* mesh_;
  TClosedSurface surface_;
  bool moves_;  // some vertex is bound to a bone: the corners follow the pose
  bool built_ = false;
  bool drawnPositions_ = true;  // positions_ are the drawn ones (not the caller's)
  TVector3 builtLight_{};
  std::vector<TVector3> corners_;  // scratch of a mesh that moves
  std::vector<TVector3> positions_;
  std::vector<bool> lit_;
  std::vector<TVector4> sides_;
  TVector3 centre_{};
  double radius_ = 0.0;
};

// One caster for every mesh of `model` whose triangles, as drawn, form a
// closed surface, in the order of the model's meshes. The meshes of a large
// model are searched on several threads; the model is only read.
std::vector<TShadowCaster> FindShadowCasters(const TAll3dsMesh& model);

// Build(light) for every caster (side by side for large models); true when
// any volume was rebuilt.
bool BuildCasters(std::vector<TShadowCaster>& casters, const TVector3& light);

// Sends the triangles of a volume as one GL_TRIANGLES block of
// glVertex4f calls; the caller's state decides what they do.
void DrawVolume(const std::vector<TVector4>& triangles);
// The `count` corners from `first` on.
void DrawVolume(const TVector4* first, size_t count);
// The `count` corners from corner `first` on from a vertex array with one
// glDrawArrays: from buffer object `buffer` where it is not 0, else from
// the client memory at `client`. The vertex array is enabled for the call
// and disabled again, the buffer unbound.
void DrawVolumeArray(GLuint buffer, const TVector4* client, size_t first, size_t count);

}  // namespace ketrel2
