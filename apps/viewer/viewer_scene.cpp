// The viewer's frame: camera, light, the lit passes through the library's
// DrawModel and the depth-fail stencil passes of the infinite volumes.
#include "apps/viewer/viewer_scene.h"

#include <algorithm>  // std::min
#include <array>
#include <algorithm>  // std::min, std::max
#include <cmath>      // std::sin, std::cos, std::sqrt, std::isfinite
#include <string>

#include "ketrel2/model/model.h"
#include "ketrel2/model/unit_scale.h"
#include "ketrel2/render/gl.h"
#include "ketrel2/render/material_state.h"
#include "ketrel2/render/mesh_arrays.h"
#include "apps/viewer/bitmap_font.h"
#include "apps/viewer/scene_guides.h"
#include "apps/viewer/viewer_keys.h"
#include "ketrel2/render/mesh_draw.h"
#include "apps/viewer/drawn_positions.h"

namespace ketrel2 {

namespace {

constexpr double kCircleSeconds = 8.0;  // one turn of the circling light
constexpr double kPi = 3.14159265358979323846;

// Light colours. The ambient part (a share of the light's white, set by
// SetAmbient) is what a shadowed surface shows.
const std::array<GLfloat, 4> kDiffuse = {1.0f, 1.0f, 1.0f, 1.0f};
const std::array<GLfloat, 4> kSpecular = {0.6f, 0.6f, 0.6f, 1.0f};
const std::array<GLfloat, 4> kNone = {0.0f, 0.0f, 0.0f, 1.0f};

std::array<GLfloat, 4> AmbientPart(double share) {
  const auto a = static_cast<GLfloat>(share);
  return {a, a, a, 1.0f};
}

void SetLightParts(const std::array<GLfloat, 4>& ambient, const std::array<GLfloat, 4>& diffuse,
                   const std::array<GLfloat, 4>& specular) {
  gl.Lightfv(GL_LIGHT0, GL_AMBIENT, ambient.data());
  gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, diffuse.data());
  gl.Lightfv(GL_LIGHT0, GL_SPECULAR, specular.data());
}

// What materials may have left on: the scene's own passes start from its
// own blend function, alpha test and culling.
void ResetMaterialLeftovers() {
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Disable(GL_ALPHA_TEST);
  gl.Enable(GL_CULL_FACE);
}

bool HasTriangles(const TAll3dsMesh& model) {
  for (const T3dsMesh* mesh : model.Meshes)
    if (mesh != nullptr && mesh->NumIndices >= 3) return true;
  return false;
}

bool Finite(const TVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

double BringToViewingSize(TAll3dsMesh& model, bool flatNormals) {
  const TDrawnBox box = DrawnBox(model);
  if (box.Empty) return 1.0;
  const double dx = double(box.Max.x) - box.Min.x, dy = double(box.Max.y) - box.Min.y,
               dz = double(box.Max.z) - box.Min.z;
  const double radius = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
  if (!std::isfinite(radius) || radius <= 0 || (radius >= kSmallestViewedRadius && radius <= kLargestViewedRadius))
    return 1.0;
  const double factor = 1.0 / radius;
  ScaleModel(model, factor);
  // Flat normals made from the file's own size may have overflowed or
  // vanished; made again at this size, they are what they should have been.
  if (flatNormals) model.CalcNormals();
  return factor;
}

TDrawnBox DrawnBox(const TAll3dsMesh& model) {
  TDrawnBox box;
  std::vector<TVector3> corners;
  const size_t meshes = std::min(model.Meshes.size(), static_cast<size_t>(std::max(model.NumMeshes, 0)));
  for (size_t m = 0; m < meshes; ++m) {
    if (model.Meshes[m] == nullptr) continue;
    DrawnCorners(*model.Meshes[m], corners);
    for (size_t t = 0; t + 2 < corners.size(); t += 3) {
      // A triangle with a corner that is no finite point shows nothing:
      // none of its corners counts.
      if (!Finite(corners[t]) || !Finite(corners[t + 1]) || !Finite(corners[t + 2])) {
        ++box.NonFinite;
        continue;
      }
      for (size_t k = t; k < t + 3; ++k) {
        const TVector3& p = corners[k];
        if (box.Empty) {
          box.Min = box.Max = p;
          box.Empty = false;
        } else {
          box.Min = TVector3{std::min(box.Min.x, p.x), std::min(box.Min.y, p.y), std::min(box.Min.z, p.z)};
          box.Max = TVector3{std::max(box.Max.x, p.x), std::max(box.Max.y, p.y), std::max(box.Max.z, p.z)};
        }
      }
    }
  }
  return box;
}

namespace {


}  // namespace

namespace {

// Model to the camera's z-up space for a y-up model, and back.
TVector3 YUpToZUp(const TVector3& v) { return TVector3{v.x, -v.z, v.y}; }
TVector3 ZUpToYUp(const TVector3& v) { return TVector3{v.x, v.z, -v.y}; }

// The view matrix followed by the quarter turn that stands a y-up model up:
// its columns for x, y and z are the view's columns for x, z and -y.
TMatrix44 WithYUp(const TMatrix44& view) {
  TMatrix44 m = view;
  for (int row = 0; row < 4; ++row) {
    m[4 + row] = view[8 + row];
    m[8 + row] = -view[4 + row];
  }
  return m;
}

}  // namespace

namespace {

bool HasBoneBoundVertex(const TAll3dsMesh& model) {
  for (const T3dsMesh* mesh : model.Meshes)
    if (mesh != nullptr && std::any_of(mesh->VertexBones.begin(), mesh->VertexBones.end(), [](int32_t b) { return b >= 0; }))
      return true;
  return false;
}

}  // namespace

TViewerScene::TViewerScene(TAll3dsMesh& model, TDrawPath draw, TUpAxis up, bool shadows)
    : Animation(model),
      model_(model),
      // Where no vertex follows a bone, nothing the scene does before its
      // first shadowed frame changes what the search reads, so the search
      // runs beside the rest of the set-up.
      search_(shadows && !HasBoneBoundVertex(model)
                  ? std::async(std::launch::async, [&model] { return FindShadowCasters(model); })
                  : std::future<std::vector<TShadowCaster>>()),
      arrays_(draw == TDrawPath::Arrays ? std::make_unique<TModelArrays>(model) : nullptr) {
  shadows_ = shadows;
  // The drawn meshes' own box, of their finite corners (the model's box
  // always holds the origin, and one non-finite vertex would make it
  // useless).
  const TDrawnBox drawn = DrawnBox(model);
  nonFiniteCorners_ = drawn.NonFinite;
  TVector3 low = drawn.Empty ? model.BoundsMin : drawn.Min, high = drawn.Empty ? model.BoundsMax : drawn.Max;
  if (!Finite(low) || !Finite(high)) low = high = TVector3{};
  if (!HasTriangles(model) && Animation.HasSkeleton()) {
    const TPointBounds bones = Animation.BoneBounds();
    if (!bones.Empty) {
      low = bones.Min;
      high = bones.Max;
    }
    Animation.ShowBones(true);
  }
  yUp_ = up == TUpAxis::Y;
  if (yUp_) {
    // The same box in the camera's space: y's extent becomes z's, z's -y's.
    const TVector3 a = YUpToZUp(low), b = YUpToZUp(high);
    low = TVector3{a.x, b.y, a.z};
    high = TVector3{b.x, a.y, b.z};
  }
  Camera.SetBox(low, high);
  boxCentre_ = Camera.Centre();
  // The box every drawn vertex lies in, in the model's coordinates, when no
  // vertex moves with a bone (the volumes' scissor rectangles).
  staticModel_ = true;
  bool any = false;
  for (const T3dsMesh* mesh : model.Meshes) {
    if (!mesh) continue;
    for (int32_t b : mesh->VertexBones) staticModel_ = staticModel_ && b < 0;
    for (const TVector3& v : mesh->Vertices) {
      if (!any) modelLow_ = modelHigh_ = v;
      any = true;
      modelLow_ = TVector3{std::min(modelLow_.x, v.x), std::min(modelLow_.y, v.y), std::min(modelLow_.z, v.z)};
      modelHigh_ = TVector3{std::max(modelHigh_.x, v.x), std::max(modelHigh_.y, v.y), std::max(modelHigh_.z, v.z)};
    }
  }
  // A vertex that is not a number would leave the box without meaning.
  staticModel_ = staticModel_ && any && std::isfinite(modelLow_.x + modelLow_.y + modelLow_.z) &&
                 std::isfinite(modelHigh_.x + modelHigh_.y + modelHigh_.z);
  startLight_ = StartLightPosition(low, high);
  light_ = startLight_;
  const TGrid grid = GridUnder(low, high);
  gridLines_.reserve(grid.Ends.size());
  for (const TVector3& end : grid.Ends) gridLines_.push_back(yUp_ ? ZUpToYUp(end) : end);
}

std::vector<TVector3> TViewerScene::GridLines() const { return gridLines_; }

void TViewerScene::SetAmbient(double share) {
  ambient_ = std::isfinite(share) ? std::min(std::max(share, 0.0), 1.0) : 1.0;
}

void TViewerScene::SetBackground(float red, float green, float blue, float alpha) {
  background_[0] = red;
  background_[1] = green;
  background_[2] = blue;
  background_[3] = alpha;
}

void TViewerScene::ShowView(TViewName view) {
  const TViewAngles angles = AnglesOf(view);
  Camera.FrameFrom(angles.Azimuth, angles.Elevation);
}

// The buffer objects go with the scene, while the context is current.
TViewerScene::~TViewerScene() {
  if (volumeBuffer_ != 0 && gl.DeleteBuffers != nullptr) gl.DeleteBuffers(1, &volumeBuffer_);
}

TVector3 TViewerScene::StartLightPosition(const TVector3& low, const TVector3& high) {
  TOrbitCamera box;
  box.SetBox(low, high);
  const TVector3 c = box.Centre();
  const double r = box.Radius();
  // Direction (-0.45, -0.6, 1) scaled to two radii.
  const double dx = -0.45, dy = -0.6, dz = 1.0;
  const double scale = 2.0 * r / std::sqrt(dx * dx + dy * dy + dz * dz);
  return TVector3{static_cast<float>(c.x + dx * scale), static_cast<float>(c.y + dy * scale),
                  static_cast<float>(c.z + dz * scale)};
}

void TViewerScene::SetUp() {
  gl.ClearColor(background_[0], background_[1], background_[2], background_[3]);
  gl.ClearDepth(1.0);
  gl.ClearStencil(0);
  gl.ShadeModel(GL_SMOOTH);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LEQUAL);
  gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  gl.Enable(GL_CULL_FACE);
  gl.CullFace(GL_BACK);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Enable(GL_NORMALIZE);  // model files do not promise unit normals
  SetLightParts(AmbientPart(ambient_), kDiffuse, kSpecular);
  gl.Enable(GL_LIGHT0);
  gl.Enable(GL_LIGHTING);
  stencilWrap_ = StencilWrapSupported();
}

TVector3 TViewerScene::ModelLight() const { return yUp_ ? ZUpToYUp(light_) : light_; }

void TViewerScene::PlaceLight(const TVector3& position) {
  startLight_ = yUp_ ? YUpToZUp(position) : position;
  light_ = startLight_;
  lightAngle_ = 0;
}

bool TViewerScene::KeyPressed(int virtualKey) {
  if (Animation.KeyPressed(virtualKey)) return true;
  switch (virtualKey) {
    case 'F': FrameModel(); return true;
    case 'L': ToggleLightCircling(); return true;
    case 'S': ToggleShadows(); return true;
    case 'W': ToggleWireframe(); return true;
    case 'G': ToggleGrid(); return true;
    case 'A': ToggleAxes(); return true;
    case 'H': ToggleKeyList(); return true;
    default: break;
  }
  TViewName view = TViewName::Iso;
  if (ViewForKey(virtualKey, view)) {
    ShowView(view);
    return true;
  }
  return false;
}

void TViewerScene::UpdateLight(double seconds) {
  if (circling_ && lastSeconds_ >= 0 && seconds > lastSeconds_)
    lightAngle_ = std::fmod(lightAngle_ + (seconds - lastSeconds_) * 2 * kPi / kCircleSeconds, 2 * kPi);
  lastSeconds_ = seconds;
  // The start position turned by lightAngle_ about the vertical through the
  // box centre.
  const double x = double(startLight_.x) - boxCentre_.x, y = double(startLight_.y) - boxCentre_.y;
  const double c = std::cos(lightAngle_), s = std::sin(lightAngle_);
  light_ = TVector3{static_cast<float>(boxCentre_.x + c * x - s * y), static_cast<float>(boxCentre_.y + s * x + c * y),
                    startLight_.z};
}

void TViewerScene::DrawLitModel() {
  gl.PolygonMode(GL_FRONT_AND_BACK, wireframe_ ? GL_LINE : GL_FILL);
  if (arrays_)
    arrays_->Draw();
  else
    DrawModel(model_);
  EndMaterialState();
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  ResetMaterialLeftovers();
}

namespace {

// The window rectangle (x, y from the lower left) that covers the box
// low..high as `clip` (projection x view) maps it into a viewport of
// width x height, cut to the viewport; the whole viewport when part of the
// box lies behind the eye's plane.
void WindowRectangle(const TMatrix44& clip, const double low[3], const double high[3], int width, int height,
                     int rect[4]) {
  double x0 = 1, y0 = 1, x1 = -1, y1 = -1;
  for (int k = 0; k < 8; ++k) {
    const double p[3] = {k & 1 ? high[0] : low[0], k & 2 ? high[1] : low[1], k & 4 ? high[2] : low[2]};
    double c[4];
    for (int r = 0; r < 4; ++r) c[r] = clip[r] * p[0] + clip[4 + r] * p[1] + clip[8 + r] * p[2] + clip[12 + r];
    if (!(c[3] > 1e-9)) {
      x0 = y0 = -1;
      x1 = y1 = 1;
      break;
    }
    x0 = std::min(x0, c[0] / c[3]);
    x1 = std::max(x1, c[0] / c[3]);
    y0 = std::min(y0, c[1] / c[3]);
    y1 = std::max(y1, c[1] / c[3]);
  }
  // A pixel of margin on every side, for the rasteriser's rounding.
  const double left = std::floor((std::max(x0, -1.0) + 1) / 2 * width) - 1;
  const double right = std::ceil((std::min(x1, 1.0) + 1) / 2 * width) + 1;
  const double bottom = std::floor((std::max(y0, -1.0) + 1) / 2 * height) - 1;
  const double top = std::ceil((std::min(y1, 1.0) + 1) / 2 * height) + 1;
  rect[0] = static_cast<int>(std::max(left, 0.0));
  rect[1] = static_cast<int>(std::max(bottom, 0.0));
  rect[2] = static_cast<int>(std::min(right, double(width))) - rect[0];
  rect[3] = static_cast<int>(std::min(top, double(height))) - rect[1];
}

TMatrix44 Multiply(const TMatrix44& a, const TMatrix44& b) {
  TMatrix44 m{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      m[4 * c + r] = a[r] * b[4 * c] + a[4 + r] * b[4 * c + 1] + a[8 + r] * b[4 * c + 2] + a[12 + r] * b[4 * c + 3];
  return m;
}

}  // namespace

void TViewerScene::PlaceScissors(const TMatrix44& view, const TMatrix44& projection, const TVector3& light, int width,
                                 int height) {
  scissors_.assign(casters_.size(), TScissor{0, 0, width, height});
  // Every pixel that shows the model lies inside the window rectangle of the
  // model's box, and a volume changes the count only at pixels where the
  // model's surface lies inside it; so the part of a volume inside the box
  // is all that needs drawing. Only a model whose vertices stay where they
  // were loaded stays inside its box.
  if (!staticModel_ || width <= 0 || height <= 0) return;
  const TMatrix44 clip = Multiply(projection, view);
  const TVector3 lowBox = modelLow_, highBox = modelHigh_;
  const double boxLow[3] = {lowBox.x, lowBox.y, lowBox.z}, boxHigh[3] = {highBox.x, highBox.y, highBox.z};
  int boxRect[4];
  WindowRectangle(clip, boxLow, boxHigh, width, height, boxRect);
  // The box's ball.
  const double bc[3] = {0.5 * (boxLow[0] + boxHigh[0]), 0.5 * (boxLow[1] + boxHigh[1]), 0.5 * (boxLow[2] + boxHigh[2])};
  const double br = 0.5 * std::sqrt((boxHigh[0] - boxLow[0]) * (boxHigh[0] - boxLow[0]) +
                                    (boxHigh[1] - boxLow[1]) * (boxHigh[1] - boxLow[1]) +
                                    (boxHigh[2] - boxLow[2]) * (boxHigh[2] - boxLow[2]));
  const double l[3] = {light.x, light.y, light.z};
  const double toBox = std::sqrt((bc[0] - l[0]) * (bc[0] - l[0]) + (bc[1] - l[1]) * (bc[1] - l[1]) +
                                 (bc[2] - l[2]) * (bc[2] - l[2]));
  for (size_t i = 0; i < casters_.size(); ++i) {
    int rect[4] = {boxRect[0], boxRect[1], boxRect[2], boxRect[3]};
    const TVector3 centre = casters_[i].Centre();
    const double c[3] = {centre.x, centre.y, centre.z};
    const double r = casters_[i].Radius() * (1 + 1e-4) + 1e-6 * br;
    const double d[3] = {c[0] - l[0], c[1] - l[1], c[2] - l[2]};
    const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (distance > r) {
      // The volume is x + t (x - light) for x in the caster's ball and
      // t >= 0; from t = far on, it lies farther from the light than any
      // point of the box's ball. Up to there it lies in the box around the
      // caster's ball and the ball grown (1 + far) times at t = far.
      const double far = std::max(0.0, (toBox + br) / (distance - r) - 1);
      const double grown = r * (1 + far);
      const double f[3] = {c[0] + far * d[0], c[1] + far * d[1], c[2] + far * d[2]};
      const double low[3] = {std::min(c[0] - r, f[0] - grown), std::min(c[1] - r, f[1] - grown),
                             std::min(c[2] - r, f[2] - grown)};
      const double high[3] = {std::max(c[0] + r, f[0] + grown), std::max(c[1] + r, f[1] + grown),
                              std::max(c[2] + r, f[2] + grown)};
      int reach[4];
      WindowRectangle(clip, low, high, width, height, reach);
      const int x0 = std::max(rect[0], reach[0]), y0 = std::max(rect[1], reach[1]);
      const int x1 = std::min(rect[0] + rect[2], reach[0] + reach[2]), y1 = std::min(rect[1] + rect[3], reach[1] + reach[3]);
      rect[0] = x0;
      rect[1] = y0;
      rect[2] = x1 - x0;
      rect[3] = y1 - y0;
    }
    scissors_[i] = TScissor{rect[0], rect[1], rect[2], rect[3]};
  }
}

void TViewerScene::DrawCasterVolumes(TCount count) {
  for (size_t i = 0; i < casters_.size(); ++i) {
    if (depthFail_[i] != (count == TCount::DepthFail)) continue;
    const TScissor& box = scissors_[i];
    if (box.Width <= 0 || box.Height <= 0) continue;  // nothing of it can cover the model
    gl.Scissor(box.X, box.Y, box.Width, box.Height);
    if (arrays_)
      DrawVolumeArray(volumeBuffer_, volumeBuffer_ != 0 ? nullptr : volumes_.data(), ranges_[i].First,
                      ranges_[i].Count);
    else
      DrawVolume(volumes_.data() + ranges_[i].First, ranges_[i].Count);
  }
}

const std::vector<TShadowCaster>& TViewerScene::Casters() const {
  if (!castersFound_) {
    casters_ = search_.valid() ? search_.get() : FindShadowCasters(model_);
    castersFound_ = true;
  }
  return casters_;
}

void TViewerScene::DrawVolumes(const TMatrix44& view, const TMatrix44& projection, int width, int height) {
  const TVector3 light = ModelLight();
  const bool rebuilt = BuildCasters(casters_, light);

  // The near plane's rectangle in the model's coordinates: its corners in
  // the eye's (the projection's scales give the half width and height at
  // distance 1) taken back through the view, a rotation and a translation.
  const double nearDistance = Camera.Near();
  const double halfWidth = nearDistance / projection[0], halfHeight = nearDistance / projection[5];
  TVector3 nearCorners[4];
  const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int k = 0; k < 4; ++k) {
    const double e[3] = {signs[k][0] * halfWidth - view[12], signs[k][1] * halfHeight - view[13],
                         -nearDistance - view[14]};
    // R^T e: column c of R holds row c of R^T.
    nearCorners[k] = TVector3{static_cast<float>(view[0] * e[0] + view[1] * e[1] + view[2] * e[2]),
                              static_cast<float>(view[4] * e[0] + view[5] * e[1] + view[6] * e[2]),
                              static_cast<float>(view[8] * e[0] + view[9] * e[1] + view[10] * e[2])};
  }
  bool changed = depthFail_.size() != casters_.size();
  depthFail_.resize(casters_.size());
  for (size_t i = 0; i < casters_.size(); ++i) {
    const bool fail = NeedsDepthFail(light, casters_[i].Centre(), casters_[i].Radius(), nearCorners);
    changed = changed || fail != depthFail_[i];
    depthFail_[i] = fail;
  }

