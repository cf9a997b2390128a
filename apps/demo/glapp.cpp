// The scene: one model lit by light 0, whose x position swings with the
// clock, darkened by the stencil shadow volumes of meshes 0, 1 and 3.
//
// Every frame runs three passes: the lit model; the volumes counted into the
// stencil buffer (front faces increment with back faces culled, back faces
// decrement with front faces culled, colour and depth writes off); the model
// once more, added (ONE / ONE) where the count is 0, so lit surfaces get the
// model's colour twice and shadowed ones once. Then the state is put back and
// mesh 0's volume is drawn over everything as lines.
//
// Numbers in model files are parsed by the reading layer (io/text.cpp)
// with std::from_chars, which ignores the locale, and nothing else in the
// process converts text to floating point; so "." is the decimal separator
// whatever the user's locale, without touching the process locale.
#include "apps/demo/glapp.h"

#include <array>
#include <chrono>  // the monotonic clock, when the platform installs none
#include <cmath>   // std::sin
#include <memory>

#include "apps/demo/glwinvar.h"  // SceneTimerId
#include "ketrel2/math/glmath.h"
#include "ketrel2/model/model.h"
#include "ketrel2/render/gl.h"
#include "window/window_system.h"  // Platform(): the entry points
#include "ketrel2/render/material_texture.h"
#include "ketrel2/render/shadow_volume.h"
#include "ketrel2/render/mesh_draw.h"

namespace ketrel2 {

TScenePlatform ScenePlatform;

namespace {

std::unique_ptr<TAll3dsMesh> gSceneModel;
// Builds the model's textures while it loads, with the context current.
TGlTextureBuilder gTextureBuilder;

// Light 0: w = 0, a directional light in eye coordinates; x is rewritten
// every frame, and every set-up starts again from the first position. The
// same numbers serve the shadow volumes as a point in the model's
// coordinates.
constexpr std::array<GLfloat, 4> kLight0StartPosition = {-1.0f, -10.0f, 1.0f, 0.0f};
std::array<GLfloat, 4> Light0Position = kLight0StartPosition;
const std::array<GLfloat, 4> Light0Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
const std::array<GLfloat, 4> Light0Ambient = {1.0f, 1.0f, 1.0f, 0.0f};
const std::array<GLfloat, 4> Light0Specular = {1.0f, 1.0f, 1.0f, 0.0f};

float gSceneTime = 0.0f;  // seconds since system start
TMatrix44 ShadowModelView{};

uint32_t TickCount() {
  if (ScenePlatform.TickCount != nullptr) return ScenePlatform.TickCount();
  auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count());
}

// The meshes that cast shadows are fixed by index. A model with fewer meshes
// is still drawn; the missing ones simply cast nothing.
void DrawShadowOf(int32_t index) {
  if (!gSceneModel || index >= gSceneModel->NumMeshes || static_cast<size_t>(index) >= gSceneModel->Meshes.size())
    return;
  if (T3dsMesh* mesh = gSceneModel->GetMesh(index)) DrawShadowVolume(*mesh, SceneLightPosition, ShadowModelView);
}

void DrawShadowCasters() {
  DrawShadowOf(0);
  DrawShadowOf(1);
  DrawShadowOf(3);
}

void DrawSceneModel() {
  if (gSceneModel) DrawModel(*gSceneModel);
}

}  // namespace

