// Materials against a real context: the texels GL holds after LoadTexture
// (read back with glGetTexImage), and the texture-unit state that two
// ApplyMaterial calls in a row leave behind.
#include <gtest/gtest.h>

#include "ketrel2/model/model.h"
#include "ketrel2/render/glbitmap.h"
#include "support/gl_context.h"
#include "support/image_files.h"
#include "ketrel2/render/material_texture.h"
#include "ketrel2/render/material_state.h"

using namespace ketrel2;

namespace {

// Texels holds four bytes per texel, row 0 being GL's first row, which is the picture's bottom
// after the flip. In a texture 2 wide, x 1 in row 3 starts at byte (3 * 2 + 1) * 4 = 28. The
// pointer leads into t.Texels, so t must outlive it, and nothing checks the range of x or row.
const uint8_t* Texel(const TTexture& t, int x, int row) {
  return &t.Texels[(static_cast<size_t>(row) * t.Width + x) * 4];
}

// Members are destroyed in reverse order of declaration, so context has to stay first: the GL
// context then outlives the model.
class MaterialGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context.Ok()) << context.Error();
    // The tests name their pictures without a folder; this path points the model at the scratch
    // folder they are written to.
    model.TexturePath = folder.Path();
  }
  // A test may hold the returned reference while it creates another material, so creating one must
  // not move the earlier ones.
  T3dsMaterial& Material() { return *model.CreateMaterial(); }

  TGlContext context{64, 64};
  TScratchFolder folder;
  TAll3dsMesh model;
};

TEST_F(MaterialGlTest, ColourTextureIsUploadedFlippedAsRgb) {
  // 2 x 4 RGB: 6-byte rows, which the default unpack alignment would
  // misread.
  TTestPicture picture = PatternPicture(2, 4, 3);
  folder.Write("c.tga", TgaBytes(picture));
  folder.Write("c.bmp", BmpBytes(picture));
  // The same picture as TGA (rows stored bottom first) and as BMP reaches GL
  // alike: the image's first row is the picture's top, and after the flip it
  // is GL's last row.
  for (const char* name : {"C.TGA", "c.bmp"}) {
    // The file on disk is c.tga, so on a case-sensitive file system the name C.TGA loads only if
    // the lookup ignores case.
    SCOPED_TRACE(name);
    T3dsMaterial& material = Material();
    material.HasTexture = true;
    material.TextureName = name;
    LoadTexture(material);
    ASSERT_NE(material.TextureId, 0u);
    TTexture t = ReadTexture(material.TextureId);
    ASSERT_EQ(t.Width, 2);
    ASSERT_EQ(t.Height, 4);
    EXPECT_EQ(t.InternalFormat, GL_RGB);
    for (int row = 0; row < 4; ++row)
      for (int x = 0; x < 2; ++x) {
        // Row 0 in GL is compared with picture row 3, and row 3 with picture row 0. The picture
        // has no alpha, so 255 is expected in the fourth byte.
        const uint8_t* want = picture.At(x, 3 - row);
        const uint8_t* got = Texel(t, x, row);
        EXPECT_EQ((std::vector<int>{got[0], got[1], got[2], got[3]}), (std::vector<int>{want[0], want[1], want[2], 255}))
            << x << "," << row;
      }
  }
  // Mipmapped, repeating, linear magnification, GL's default minification.
  GLint value = 0;
  // Level 2 of a 2 x 4 texture is 1 x 1, as a width never halves below 1; a level that was not
  // made would report 0. This query and the ones below read the texture bound to the active unit,
  // so the one from the loop must still be bound.
  gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &value);
  EXPECT_EQ(value, 1);
  gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
  EXPECT_EQ(value, GL_NEAREST_MIPMAP_LINEAR);
  gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
  EXPECT_EQ(value, GL_LINEAR);
  gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
  EXPECT_EQ(value, GL_REPEAT);
  gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
  EXPECT_EQ(value, GL_REPEAT);
  gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &value);
  EXPECT_EQ(value, 4);  // put back
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MaterialGlTest, JpegColourWithTgaBumpMapMergesTheGreyLevelAsAlpha) {
  // One solid colour keeps JPEG's loss within the tolerance of 3 used below. The bump map is a
  // TGA, which loses nothing, so its alpha can be compared exactly.
  TTestPicture colour = SolidPicture(8, 8, 3, 200, 100, 50);
  TTestPicture bump = PatternPicture(8, 8, 3);
  folder.Write("c.jpg", JpegBytes(colour));
  folder.Write("b.tga", TgaBytes(bump));
  T3dsMaterial& material = Material();
  material.HasTexture = material.HasBumpMap = true;
  material.TextureName = "c.jpg";
  material.BumpMapName = "b.tga";
  LoadTexture(material);
  TTexture t = ReadTexture(material.TextureId);
  ASSERT_EQ(t.Width, 8);
  ASSERT_EQ(t.Height, 8);
  EXPECT_EQ(t.InternalFormat, GL_RGBA);
  for (int row = 0; row < 8; ++row)
    for (int x = 0; x < 8; ++x) {
      const uint8_t* b = bump.At(x, 7 - row);  // the bump map's top row ends as GL's last
      const uint8_t* got = Texel(t, x, row);
      EXPECT_NEAR(got[0], 200, 3);
      EXPECT_NEAR(got[1], 100, 3);
      EXPECT_NEAR(got[2], 50, 3);
      // The mean is cut to a whole number: 10, 20 and 31 give 61 / 3 = 20.
      EXPECT_EQ(got[3], (b[0] + b[1] + b[2]) / 3) << x << "," << row;
    }
}

