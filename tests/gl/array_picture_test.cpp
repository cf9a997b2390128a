// The array path draws the picture the per-triangle path draws, in a real
// context: the demo's model (textures, a bump-mapped wall, a bone that turns
// and moves), a 3DS scene written by the tests (face-material groups, faces
// of a group whose material is missing, flat normals from the loader) and a
// bump-mapped, bone-bound model built here, each drawn with DrawModel and
// with TModelArrays from the same state, through buffer objects and through
// client arrays.
//
// Tolerance: both paths hand GL the same vertices, normals and texture
// coordinates to the bit, in the same triangle order, with the same state, so
// a conforming driver lights, textures and rasterises them alike; only the
// vertex path inside the driver differs (immediate-mode attributes against
// arrays). The comparison allows a channel to differ by at most 2 levels in
// at most 0.1% of the pixels, for a driver that rounds an attribute
// differently on one of its vertex paths; any real fault (a wrong normal,
// coordinate, position, material or triangle) changes thousands of pixels by
// far more. Each picture must also show enough of the model (at least 5% of
// its pixels away from the background), so that two empty pictures cannot
// pass as equal.
//
// Run once more with MESA_GL_VERSION_OVERRIDE=1.3 (tests/CMakeLists.txt):
// the driver then reports no buffer objects and the arrays come from client
// memory; KETREL_EXPECT_CLIENT_ARRAYS=1 makes the tests check that they did.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "ketrel2/model/model.h"
#include "ketrel2/render/material_texture.h"
#include "ketrel2/render/mesh_arrays.h"
#include "ketrel2/skeleton/skeleton.h"
#include "support/chunk_writer_3ds.h"
#include "support/gl_context.h"
#include "support/image_files.h"
#include "support/model_builder.h"
#include "ketrel2/render/mesh_draw.h"

using namespace ketrel2;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kMaxLevelDifference = 2;
constexpr double kMaxDifferingShare = 0.001;
constexpr double kMinCoveredShare = 0.05;
constexpr int kFloorSquares = 24;  // the 3DS scene's floor, per side
const std::array<GLfloat, 4> kBackground = {0.1f, 0.15f, 0.2f, 0.0f};

using TPixels = std::vector<unsigned char>;

bool ExpectClientArrays() {
  const char* value = std::getenv("KETREL_EXPECT_CLIENT_ARRAYS");
  return value != nullptr && std::string(value) == "1";
}

// Where the camera stands: a three-quarter view of a box from outside it.
struct TView {
  TVector3 Centre;
  float Radius;
};

TView ViewOf(const TAll3dsMesh& model) {
  TVector3 c{(model.BoundsMin.x + model.BoundsMax.x) / 2, (model.BoundsMin.y + model.BoundsMax.y) / 2,
             (model.BoundsMin.z + model.BoundsMax.z) / 2};
  float dx = model.BoundsMax.x - model.BoundsMin.x, dy = model.BoundsMax.y - model.BoundsMin.y,
        dz = model.BoundsMax.z - model.BoundsMin.z;
  return {c, std::sqrt(dx * dx + dy * dy + dz * dz) / 2};
}

// The bits of ApplyMaterial's state that outlive it (blend function, alpha
// test, culling, the saved texture state) put back to the start of a frame,
// so that both paths start every frame alike.
void ResetMaterialState() {
  GLint depth = 0;
  gl.GetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  if (depth > 0) gl.PopAttrib();
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Disable(GL_ALPHA_TEST);
  gl.Enable(GL_CULL_FACE);
}

class ArrayPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context.Ok()) << context.Error();
    // The demo's fixed state.
    gl.ShadeModel(GL_SMOOTH);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Enable(GL_TEXTURE_2D);
    gl.CullFace(GL_BACK);
    gl.Enable(GL_BLEND);
    const GLfloat white[4] = {1, 1, 1, 0};
    const GLfloat dim[4] = {0.3f, 0.3f, 0.3f, 0};
    gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, white);
    gl.Lightfv(GL_LIGHT0, GL_AMBIENT, dim);
    gl.Lightfv(GL_LIGHT0, GL_SPECULAR, white);
    gl.Enable(GL_LIGHT0);
    gl.Enable(GL_LIGHTING);
  }

  // One frame of `model` seen as `view` with the light at `light` (model
  // coordinates), drawn by `draw`.
  TPixels Render(const TView& view, const TVector3& light, const std::function<void()>& draw) {
    ResetMaterialState();
    gl.ClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const double distance = 2.2 * view.Radius;
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    glu.Perspective(45.0, double(kWidth) / kHeight, distance / 20, distance * 3);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Translatef(0, 0, static_cast<GLfloat>(-distance));
    gl.Rotatef(-55, 1, 0, 0);
    gl.Rotatef(-30, 0, 0, 1);
    gl.Translatef(-view.Centre.x, -view.Centre.y, -view.Centre.z);
    const GLfloat position[4] = {light.x, light.y, light.z, 1};
    gl.Lightfv(GL_LIGHT0, GL_POSITION, position);
    SceneLightPosition = light;
    draw();
    gl.Finish();
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    return context.ReadColour();
  }

  // Draws the model both ways and compares; returns the per-triangle picture.
  TPixels ExpectSamePicture(TAll3dsMesh& model, TModelArrays& arrays, const TView& view, const TVector3& light) {
    // A first frame of each path brings both into the state they leave
    // behind; the second frames are compared.
    Render(view, light, [&] { DrawModel(model); });
    TPixels triangles = Render(view, light, [&] { DrawModel(model); });
    Render(view, light, [&] { arrays.Draw(); });
    TPixels fromArrays = Render(view, light, [&] { arrays.Draw(); });
    EXPECT_EQ(arrays.UsesBufferObjects(), !ExpectClientArrays());

    size_t differing = 0, covered = 0, worst = 0;
    const unsigned char background[3] = {static_cast<unsigned char>(std::lround(kBackground[0] * 255)),
                                         static_cast<unsigned char>(std::lround(kBackground[1] * 255)),
                                         static_cast<unsigned char>(std::lround(kBackground[2] * 255))};
    for (size_t p = 0; p < triangles.size(); p += 3) {
      size_t difference = 0;
      bool drawn = false;
      for (size_t c = 0; c < 3; ++c) {
        difference = std::max<size_t>(difference, static_cast<size_t>(std::abs(triangles[p + c] - fromArrays[p + c])));
        drawn = drawn || std::abs(triangles[p + c] - background[c]) > 2;
      }
      worst = std::max(worst, difference);
      if (difference > 0) ++differing;
      if (drawn) ++covered;
    }
    const size_t pixels = triangles.size() / 3;
    EXPECT_LE(worst, static_cast<size_t>(kMaxLevelDifference));
    EXPECT_LE(static_cast<double>(differing), kMaxDifferingShare * static_cast<double>(pixels))
        << differing << " pixels differ";
    EXPECT_GE(static_cast<double>(covered), kMinCoveredShare * static_cast<double>(pixels))
        << "only " << covered << " pixels show the model";
    return triangles;
  }

  TGlContext context{kWidth, kHeight};
};

// Pixels that differ between two pictures.
size_t Differing(const TPixels& a, const TPixels& b) {
  size_t n = 0;
  for (size_t p = 0; p < a.size(); p += 3)
    if (a[p] != b[p] || a[p + 1] != b[p + 1] || a[p + 2] != b[p + 2]) ++n;
  return n;
}

