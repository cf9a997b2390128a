// The viewer's texture builder against a real context: materials naming
// the same maps share one texture (built once, with the texels the
// rendering library's own build gives), a failing map is reported once for
// all the materials it befalls, and the textures of a model stay within
// their budget of decoded pixels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/viewer/viewer_textures.h"
#include "ketrel2/model/model.h"
#include "ketrel2/render/material_texture.h"
#include "support/gl_context.h"
#include "support/image_files.h"

using namespace ketrel2;

namespace {

std::vector<uint8_t> Texels(GLuint name) { return ReadTexture(name).Texels; }

// glIsTexture, which the drawing code never needs.
bool IsTexture(GLuint name) {
  using TIsTexture = GLboolean (*)(GLuint);
  auto isTexture = reinterpret_cast<TIsTexture>(SDL_GL_GetProcAddress("glIsTexture"));
  return isTexture != nullptr && isTexture(name) == GL_TRUE;
}

class ViewerTexturesGl : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(context.Ok()) << context.Error(); }

  T3dsMaterial& Material(const std::string& texture, const std::string& opacity = "", const std::string& bump = "") {
    T3dsMaterial& m = *model.CreateMaterial();
    // Appended, not "m" + std::to_string(...): GCC 12 at -O3 warns falsely
    // (-Wrestrict, its bug 105329) on a literal joined to a temporary.
    m.Name = std::string("m").append(std::to_string(model.Materials.size()));
    model.Materials.push_back(&m);
    m.HasTexture = !texture.empty();
    m.TextureName = texture;
    m.HasOpacityMap = !opacity.empty();
    m.OpacityMapName = opacity;
    m.HasBumpMap = !bump.empty();
    m.BumpMapName = bump;
    m.Alpha = 0.5f;
    return m;
  }

  TGlContext context{64, 64};
  TScratchFolder folder;
  TAll3dsMesh model;
};

TEST_F(ViewerTexturesGl, MaterialsNamingTheSameMapsShareOneTextureBuiltOnce) {
  folder.Write("textures/stone.tga", TgaBytes(PatternPicture(16, 8, 3)));
  folder.Write("textures/mask.bmp", BmpBytes(PatternPicture(16, 8, 3)));
  TViewerTextureBuilder builder({folder.Path(), folder.Path() + "textures/"});
  std::vector<T3dsMaterial*> plain, masked;
  for (int i = 0; i < 50; ++i) {
    // The names differ in letter case; the file they find is one.
    plain.push_back(&Material(i % 2 ? "Stone.TGA" : "stone.tga"));
    masked.push_back(&Material("stone.tga", "MASK.bmp"));
  }
  // Once the first of each is built, the files change: the others must not
  // read them again.
  builder.BuildTexture(*plain[0]);
  builder.BuildTexture(*masked[0]);
  folder.Write("textures/stone.tga", "no longer a picture");
  folder.Write("textures/mask.bmp", "no longer a picture");
  for (int i = 1; i < 50; ++i) {
    builder.BuildTexture(*plain[static_cast<size_t>(i)]);
    builder.BuildTexture(*masked[static_cast<size_t>(i)]);
  }
  EXPECT_TRUE(builder.Problems().empty()) << builder.Problems()[0].Reason;
  EXPECT_EQ(builder.TexturesBuilt(), 2u);
  EXPECT_EQ(builder.PixelBytes(), 16 * 8 * 3 + 16 * 8 * 4);
  for (int i = 0; i < 50; ++i) {
    const T3dsMaterial& p = *plain[static_cast<size_t>(i)];
    const T3dsMaterial& m = *masked[static_cast<size_t>(i)];
    ASSERT_NE(p.TextureId, 0u);
    EXPECT_EQ(p.TextureId, plain[0]->TextureId);
    EXPECT_EQ(m.TextureId, masked[0]->TextureId);
    EXPECT_EQ(MaterialImage(p), MaterialImage(*plain[0]));
    // What building the set does to a material is done to each: the
    // opacity map makes it count as opaque, the plain ones keep their alpha.
    EXPECT_EQ(m.Alpha, 1.0f);
    EXPECT_EQ(p.Alpha, 0.5f);
  }
  EXPECT_NE(plain[0]->TextureId, masked[0]->TextureId);

  // The shared texture holds what the rendering library builds for one
  // material from the same files.
  folder.Write("textures/stone.tga", TgaBytes(PatternPicture(16, 8, 3)));
  folder.Write("textures/mask.bmp", BmpBytes(PatternPicture(16, 8, 3)));
  T3dsMaterial& alone = Material("stone.tga", "mask.bmp");
  BuildMaterialTexture(alone, [&](const std::string& name) { return folder.Path() + "textures/" + name; });
  EXPECT_EQ(Texels(masked[7]->TextureId), Texels(alone.TextureId));

  // The texture lives while any material shows it.
  const GLuint shared = plain[0]->TextureId;
  for (int i = 0; i < 49; ++i) plain[static_cast<size_t>(i)]->Texture.reset();
  EXPECT_TRUE(IsTexture(shared));
  plain[49]->Texture.reset();
  EXPECT_FALSE(IsTexture(shared));
}