TEST_F(MaterialGlTest, BumpMapOfAnotherSizeAddsNoAlpha) {
  // The widths agree and only the heights differ, so comparing widths alone would wrongly merge
  // the two.
  folder.Write("c.tga", TgaBytes(PatternPicture(4, 4, 3)));
  folder.Write("b.tga", TgaBytes(PatternPicture(4, 2, 3)));
  T3dsMaterial& material = Material();
  material.HasTexture = material.HasBumpMap = true;
  material.TextureName = "c.tga";
  material.BumpMapName = "b.tga";
  LoadTexture(material);
  EXPECT_EQ(ReadTexture(material.TextureId).InternalFormat, GL_RGB);
}

TEST_F(MaterialGlTest, OpacityMapAloneGivesWhiteWithInvertedGreyAsAlpha) {
  TTestPicture map = PatternPicture(4, 2, 3);
  folder.Write("o.bmp", BmpBytes(map));
  T3dsMaterial& material = Material();
  material.HasOpacityMap = true;
  material.OpacityMapName = "o.bmp";
  // Starts away from 1 so that the reset by LoadTexture shows; the opacity then comes from the
  // texture alone.
  material.Alpha = 0.3f;
  LoadTexture(material);
  EXPECT_TRUE(material.HasTexture);
  EXPECT_EQ(material.Alpha, 1.0f);
  TTexture t = ReadTexture(material.TextureId);
  ASSERT_EQ(t.Width, 4);
  ASSERT_EQ(t.Height, 2);
  EXPECT_EQ(t.InternalFormat, GL_RGBA);
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 4; ++x) {
      const uint8_t* m = map.At(x, 1 - row);  // BMP rows come top first
      const uint8_t* got = Texel(t, x, row);
      // The mean is cut first and then inverted: a sum of 61 gives 255 - 20 = 235, whereas (765 -
      // 61) / 3 would give 234.
      EXPECT_EQ((std::vector<int>{got[0], got[1], got[2], got[3]}),
                (std::vector<int>{255, 255, 255, 255 - (m[0] + m[1] + m[2]) / 3}))
          << x << "," << row;
    }
}

// Leaves the given unit active, which decides what a later binding query reads.
GLint TexEnv(GLenum unit, GLenum name) {
  gl.ActiveTexture(unit);
  GLint value = 0;
  gl.GetTexEnviv(GL_TEXTURE_ENV, name, &value);
  return value;
}

// Each texture unit has its own GL_TEXTURE_2D switch, so the unit is selected first and stays
// selected afterwards.
bool Enabled(GLenum unit, GLenum cap) {
  gl.ActiveTexture(unit);
  return gl.IsEnabled(cap) == GL_TRUE;
}

// Does not change the active unit; for GL_TEXTURE_BINDING_2D the answer is that of whichever unit
// is active.
GLint Integer(GLenum name) {
  GLint value = 0;
  gl.GetIntegerv(name, &value);
  return value;
}