// The scene's 3DS file: a floor of 24 x 24 squares in three bands of
// materials, the middle band's group naming a material the file lacks, and
// a box of one material standing on it.
std::string SceneFile() {
  using W = TChunkWriter3ds;
  W w;
  w.Begin(0x4D4D).Begin(0x0002).U32(3).End();
  w.Begin(0x3D3D);
  const std::array<std::array<uint8_t, 3>, 3> colours = {{{220, 60, 40}, {40, 200, 80}, {60, 90, 230}}};
  const char* names[3] = {"Red", "Green", "Blue"};
  for (size_t m = 0; m < 3; ++m) {
    w.Begin(0xAFFF).StringChunk(0xA000, names[m]);
    w.Begin(0xA020).ColourBytes(colours[m][0], colours[m][1], colours[m][2]).End();
    w.Begin(0xA030).ColourBytes(200, 200, 200).End();
    w.End();
  }
  constexpr int n = kFloorSquares;
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::array<uint16_t, 3>> faces;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) vertices.push_back({static_cast<float>(i * 10), static_cast<float>(j * 10), 0});
  auto at = [](int i, int j) { return static_cast<uint16_t>(j * (kFloorSquares + 1) + i); };
  std::vector<uint16_t> bands[3];
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      bands[(i + j / 3) % 3].push_back(static_cast<uint16_t>(faces.size()));
      faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      bands[(i + j / 3) % 3].push_back(static_cast<uint16_t>(faces.size()));
      faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  w.Begin(0x4000).Str("Floor").Begin(0x4100).VertexList(vertices).BeginFaceList(faces);
  w.FaceGroup("Red", bands[0]).FaceGroup("Missing", bands[1]).FaceGroup("blue", bands[2]);
  w.End().End().End();
  const std::vector<std::array<float, 3>> box = {{80, 80, 0},   {160, 80, 0},   {160, 160, 0},  {80, 160, 0},
                                                 {80, 80, 90},  {160, 80, 90},  {160, 160, 90}, {80, 160, 90}};
  const std::vector<std::array<uint16_t, 3>> boxFaces = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                                         {0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                                                         {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  w.Begin(0x4000).Str("Box").Begin(0x4100).VertexList(box).BeginFaceList(boxFaces);
  w.FaceGroup("Green", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  w.End().End().End();
  w.End().End();
  return w.Take();
}

}  // namespace

TEST_F(ArrayPicture, TheDemoModelLooksTheSameDrawnFromArrays) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(KETREL_SOURCE_DIR) / "data");
  TAll3dsMesh model;
  TGlTextureBuilder builder;
  model.TextureBuilder = &builder;
  model.TexturePath = "textures\\";
  model.LoadFromFile("meshes\\test.txt");
  std::filesystem::current_path(previous);
  ASSERT_GE(model.NumMeshes, 4);
  TModelArrays arrays(model);
  // The light on both sides of the bump-mapped wall: its emboss shading moves.
  const TView view = ViewOf(model);
  TPixels left = ExpectSamePicture(model, arrays, view, {-4, -6, 3});
  TPixels right = ExpectSamePicture(model, arrays, view, {5, -6, 2});
  EXPECT_GT(Differing(left, right), 1000u);
}

TEST_F(ArrayPicture, AThreeDsSceneLooksTheSameDrawnFromArrays) {
  TScratchFolder folder;
  TAll3dsMesh model;
  model.LoadFromFile(folder.Write("scene.3ds", SceneFile()));
  ASSERT_EQ(model.NumMeshes, 2);
  ASSERT_EQ(model.NumMaterials, 3);
  TModelArrays arrays(model);
  // Bands of three materials with 0xFFFF between them: many runs.
  EXPECT_GT(arrays.Layout(0).Runs.size(), 100u);
  ExpectSamePicture(model, arrays, ViewOf(model), {2, -1, 3});
}