  PlaceScissors(view, projection, light, width, height);

  if (rebuilt || changed || !volumesGathered_) {
    // One list for all counting draws: each caster's whole volume when it is
    // counted depth-fail, its sides otherwise. The array path sends it to
    // GL once; where a buffer object holds it, the list itself goes.
    volumes_.clear();
    ranges_.resize(casters_.size());
    for (size_t i = 0; i < casters_.size(); ++i) {
      const size_t first = volumes_.size();
      if (depthFail_[i]) casters_[i].AppendCaps(volumes_);
      volumes_.insert(volumes_.end(), casters_[i].Sides().begin(), casters_[i].Sides().end());
      ranges_[i] = TRange{first, volumes_.size() - first};
    }
    volumesGathered_ = true;
    if (arrays_ && BufferObjectsAvailable()) {
      if (volumeBuffer_ == 0) gl.GenBuffers(1, &volumeBuffer_);
      gl.BindBuffer(GL_ARRAY_BUFFER, volumeBuffer_);
      gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(volumes_.size() * sizeof(TVector4)), volumes_.data(),
                    GL_DYNAMIC_DRAW);
      gl.BindBuffer(GL_ARRAY_BUFFER, 0);
      volumes_ = std::vector<TVector4>();
    }
  }

  // Counting only: no colour, no depth writes, no lighting or texturing.
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  gl.DepthMask(GL_FALSE);
  gl.DepthFunc(GL_LESS);
  gl.Enable(GL_STENCIL_TEST);
  gl.StencilFunc(GL_ALWAYS, 0, ~0u);
  gl.Enable(GL_CULL_FACE);
  gl.Enable(GL_SCISSOR_TEST);