TEST_F(MaterialGlTest, TwoApplicationsInARowLeaveOnlyTheSecondMaterialsTextureState) {
  folder.Write("c.tga", TgaBytes(PatternPicture(4, 4, 3)));
  folder.Write("b.tga", TgaBytes(PatternPicture(4, 4, 3)));
  T3dsMaterial& bumped = Material();
  bumped.HasTexture = bumped.HasBumpMap = true;
  bumped.TextureName = "c.tga";
  bumped.BumpMapName = "b.tga";
  bumped.Alpha = 0.7f;
  LoadTexture(bumped);
  T3dsMaterial& plain = Material();
  plain.HasTexture = true;
  plain.TextureName = "c.tga";
  plain.TwoSided = true;
  LoadTexture(plain);
  // Both materials use the same colour picture, so the binding checks can tell them apart only if
  // each has its own texture.
  ASSERT_NE(plain.TextureId, bumped.TextureId);

  ApplyMaterial(bumped);
  // The bump set-up: both units on the same texture, combine on both.
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
  // Has to come before the first Enabled or TexEnv call, while unit 1 is still active from
  // ApplyMaterial.
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(bumped.TextureId));
  EXPECT_TRUE(Enabled(GL_TEXTURE1, GL_TEXTURE_2D));
  EXPECT_EQ(TexEnv(GL_TEXTURE1, GL_COMBINE_ALPHA), GL_ADD_SIGNED);
  EXPECT_EQ(TexEnv(GL_TEXTURE0, GL_TEXTURE_ENV_MODE), GL_COMBINE);
  EXPECT_EQ(TexEnv(GL_TEXTURE0, GL_COMBINE_RGB), GL_MODULATE);
  // The TexEnv calls just above selected unit 0, so this reads the binding of unit 0.
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(bumped.TextureId));
  // Without this the second call would start on unit 0, and the check for GL_TEXTURE0 below would
  // pass even if ApplyMaterial never switched back.
  gl.ActiveTexture(GL_TEXTURE1);  // as ApplyMaterial left it

  ApplyMaterial(plain);
  // One saved group remains, the second material's. A depth of 2 would mean the first was never
  // popped, and the stack would overflow after enough materials.
  EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), 1);
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(plain.TextureId));
  EXPECT_TRUE(Enabled(GL_TEXTURE0, GL_TEXTURE_2D));
  EXPECT_EQ(TexEnv(GL_TEXTURE0, GL_TEXTURE_ENV_MODE), GL_MODULATE);
  EXPECT_EQ(TexEnv(GL_TEXTURE0, GL_COMBINE_RGB), GL_MODULATE);  // GL's default
  EXPECT_FALSE(Enabled(GL_TEXTURE1, GL_TEXTURE_2D));
  EXPECT_EQ(TexEnv(GL_TEXTURE1, GL_TEXTURE_ENV_MODE), GL_MODULATE);
  EXPECT_EQ(TexEnv(GL_TEXTURE1, GL_COMBINE_ALPHA), GL_MODULATE);
  // Outside the texture group: the first material's blend function stays;
  // alpha test and culling are the second's.
  EXPECT_EQ(Integer(GL_BLEND_SRC), GL_SRC_ALPHA);
  EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_FALSE(gl.IsEnabled(GL_ALPHA_TEST));
  EXPECT_FALSE(gl.IsEnabled(GL_CULL_FACE));
  // The first pop of all found nothing to restore and raised no error.
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MaterialGlTest, AllThreeMapsLeaveUnit0AtTheRestoredEnvironment) {
  folder.Write("c.tga", TgaBytes(PatternPicture(4, 4, 3)));
  T3dsMaterial& material = Material();
  material.HasTexture = material.HasOpacityMap = material.HasBumpMap = true;
  // One file serves as all three maps, so their sizes are sure to match.
  material.TextureName = material.OpacityMapName = material.BumpMapName = "c.tga";
  LoadTexture(material);
  ApplyMaterial(material);
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
  EXPECT_TRUE(gl.IsEnabled(GL_ALPHA_TEST));
  EXPECT_EQ(Integer(GL_BLEND_DST), GL_ZERO);
  EXPECT_TRUE(Enabled(GL_TEXTURE0, GL_TEXTURE_2D));
  // With a bump map but no opacity map this unit is set to GL_COMBINE, as the test above shows;
  // here it stays at GL_MODULATE.
  EXPECT_EQ(TexEnv(GL_TEXTURE0, GL_TEXTURE_ENV_MODE), GL_MODULATE);
  EXPECT_TRUE(Enabled(GL_TEXTURE1, GL_TEXTURE_2D));
  // The second stage overwrote the first on unit 1.
  EXPECT_EQ(TexEnv(GL_TEXTURE1, GL_TEXTURE_ENV_MODE), GL_COMBINE);
  // Replacing with GL_PREVIOUS hands on the colour from unit 0 unchanged, so this stage affects
  // only alpha, whose first operand is taken inverted.
  EXPECT_EQ(TexEnv(GL_TEXTURE1, GL_COMBINE_RGB), GL_REPLACE);
  EXPECT_EQ(TexEnv(GL_TEXTURE1, GL_SOURCE0_RGB), GL_PREVIOUS);
  EXPECT_EQ(TexEnv(GL_TEXTURE1, GL_OPERAND0_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