void SetupScene() {
  Platform().ResolveCoreEntryPoints();

  gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  gl.ShadeModel(GL_SMOOTH);
  gl.ClearDepth(1.0);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LESS);
  gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  gl.Enable(GL_TEXTURE_2D);

  gl.PolygonMode(GL_FRONT, GL_FILL);
  gl.Enable(GL_CULL_FACE);
  gl.CullFace(GL_BACK);

  gl.Disable(GL_NORMALIZE);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, Light0Diffuse.data());
  gl.Lightfv(GL_LIGHT0, GL_AMBIENT, Light0Ambient.data());
  gl.Lightfv(GL_LIGHT0, GL_SPECULAR, Light0Specular.data());
  Light0Position = kLight0StartPosition;
  gl.Lightfv(GL_LIGHT0, GL_POSITION, Light0Position.data());
  gl.Enable(GL_LIGHT0);
  gl.Enable(GL_LIGHTING);

  gSceneModel = std::make_unique<TAll3dsMesh>();
  gSceneModel->TexturePath = "textures\\";
  gSceneModel->TextureBuilder = &gTextureBuilder;
  gSceneModel->LoadFromFile("meshes\\test.txt");

  if (ScenePlatform.SetTimer != nullptr) ScenePlatform.SetTimer(SceneTimerId, kSceneTimerMs);
}

void RenderFrame() {
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  gl.LoadIdentity();

  gSceneTime = static_cast<float>(static_cast<double>(TickCount()) / 1000.0);

  Light0Position[0] = static_cast<float>(std::sin(static_cast<double>(gSceneTime)) * 5.0);
  gl.Lightfv(GL_LIGHT0, GL_POSITION, Light0Position.data());
  gl.Enable(GL_LIGHTING);

  SceneLightPosition = TVector3{Light0Position[0], Light0Position[1], Light0Position[2]};

  // The marker lies behind the viewer (z = +1 in eye space) and is clipped.
  gl.Disable(GL_LIGHTING);
  gl.Color3f(1.0f, 1.0f, 0.0f);
  gl.PointSize(5.0f);
  gl.Begin(GL_POINTS);
  gl.Vertex3f(Light0Position[0], Light0Position[1], Light0Position[2]);
  gl.End();
  gl.PointSize(1.0f);
  gl.Enable(GL_LIGHTING);

  // Camera: model z up on the screen, model +y away from the viewer.
  gl.Translatef(-0.5f, -0.5f, -2.0f);
  gl.Rotatef(270.0f, 1.0f, 0.0f, 0.0f);

  // The matrix for the light-facing test is read under the identity, so the
  // volumes are built from the light position in the model's own coordinates.
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.GetFloatv(GL_MODELVIEW_MATRIX, ShadowModelView.data());
  gl.PopMatrix();
  TransformPoint(SceneLightPosition, ShadowModelView, SceneLightPosition);

  // Pass 1: the lit model.
  gl.DepthMask(GL_TRUE);
  gl.DepthFunc(GL_LEQUAL);
  gl.StencilFunc(GL_ALWAYS, 0, 0xFF);
  DrawSceneModel();

  // Pass 2: the volumes into the stencil buffer.
  gl.Enable(GL_STENCIL_TEST);
  gl.StencilFunc(GL_ALWAYS, 0, 0xFF);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LESS);
  gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  gl.DepthMask(GL_FALSE);
  gl.Enable(GL_CULL_FACE);

  gl.CullFace(GL_BACK);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  DrawShadowCasters();

  gl.CullFace(GL_FRONT);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_DECR);
  DrawShadowCasters();

  // Pass 3: the model's colour added once more outside every volume.
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.DepthFunc(GL_LEQUAL);
  gl.StencilFunc(GL_EQUAL, 0, 0xFF);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_ONE, GL_ONE);
  gl.CullFace(GL_BACK);
  DrawSceneModel();

  // Restore what the next frame starts from.
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.DepthMask(GL_TRUE);
  gl.DepthFunc(GL_LEQUAL);
  gl.StencilFunc(GL_ALWAYS, 0, 0xFF);
  gl.DepthFunc(GL_LESS);
  gl.Disable(GL_STENCIL_TEST);

  // Mesh 0's volume as a wireframe over the picture.
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  DrawShadowOf(0);
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void ReleaseScene() { gSceneModel.reset(); }

void SceneTimerHook() {}
void SceneKeysHook() {}
void SceneFrameHook1() {}
void SceneFrameHook2() {}

TAll3dsMesh* SceneModel() { return gSceneModel.get(); }

}  // namespace ketrel2
