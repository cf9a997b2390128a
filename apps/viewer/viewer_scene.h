// What the viewer shows: one model, lit by one point light placed from the
// model's box, seen through the orbit camera, darkened by the infinite
// shadow volumes of its closed meshes.
//
// A frame with shadows runs three passes: the model lit by the light's
// ambient part alone (what shadowed surfaces show); the volumes counted into
// the stencil buffer where they lie behind the visible surface (back faces
// add, front faces subtract: the depth-fail count, right wherever the
// camera stands); the model once more with the light's diffuse and specular
// parts, added where the count is 0. Without shadows (S, or a model with no
// closed mesh) the model is drawn once, fully lit. Drawing is the library's,
// with its materials, bump offsets and skinning: from the arrays laid out
// when the scene is made (TModelArrays, one draw call per run of triangles)
// or triangle by triangle (DrawModel), as asked; the volumes go from client
// arrays or vertex by vertex alike. The scene ends the materials' state
// (EndMaterialState) after each drawing of the model before it sets its own.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "ketrel2/math/glmath.h"
#include "apps/viewer/camera.h"
#include "apps/viewer/camera_views.h"
#include "apps/viewer/shadow_caster.h"
#include "apps/viewer/viewer_animation.h"
#include "apps/viewer/viewer_options.h"  // TDrawPath

namespace ketrel2 {

class TAll3dsMesh;
class TModelArrays;

// The box of the corners drawing puts (DrawnCorners) of the meshes drawn
// (0 to NumMeshes - 1), of the triangles whose three corners are finite;
// the other triangles are counted.
struct TDrawnBox {
  TVector3 Min{}, Max{};
  bool Empty = true;
  int64_t NonFinite = 0;
};
TDrawnBox DrawnBox(const TAll3dsMesh& model);

// Fixed-function lighting squares distances in 32-bit floats, which
// overflow or underflow for models far larger or smaller than these radii
// (of the drawn box): such a model is scaled, in memory, to a radius of 1
// (ScaleModel) before it is drawn; with `flatNormals` (a 3DS model, whose
// normals the loader made from its positions) the flat normals are made
// again at the new size. Returns the factor applied (1: none).
inline constexpr double kSmallestViewedRadius = 1e-6;
inline constexpr double kLargestViewedRadius = 1e8;
double BringToViewingSize(TAll3dsMesh& model, bool flatNormals);

class TViewerScene {
 public:
  // The scene shows `model` (not owned; it must outlive the scene) and
  // frames its box. With TDrawPath::Arrays the arrays are laid out here
  // (no GL needed) and handed to GL at the first frame.
  // With TUpAxis::Y the model's y points up on the screen: the camera and
  // the light's placement work in a z-up space that a quarter turn about x
  // takes the model into, (x, y, z) -> (x, -z, y); the model's data stay as
  // they are.
  // With `shadows` the scene starts with shadows on and starts looking for
  // the meshes that cast them at once (see Casters).
  explicit TViewerScene(TAll3dsMesh& model, TDrawPath draw = TDrawPath::Arrays, TUpAxis up = TUpAxis::Z,
                        bool shadows = true);
  ~TViewerScene();

  // The fixed GL state; once, with the context current.
  void SetUp();
  // Draws one frame for a viewport of that size; `seconds` is a clock that
  // moves the circling light.
  void Render(int width, int height, double seconds);

  // A key pressed (a virtual-key code; auto-repeat is not passed on): F
  // frames the model again, L starts or stops the light circling, S turns
  // shadows on or off, W wireframe, G the grid, A the axes, H the key list;
  // the number keys choose a view (ViewForKey); Space, Left, Right, Home
  // and B go to the animation. True when the key meant something.
  bool KeyPressed(int virtualKey);
  // True while frames differ with the clock alone (the light circling, the
  // key frames playing): a window must keep drawing.
  bool Moving() const { return circling_ || Animation.Playing(); }

  // The light's ambient part, as a share of its colour: what a face turned
  // away from the light, or in shadow, shows of its material's ambient
  // colour. Clamped to 0..1.
  void SetAmbient(double share);
  double Ambient() const { return ambient_; }
  // The colour the picture is cleared to. With alpha below 1 the picture's
  // alpha channel becomes coverage: 0 where nothing is drawn, 1 on the
  // model, the grid and the light's point (translucent materials count as
  // covering), a share on anti-aliased edges.
  void SetBackground(float red, float green, float blue, float alpha);
  // Frames the model from a named view (the camera's home view stays).
  void ShowView(TViewName view);
  void ToggleGrid() { grid_ = !grid_; }
  void ToggleAxes() { axes_ = !axes_; }
  void ToggleKeyList() { keyList_ = !keyList_; }
  void SetGrid(bool on) { grid_ = on; }
  void SetAxes(bool on) { axes_ = on; }
  bool Grid() const { return grid_; }
  bool Axes() const { return axes_; }
  bool KeyList() const { return keyList_; }
  // The grid's lines in the model's coordinates (the up axis' plane under
  // the box).
  std::vector<TVector3> GridLines() const;

