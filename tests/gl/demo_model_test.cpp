// The demo's own model (data/) in a real context, through the scene: every
// caster throws a shadow onto the visible floor for the whole swing of the
// light, and the shadows move with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "apps/demo/glapp.h"
#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"
#include "support/gl_context.h"

using namespace ketrel2;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

uint32_t gTicks = 0;

// Window column of a model point through the scene's camera (the floor and
// the casters lie in front of the eye, so the division is safe).
int Column(float x, float y) {
  double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
  double nx = f / (double(kWidth) / kHeight) * (x - 0.5) / (y + 2.0);
  return static_cast<int>((nx + 1.0) * 0.5 * kWidth);
}

class DemoModel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context.Ok()) << context.Error();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(KETREL_SOURCE_DIR) / "data");
    ScenePlatform.TickCount = [] { return gTicks; };
    SetupScene();
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    glu.Perspective(45.0, double(kWidth) / kHeight, 1.0, 100.0);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
  }
  void TearDown() override {
    ReleaseScene();
    ScenePlatform = TScenePlatform{};
    std::filesystem::current_path(previous_);
  }

  // One frame with the light at sin(ticks / 1000) * 5.
  void Frame(uint32_t ticks) {
    gTicks = ticks;
    RenderFrame();
    gl.Finish();
    colour = context.ReadColour();
    stencil = context.ReadStencil();
    if (const char* folder = std::getenv("KETREL_FRAME_DUMP")) {
      std::string name = std::string(folder) + "/frame-" + std::to_string(ticks) + ".ppm";
      if (std::FILE* file = std::fopen(name.c_str(), "wb")) {
        std::fprintf(file, "P6 %d %d 255\n", kWidth, kHeight);
        std::fwrite(colour.data(), 1, colour.size(), file);
        std::fclose(file);
      }
    }
  }
  // Pixels with a count above 0 between two window columns.
  size_t Shadowed(int from, int to) const {
    size_t n = 0;
    for (int row = 0; row < kHeight; ++row)
      for (int column = std::max(from, 0); column < std::min(to, kWidth); ++column)
        if (stencil[static_cast<size_t>(row) * kWidth + static_cast<size_t>(column)] > 0) ++n;
    return n;
  }

  TGlContext context{kWidth, kHeight};
  std::vector<unsigned char> colour;
  std::vector<unsigned char> stencil;

 private:
  std::filesystem::path previous_;
};

}  // namespace

TEST_F(DemoModel, HasTheMeshesTexturesAndBoneTheDemoShows) {
  TAll3dsMesh* model = SceneModel();
  ASSERT_NE(model, nullptr);
  ASSERT_GE(model->NumMeshes, 4);
  for (T3dsMaterial* material : model->Materials) {
    EXPECT_TRUE(material->HasTexture) << material->Name;
    EXPECT_NE(material->TextureId, 0u) << material->Name;
  }
  bool bump = false;
  for (T3dsMaterial* material : model->Materials) bump = bump || material->HasBumpMap;
  EXPECT_TRUE(bump);
  // At least one mesh is drawn through a bone whose matrix both turns and
  // moves.
  ASSERT_EQ(model->NumSkeletons, 1);
  const TSkeleton* skeleton = model->Skeletons[0];
  bool turnedAndMoved = false;
  for (const T3dsMesh* mesh : model->Meshes)
    for (int32_t b : mesh->VertexBones) {
      if (b < 0 || b >= skeleton->NumBones) continue;
      const TMatrix44& m = skeleton->Bones[static_cast<size_t>(b)]->Matrix->Elements;
      bool turns = m[0] < 0.999f || m[5] < 0.999f || m[10] < 0.999f;
      bool moves = m[12] != 0 || m[13] != 0 || m[14] != 0;
      turnedAndMoved = turnedAndMoved || (turns && moves);
    }
  EXPECT_TRUE(turnedAndMoved);
}

TEST_F(DemoModel, EveryCasterThrowsAShadowOntoTheFloorForTheWholeSwing) {
  // The casters stand at x -0.45, 0.45 and 1.35 (y about 1); their shadows
  // run away from the viewer and to the side opposite the light.
  struct TCaster {
    const char* name;
    float x;
  };
  const TCaster casters[] = {{"crate", -0.45f}, {"drum", 0.45f}, {"wedge", 1.35f}};
  std::vector<std::vector<unsigned char>> frames;
  // Light x at -5, -2.9, 0, 2.9 and 5.
  for (uint32_t ticks : {4712u, 3760u, 0u, 620u, 1571u}) {
    SCOPED_TRACE(ticks);
    Frame(ticks);
    for (const TCaster& c : casters) {
      SCOPED_TRACE(c.name);
      EXPECT_GT(Shadowed(Column(c.x - 0.45f, 1.0f), Column(c.x + 0.45f, 1.0f)), 600u);
    }
    // Not black, not one colour.
    size_t distinct = 0;
    for (size_t i = 3; i < colour.size(); i += 3 * 97)
      if (colour[i] != colour[0] || colour[i + 1] != colour[1] || colour[i + 2] != colour[2]) ++distinct;
    EXPECT_GT(distinct, colour.size() / (3 * 97) / 2);
    frames.push_back(stencil);
  }
  // The shadows move: the counts at the two ends of the swing differ in many
  // pixels.
  size_t moved = 0;
  for (size_t i = 0; i < frames.front().size(); ++i) moved += (frames.front()[i] > 0) != (frames.back()[i] > 0);
  EXPECT_GT(moved, 2000u);
}