  // Each volume adds one where it covers the visible surface, counted one
  // of two ways: depth-fail, the faces behind the surface (back faces,
  // leaving a volume, add; front faces subtract), or depth-pass, the faces
  // in front of it (front faces add, back faces subtract). Wrapping
  // operations keep the count right whatever the order; saturating ones need
  // every addition first, which is the order here.
  const GLenum increment = stencilWrap_ ? GL_INCR_WRAP : GL_INCR;
  const GLenum decrement = stencilWrap_ ? GL_DECR_WRAP : GL_DECR;
  gl.CullFace(GL_FRONT);
  gl.StencilOp(GL_KEEP, increment, GL_KEEP);
  DrawCasterVolumes(TCount::DepthFail);
  gl.CullFace(GL_BACK);
  gl.StencilOp(GL_KEEP, GL_KEEP, increment);
  DrawCasterVolumes(TCount::DepthPass);
  gl.CullFace(GL_FRONT);
  gl.StencilOp(GL_KEEP, GL_KEEP, decrement);
  DrawCasterVolumes(TCount::DepthPass);
  // Back faces culled last, as the model's passes expect.
  gl.CullFace(GL_BACK);
  gl.StencilOp(GL_KEEP, decrement, GL_KEEP);
  DrawCasterVolumes(TCount::DepthFail);