TEST_F(ViewerTexturesGl, AFailingMapIsReportedOnceForAllTheMaterialsItBefalls) {
  folder.Write("broken.png", "\x89PNG\r\n\x1a\nbroken");
  folder.Write("colour.tga", TgaBytes(PatternPicture(4, 4, 3)));
  TViewerTextureBuilder builder({folder.Path()});
  constexpr int kMaterials = 100000;
  for (int i = 0; i < kMaterials; ++i) {
    builder.BuildTexture(Material("broken.png"));
    builder.BuildTexture(Material("missing.tga"));
    // A good colour texture with a broken bump map: drawn with the colour.
    builder.BuildTexture(Material("colour.tga", "", "broken.png"));
  }
  ASSERT_EQ(builder.Problems().size(), 2u);
  EXPECT_EQ(builder.Problems()[0].Map, "broken.png");
  EXPECT_NE(builder.Problems()[0].Reason.find("PNG"), std::string::npos) << builder.Problems()[0].Reason;
  EXPECT_EQ(builder.Problems()[0].Material, "m0");
  EXPECT_EQ(builder.Problems()[0].OtherMaterials, 2 * kMaterials - 1);
  EXPECT_EQ(builder.Problems()[1].Map, "missing.tga");
  EXPECT_EQ(builder.Problems()[1].Reason, "not found");
  EXPECT_EQ(builder.Problems()[1].OtherMaterials, kMaterials - 1);
  EXPECT_EQ(builder.TexturesBuilt(), 1u);
  const T3dsMaterial& last = *model.Materials.back();
  EXPECT_TRUE(last.HasTexture && !last.HasBumpMap);
  EXPECT_NE(last.TextureId, 0u);
  const T3dsMaterial& broken = *model.Materials[model.Materials.size() - 3];
  EXPECT_FALSE(broken.HasTexture);
  EXPECT_EQ(broken.TextureId, 0u);
}

TEST_F(ViewerTexturesGl, TexturesBeyondTheBudgetOfDecodedPixelsAreLeftOut) {
  for (const char* name : {"a.tga", "b.tga", "c.tga"}) folder.Write(name, TgaBytes(PatternPicture(8, 8, 3)));
  // Room for two 8 x 8 RGB pictures, not three.
  TViewerTextureBuilder builder({folder.Path()}, 2 * 8 * 8 * 3 + 10);
  T3dsMaterial& a = Material("a.tga");
  T3dsMaterial& b = Material("b.tga", "", "b.tga");  // merged: 8 x 8 with alpha
  T3dsMaterial& c = Material("c.tga");
  T3dsMaterial& c2 = Material("c.tga", "c.tga");
  T3dsMaterial& a2 = Material("a.tga");
  for (T3dsMaterial* m : {&a, &b, &c, &c2, &a2}) builder.BuildTexture(*m);
  EXPECT_EQ(builder.PixelBytes(), 8 * 8 * 3 + 8 * 8 * 3);  // a and c
  EXPECT_EQ(builder.TexturesBuilt(), 2u);
  ASSERT_EQ(builder.Problems().size(), 2u);
  EXPECT_EQ(builder.Problems()[0].Material, b.Name);
  EXPECT_NE(builder.Problems()[0].Reason.find("beyond 1 MiB"), std::string::npos) << builder.Problems()[0].Reason;
  EXPECT_EQ(builder.Problems()[1].Material, c2.Name);
  // The refused ones are drawn with their colours alone, their alpha kept.
  for (T3dsMaterial* m : {&b, &c2}) {
    EXPECT_FALSE(m->HasTexture || m->HasOpacityMap || m->HasBumpMap) << m->Name;
    EXPECT_EQ(m->TextureId, 0u);
    EXPECT_EQ(m->Alpha, 0.5f);
  }
  // A set within the budget is still shared by a later material.
  EXPECT_NE(a.TextureId, 0u);
  EXPECT_EQ(a2.TextureId, a.TextureId);
  EXPECT_NE(c.TextureId, 0u);
}

}  // namespace