  void ToggleShadows() { shadows_ = !shadows_; }
  void SetShadows(bool on) { shadows_ = on; }
  void ToggleWireframe() { wireframe_ = !wireframe_; }
  void ToggleLightCircling() { circling_ = !circling_; }
  void FrameModel() { Camera.Frame(); }

  bool Shadows() const { return shadows_; }
  bool Wireframe() const { return wireframe_; }
  bool LightCircling() const { return circling_; }
  TDrawPath DrawPath() const { return arrays_ ? TDrawPath::Arrays : TDrawPath::Triangles; }

  TOrbitCamera Camera;
  // The skeleton's playback. A skeleton without triangles to draw (a BVH
  // file) is framed by its bones' extent and shows its bone lines.
  TViewerAnimation Animation;

  // Puts the light at `position` (model coordinates); circling starts
  // from there.
  void PlaceLight(const TVector3& position);
  // The light in the model's coordinates (as of the last Render).
  TVector3 LightPosition() const { return ModelLight(); }
  // Where the light starts: above the box, in front of it and to its left,
  // two box radii from its centre.
  static TVector3 StartLightPosition(const TVector3& low, const TVector3& high);
  // The meshes that cast volumes, found when first asked for (the first
  // frame with shadows; by then a search started by the constructor may
  // have found them): a picture without shadows never waits for them.
  const std::vector<TShadowCaster>& Casters() const;
  // Triangles with corners that are not finite numbers, left out of the
  // framing and the light's place.
  int64_t NonFiniteTriangles() const { return nonFiniteCorners_; }
  TAll3dsMesh& Model() const { return model_; }

 private:
  int64_t nonFiniteCorners_ = 0;
  void DrawLitModel();
  void DrawKeyList(int width, int height);
  void WriteCoverageAlpha();
  // How a volume is counted (see shadow_caster.h).
  enum class TCount { DepthFail, DepthPass };
  void DrawVolumes(const TMatrix44& view, const TMatrix44& projection, int width, int height);
  // The volumes counted `count`'s way: whole for depth-fail, their sides for
  // depth-pass.
  void DrawCasterVolumes(TCount count);
  void UpdateLight(double seconds);
  // The light (held in the camera's z-up space) in the model's coordinates.
  TVector3 ModelLight() const;

  TAll3dsMesh& model_;
  // The casters being found on another thread (before arrays_, so that the
  // search starts first and the scene waits for it before anything goes).
  mutable std::future<std::vector<TShadowCaster>> search_;
  std::unique_ptr<TModelArrays> arrays_;  // null when drawing triangle by triangle
  mutable std::vector<TShadowCaster> casters_;
  mutable bool castersFound_ = false;
  // The window rectangle each caster's volume is drawn in (a width or
  // height of 0 or less: none of it can cover the model).
  void PlaceScissors(const TMatrix44& view, const TMatrix44& projection, const TVector3& light, int width, int height);

  // Per caster: counted depth-fail (its volume may reach the near plane).
  std::vector<bool> depthFail_;
  struct TScissor {
    int X, Y, Width, Height;
  };
  std::vector<TScissor> scissors_;
  // No vertex of the model is bone-bound: it stays inside its box, which
  // holds every vertex.
  bool staticModel_ = false;
  TVector3 modelLow_{}, modelHigh_{};
  // The array path: where each caster's draw lies in volumes_.
  struct TRange {
    size_t First = 0, Count = 0;
  };
  std::vector<TRange> ranges_;
  // The volumes counted: each caster's whole volume or its sides, in one
  // list, and on the array path the buffer object holding it (0 without
  // buffer objects: the list is drawn from client memory; with one, the
  // list is let go once sent), both rewritten when a caster rebuilt its
  // volume or changed its way of counting.
  std::vector<TVector4> volumes_;
  GLuint volumeBuffer_ = 0;
  bool volumesGathered_ = false;
  bool yUp_ = false;
  TVector3 boxCentre_{};
  TVector3 light_{};  // in the camera's z-up space
  TVector3 startLight_{};
  double lightAngle_ = 0;     // radians the light has circled
  double lastSeconds_ = -1;   // clock of the previous frame, -1 before the first
  bool shadows_ = true;
  bool wireframe_ = false;
  bool circling_ = false;
  bool grid_ = false;
  bool axes_ = false;
  bool keyList_ = false;
  double ambient_ = 1.0;
  float background_[4] = {0.16f, 0.18f, 0.22f, 1.0f};
  std::vector<TVector3> gridLines_;  // model coordinates
  bool stencilWrap_ = false;  // GL_INCR_WRAP / GL_DECR_WRAP available
};

}  // namespace ketrel2