  gl.Disable(GL_SCISSOR_TEST);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.Enable(GL_LIGHTING);
}

void TViewerScene::Render(int width, int height, double seconds) {
  UpdateLight(seconds);
  // The pose first: drawing and the volumes read the bones' matrices.
  Animation.Update(seconds);
  const TVector3 light = ModelLight();
  SceneLightPosition = light;

  gl.Viewport(0, 0, width, height);
  const TMatrix44 projection = Camera.ProjectionMatrix(width, height);
  const TMatrix44 view = yUp_ ? WithYUp(Camera.ViewMatrix()) : Camera.ViewMatrix();
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadMatrixf(projection.data());
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadMatrixf(view.data());

  gl.DepthMask(GL_TRUE);
  gl.ClearColor(background_[0], background_[1], background_[2], background_[3]);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

  // A point light (w = 1) given in the model's coordinates, which the view
  // matrix takes to the eye's.
  const GLfloat position[4] = {light.x, light.y, light.z, 1.0f};
  gl.Lightfv(GL_LIGHT0, GL_POSITION, position);
  gl.Enable(GL_LIGHTING);

  const bool withShadows = shadows_ && !wireframe_ && !Casters().empty();
  gl.DepthFunc(GL_LEQUAL);
  const std::array<GLfloat, 4> ambient = AmbientPart(ambient_);
  if (!withShadows) {
    SetLightParts(ambient, kDiffuse, kSpecular);
    DrawLitModel();
  } else {
    // 1. What shadowed surfaces show; fills the depth buffer.
    SetLightParts(ambient, kNone, kNone);
    DrawLitModel();
    // 2. The count of the volumes covering each visible point.
    DrawVolumes(view, projection, width, height);
    // 3. The light's direct part, added outside every volume.
    gl.DepthFunc(GL_LEQUAL);
    gl.StencilFunc(GL_EQUAL, 0, ~0u);
    gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    gl.BlendFunc(GL_ONE, GL_ONE);
    SetLightParts(kNone, kDiffuse, kSpecular);
    DrawLitModel();
    // Back to the state the next frame starts from.
    gl.Disable(GL_STENCIL_TEST);
    gl.DepthMask(GL_TRUE);
    gl.DepthFunc(GL_LEQUAL);
    SetLightParts(ambient, kDiffuse, kSpecular);
  }

  if (grid_) {
    static const float kGridColour[3] = {0.55f, 0.57f, 0.6f};
    DrawLines(gridLines_, kGridColour);
  }

  if (Animation.BonesShown()) Animation.DrawBones();

  // The light as a yellow point.
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.Color3f(1.0f, 0.9f, 0.2f);
  gl.PointSize(6.0f);
  gl.Begin(GL_POINTS);
  gl.Vertex3f(light.x, light.y, light.z);
  gl.End();
  gl.PointSize(1.0f);
  gl.Enable(GL_LIGHTING);

  if (background_[3] < 1.0f) WriteCoverageAlpha();
  if (axes_) DrawAxesFigure(view, width, height);
  if (keyList_) DrawKeyList(width, height);
}