TEST_F(ArrayPicture, ABumpMappedBoneBoundModelLooksTheSameAsLightAndBoneMove) {
  TScratchFolder folder;
  TTestPicture colour = PatternPicture(64, 64, 3);
  TTestPicture heights = SolidPicture(64, 64, 3, 0, 0, 0);
  // Height stripes, 8 texels wide, for the emboss to show.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t h = ((x / 8 + y / 8) % 2) ? 230 : 30;
      uint8_t* p = heights.At(x, y);
      p[0] = p[1] = p[2] = h;
    }
  folder.Write("wall.tga", TgaBytes(colour));
  folder.Write("bumps.tga", TgaBytes(heights));

  TAll3dsMesh model;
  model.TexturePath = folder.Path();
  T3dsMaterial* wall = AddMaterial(model, 1, 1, 1);
  wall->HasTexture = true;
  wall->TextureName = "wall.tga";
  wall->HasBumpMap = true;
  wall->BumpMapName = "bumps.tga";
  wall->BumpStrength = 0.04f;
  LoadTexture(*wall);
  ASSERT_NE(wall->TextureId, 0u);
  AddMaterial(model, 0.8f, 0.6f, 0.3f);
  // A floor, half of it bump-mapped; a box bound to a bone that turns it
  // about z and lifts it, its top half bump-mapped too.
  T3dsMesh* floor = AddFloor(model, -2, -2, 2, 2, 0, 16, 0);
  for (size_t f = 0; f < floor->FaceMaterials.size(); f += 2) floor->FaceMaterials[f] = 1;
  for (TTexCoord& t : floor->TexCoords) t = {t.U * 3, t.V * 3};
  T3dsMesh* box = AddBox(model, {-0.6f, -0.6f, 0}, {0.6f, 0.6f, 1.2f}, 0);
  for (size_t f = 4; f < box->FaceMaterials.size(); ++f) box->FaceMaterials[f] = f < 8 ? 1 : 0;
  for (size_t v = 0; v < box->TexCoords.size(); ++v) box->TexCoords[v] = {static_cast<float>(v % 2), static_cast<float>((v / 2) % 2)};
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  T3dsBone* bone = AddOneBoneSkeleton(model, {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0.3f, -0.2f, 0.4f, 1});
  // Every other vertex of the box follows the bone; the rest stays where it is.
  for (size_t v = 0; v < box->VertexBones.size(); v += 2) box->VertexBones[v] = 0;
  model.CalcBounds();
  model.HasBones = true;

  TModelArrays arrays(model);
  ASSERT_TRUE(arrays.Layout(1).HasBoneBoundEntries());
  ASSERT_TRUE(arrays.Layout(0).HasBump());
  const TView view{{0, 0, 0.5f}, 2.4f};
  TPixels first = ExpectSamePicture(model, arrays, view, {-3, -2, 2});
  TPixels moved = ExpectSamePicture(model, arrays, view, {3, 1, 2});
  EXPECT_GT(Differing(first, moved), 1000u);
  // A new pose: the same arrays follow it.
  bone->Matrix->SetRotationFromAngles(0.3f, 0.0f, -0.7f);
  bone->Matrix->SetTranslationPart(-0.2f, 0.3f, 0.6f);
  TPixels posed = ExpectSamePicture(model, arrays, view, {3, 1, 2});
  EXPECT_GT(Differing(moved, posed), 1000u);
}

TEST_F(ArrayPicture, ClientArraysDrawWhatBufferObjectsDraw) {
  // The same comparison with the buffer-object entry points taken away after
  // the context exists, as on a driver without them.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(KETREL_SOURCE_DIR) / "data");
  TAll3dsMesh model;
  TGlTextureBuilder builder;
  model.TextureBuilder = &builder;
  model.TexturePath = "textures\\";
  model.LoadFromFile("meshes\\test.txt");
  std::filesystem::current_path(previous);
  TModelArrays withBuffers(model);
  const TView view = ViewOf(model);
  const TVector3 light{-4, -6, 3};
  TPixels buffered = Render(view, light, [&] { withBuffers.Draw(); });
  buffered = Render(view, light, [&] { withBuffers.Draw(); });

  const TGlFunctions driver = gl;
  gl.GenBuffers = nullptr;
  gl.DeleteBuffers = nullptr;
  gl.BindBuffer = nullptr;
  gl.BufferData = nullptr;
  gl.BufferSubData = nullptr;
  {
    TModelArrays client(model);
    TPixels fromClient = Render(view, light, [&] { client.Draw(); });
    fromClient = Render(view, light, [&] { client.Draw(); });
    EXPECT_FALSE(client.UsesBufferObjects());
    EXPECT_EQ(Differing(buffered, fromClient), 0u);
  }
  gl = driver;
}