// The colour passes leave alpha as the materials' blending and bump passes
// made it (an emboss pass keeps its height difference there). What a
// picture with a transparent background needs is coverage: 1 wherever
// something was drawn, 0 where the background shows. The depth buffer
// knows: anything drawn lies in front of the cleared depth of 1, so a
// screen-wide quad at depth 1 passes a "greater" test exactly there, sample
// by sample, which also gives anti-aliased edges their share.
void TViewerScene::WriteCoverageAlpha() {
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.Disable(GL_BLEND);
  gl.Disable(GL_CULL_FACE);
  gl.Disable(GL_STENCIL_TEST);
  gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  gl.ClearColor(0, 0, 0, 0);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gl.DepthMask(GL_FALSE);
  gl.DepthFunc(GL_GREATER);
  gl.Color3f(1.0f, 1.0f, 1.0f);
  gl.Begin(GL_QUADS);
  gl.Vertex3f(-1, -1, 1);
  gl.Vertex3f(1, -1, 1);
  gl.Vertex3f(1, 1, 1);
  gl.Vertex3f(-1, 1, 1);
  gl.End();
  gl.DepthFunc(GL_LEQUAL);
  gl.DepthMask(GL_TRUE);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.ClearColor(background_[0], background_[1], background_[2], background_[3]);
  gl.Enable(GL_CULL_FACE);
  gl.Enable(GL_BLEND);
  gl.Enable(GL_LIGHTING);
}

void TViewerScene::DrawKeyList(int width, int height) {
  const std::string text = KeyListText(0, 20);
  const int scale = width >= 900 && height >= 560 ? 2 : 1;
  const int margin = 8 * scale;
  BeginPixelDrawing(width, height);
  gl.Disable(GL_CULL_FACE);
  // A dark panel under the text keeps it readable over any model.
  const auto right = static_cast<GLfloat>(2 * margin + bitmap_font::TextWidth(text, scale));
  const auto bottom = static_cast<GLfloat>(2 * margin + bitmap_font::TextHeight(text, scale));
  gl.Color3f(0.05f, 0.05f, 0.07f);
  gl.Begin(GL_QUADS);
  gl.Vertex3f(0, 0, 0);
  gl.Vertex3f(0, bottom, 0);
  gl.Vertex3f(right, bottom, 0);
  gl.Vertex3f(right, 0, 0);
  gl.End();
  gl.Color3f(0.95f, 0.95f, 0.9f);
  bitmap_font::DrawText(margin, margin, text, scale);
  gl.Enable(GL_CULL_FACE);
  gl.Enable(GL_DEPTH_TEST);
  gl.Enable(GL_LIGHTING);
}

}  // namespace ketrel2
