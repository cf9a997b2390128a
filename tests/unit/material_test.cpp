// Materials: LoadTexture merges the maps into one uploaded image and finds
// its files by the lower-cased name; ApplyMaterial sends its state in a fixed
// order (checked on a recording of the calls); the texture handle deletes
// only a texture that exists; the GL texture builder runs LoadTexture.
#include <gtest/gtest.h>

#include <memory>

#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/render/glbitmap.h"
#include "ketrel2/render/material_texture.h"
#include "support/gl_recorder.h"
#include "support/image_files.h"
#include "ketrel2/render/material_state.h"

using namespace ketrel2;

namespace {

using TCalls = std::vector<std::string>;

// Joins the lists in the order given, so an expected recording can be compared whole: order,
// repeats and extra calls all count. For example, kStart, kBlackColours and one more call give 3 +
// 5 + 1 = 9 entries.
TCalls Concat(std::initializer_list<TCalls> parts) {
  TCalls out;
  for (const TCalls& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A material whose image object already holds texture name 1 (made on the
// recorder, whose calls are then cleared).
void GiveTexture(T3dsMaterial& material, TGlRecorder& recorder) {
  // The flag and the image object are separate facts about a material. With the flag alone
  // ApplyMaterial binds nothing, so both have to be set for a bind to show up in the recording.
  material.HasTexture = true;
  auto texture = std::make_unique<TMaterialTexture>();
  texture->Image.MakeWhite(2, 2);
  texture->Image.GenTexture();
  // The name has to be read before the move on the next line, which leaves the local pointer null.
  material.TextureId = texture->Image.TextureName();
  material.Texture = std::move(texture);
  // Drops the calls that creating the texture recorded, so that a test's recording begins with its
  // own first call.
  recorder.Clear();
}

// The opening when no entry of an earlier application is on the attribute stack: the depth is
// asked for, nothing is popped, one entry is pushed.
const TCalls kStart = {"glGetIntegerv(GL_ATTRIB_STACK_DEPTH)", "glPushAttrib(GL_TEXTURE_BIT)",
                       "glDisable(GL_TEXTURE_2D)"};
// The opening when an earlier application left its entry. The pop comes before the push, so the
// depth goes 1, 0, 1 and does not grow with the number of materials drawn.
const TCalls kRestart = {"glGetIntegerv(GL_ATTRIB_STACK_DEPTH)", "glPopAttrib()", "glPushAttrib(GL_TEXTURE_BIT)",
                         "glDisable(GL_TEXTURE_2D)"};
// What a newly created material sends when no colour has been set. Entry 1 is the diffuse colour,
// the one whose fourth value is the material's Alpha; the bump map test replaces that entry by its
// index.
const TCalls kBlackColours = {
    "glMaterialfv(GL_FRONT, GL_AMBIENT, [0, 0, 0, 1])", "glMaterialfv(GL_FRONT, GL_DIFFUSE, [0, 0, 0, 1])",
    "glMaterialfv(GL_FRONT, GL_SPECULAR, [0, 0, 0, 1])", "glMaterialfv(GL_FRONT, GL_SHININESS, [1])",
    "glMaterialfv(GL_FRONT, GL_EMISSION, [0, 0, 0, 1])"};
// The bind is entry 3 and names texture 1, the first name a fresh recorder gives out; a test with
// a second texture replaces that entry. Both glEnable calls belong to the expected sequence, since
// the comparison is exact.
const TCalls kUnit0 = {"glActiveTexture(GL_TEXTURE0)", "glEnable(GL_TEXTURE_2D)", "glEnable(GL_TEXTURE_2D)",
                       "glBindTexture(GL_TEXTURE_2D, 1)", "glDisable(GL_ALPHA_TEST)"};
// Follows kUnit0, which has just disabled the alpha test, so the enable must come later to take
// effect. The sequence leaves unit 1 active, and that decides where a following kFirstCombine
// lands.
const TCalls kOpacity = {"glEnable(GL_ALPHA_TEST)", "glActiveTexture(GL_TEXTURE1)", "glEnable(GL_TEXTURE_2D)",
                         "glEnable(GL_TEXTURE_2D)", "glBindTexture(GL_TEXTURE_2D, 1)"};
// Selects no unit itself, so its nine settings go to whichever unit is active: unit 0 straight
// after kUnit0, unit 1 after kOpacity. Colour is the texture times the previous colour; alpha is
// taken from the texture alone.
const TCalls kFirstCombine = {
    "glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA)"};
// Selects unit 1 itself, whatever came before. Colour passes through unchanged. GL_ADD_SIGNED adds
// its two arguments and subtracts 0.5, here (1 - texture alpha) + previous alpha - 0.5: a texture
// alpha of 0.3 and a previous alpha of 0.6 give 0.7 + 0.6 - 0.5 = 0.8, and equal alphas give 0.5.
const TCalls kSecondCombine = {
    "glActiveTexture(GL_TEXTURE1)",
    "glEnable(GL_TEXTURE_2D)",
    "glEnable(GL_TEXTURE_2D)",
    "glBindTexture(GL_TEXTURE_2D, 1)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_ADD_SIGNED)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_ONE_MINUS_SRC_ALPHA)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS)",
    "glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA)"};

TEST(ApplyMaterial, WithoutMapsSetsColoursAndCullingOnly) {
  TGlRecorder recorder;
  TAll3dsMesh model;
  T3dsMaterial& material = *model.CreateMaterial();
  ApplyMaterial(material);
  EXPECT_EQ(recorder.Calls, Concat({kStart, kBlackColours, {"glEnable(GL_CULL_FACE)"}}));

  // The second application restores what the first saved; two-sided turns
  // culling off.
  recorder.Clear();
  // Changing the flag between two applications of one material shows that culling is sent afresh
  // each time, enabled or disabled, and not left as the last material had it.
  material.TwoSided = true;
  ApplyMaterial(material);
  EXPECT_EQ(recorder.Calls, Concat({kRestart, kBlackColours, {"glDisable(GL_CULL_FACE)"}}));
  // One pop and one push in the second application balance, so two applications still leave a
  // single entry.
  EXPECT_EQ(recorder.AttribStackDepth, 1);
}

TEST(ApplyMaterial, HandsColoursOverRedFirstWithAmbientFromHalfTheDiffuse) {
  TGlRecorder recorder;
  TAll3dsMesh model;
  T3dsMaterial& material = *model.CreateMaterial();
  // Stored blue, green, red.
  material.Diffuse = {0.2f, 0.4f, 0.8f};
  material.Specular = {0.3f, 0.6f, 0.9f};
  // Stored but not used at first: until HasAmbient is set, the ambient colour is worked out from
  // the diffuse one.
  material.Ambient = {0.05f, 0.25f, 0.75f};
  material.Alpha = 0.5f;
  ApplyMaterial(material);
  // Diffuse is stored as 0.2, 0.4, 0.8 and sent reversed as 0.8, 0.4, 0.2; half of each gives the
  // ambient 0.4, 0.2, 0.1. The Alpha of 0.5 reaches only the diffuse entry, while the other
  // colours are sent with 1.
  EXPECT_EQ(recorder.Only({"glMaterialfv"}), (TCalls{"glMaterialfv(GL_FRONT, GL_AMBIENT, [0.4, 0.2, 0.1, 1])",
                                                     "glMaterialfv(GL_FRONT, GL_DIFFUSE, [0.8, 0.4, 0.2, 0.5])",
                                                     "glMaterialfv(GL_FRONT, GL_SPECULAR, [0.9, 0.6, 0.3, 1])",
                                                     "glMaterialfv(GL_FRONT, GL_SHININESS, [1])",
                                                     "glMaterialfv(GL_FRONT, GL_EMISSION, [0, 0, 0, 1])"}));
  recorder.Clear();
  // With the flag set the stored ambient is sent in full, not halved, and reversed in the same
  // way: 0.05, 0.25, 0.75 becomes 0.75, 0.25, 0.05.
  material.HasAmbient = true;
  ApplyMaterial(material);
  EXPECT_EQ(recorder.Only({"glMaterialfv(GL_FRONT, GL_AMBIENT"}),
            (TCalls{"glMaterialfv(GL_FRONT, GL_AMBIENT, [0.75, 0.25, 0.05, 1])"}));
}

TEST(ApplyMaterial, TextureAloneBindsUnit0) {
  // The recorder is declared before the model and so destroyed after it. The model's materials
  // delete their textures when they go, and those calls still need a recorder to arrive at.
  TGlRecorder recorder;
  TAll3dsMesh model;
  T3dsMaterial& material = *model.CreateMaterial();
  GiveTexture(material, recorder);
  ApplyMaterial(material);
  EXPECT_EQ(recorder.Calls, Concat({kStart, kBlackColours, kUnit0, {"glEnable(GL_CULL_FACE)"}}));
}

TEST(ApplyMaterial, OpacityMapEnablesTheAlphaTestAndBindsUnit1) {
  TGlRecorder recorder;
  TAll3dsMesh model;
  T3dsMaterial& material = *model.CreateMaterial();
  GiveTexture(material, recorder);
  material.HasOpacityMap = true;
  ApplyMaterial(material);
  // The alpha test is disabled by the unit 0 step and enabled again by the opacity step; swapping
  // the two would leave it off for a material that needs it.
  EXPECT_EQ(recorder.Calls, Concat({kStart, kBlackColours, kUnit0, kOpacity, {"glEnable(GL_CULL_FACE)"}}));
}

TEST(ApplyMaterial, BumpMapSetsTheBlendFunctionByAlphaAndBothCombineStages) {
  // The choice of blend function is an exact comparison with 1. The last case is the largest float
  // below 1 and still has to blend with GL_ONE_MINUS_SRC_ALPHA, so a comparison with a tolerance
  // would fail here.
  struct {
    float alpha;
    const char* blend;
  } cases[] = {
      {1.0f, "glBlendFunc(GL_SRC_ALPHA, GL_ZERO)"},
      {0.7f, "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)"},
      {0.99999994f, "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha);
    TGlRecorder recorder;
    TAll3dsMesh model;
    T3dsMaterial& material = *model.CreateMaterial();
    GiveTexture(material, recorder);
    material.HasBumpMap = true;
    material.Alpha = c.alpha;
    ApplyMaterial(material);
    TCalls colours = kBlackColours;
    // Alpha also appears in the diffuse colour, so entry 1 has to follow the case. The text must
    // match the recorder's way of writing the number, which is why the three spellings are given
    // as literals.
    colours[1] = "glMaterialfv(GL_FRONT, GL_DIFFUSE, [0, 0, 0, " + std::string(c.alpha == 1.0f ? "1" : c.alpha == 0.7f ? "0.7" : "0.99999994") + "])";
    // The first stage lands on unit 0, the one active after step 4a.
    EXPECT_EQ(recorder.Calls,
              Concat({kStart, colours, kUnit0, {c.blend}, kFirstCombine, kSecondCombine, {"glEnable(GL_CULL_FACE)"}}));
  }
}

TEST(ApplyMaterial, AllThreeMapsPutTheFirstCombineStageOnUnit1) {
  TGlRecorder recorder;
  TAll3dsMesh model;
  T3dsMaterial& material = *model.CreateMaterial();
  GiveTexture(material, recorder);
  material.HasOpacityMap = true;
  material.HasBumpMap = true;
  material.TwoSided = true;
  ApplyMaterial(material);
  // Only the position of kOpacity differs from the bump map case: it leaves unit 1 active, so
  // kFirstCombine is sent to unit 1 although its calls are the same. The material's Alpha is still
  // 1, hence GL_ZERO.
  EXPECT_EQ(recorder.Calls, Concat({kStart, kBlackColours, kUnit0, kOpacity, {"glBlendFunc(GL_SRC_ALPHA, GL_ZERO)"},
                                    kFirstCombine, kSecondCombine, {"glDisable(GL_CULL_FACE)"}}));
}

TEST(ApplyMaterial, PlainMaterialAfterABumpMappedOneTouchesOnlyUnit0) {
  TGlRecorder recorder;
  TAll3dsMesh model;
  T3dsMaterial& bumped = *model.CreateMaterial();
  GiveTexture(bumped, recorder);
  bumped.HasBumpMap = true;
  T3dsMaterial& plain = *model.CreateMaterial();
  GiveTexture(plain, recorder);  // texture name 2
  ApplyMaterial(bumped);
  // Discards the bumped material's calls but not the attribute entry it left, which is why the
  // expected sequence starts with kRestart.
  recorder.Clear();
  ApplyMaterial(plain);
  TCalls unit0 = kUnit0;
  unit0[3] = "glBindTexture(GL_TEXTURE_2D, 2)";
  // No call names unit 1. What the bumped material set there is taken back by the pop in kRestart,
  // so a plain material does not have to know what was drawn before it.
  EXPECT_EQ(recorder.Calls, Concat({kRestart, kBlackColours, unit0, {"glEnable(GL_CULL_FACE)"}}));
  EXPECT_EQ(recorder.AttribStackDepth, 1);
}

TEST(ApplyMaterial, TextureFlagWithoutABuiltTextureBindsNothing) {
  // Textures were skipped (or their load failed): the flag is set, no image
  // object exists.
  TGlRecorder recorder;
  TAll3dsMesh model;
  T3dsMaterial& material = *model.CreateMaterial();
  material.HasTexture = true;
  material.HasBumpMap = true;
  ApplyMaterial(material);
  EXPECT_EQ(recorder.Count("glBindTexture"), 0u);
  // Both combine stages are still sent, nine settings each, 9 + 9 = 18: they depend on the bump
  // map flag, while binding depends on the image object.
  EXPECT_EQ(recorder.Count("glTexEnvf"), 18u);
}

TEST(MaterialDestructor, DeletesOnlyATextureThatExists) {
  TScratchFolder folder;
  folder.Write("textures/good.tga", TgaBytes(PatternPicture(2, 2, 3)));
  // Declared outside the inner block, so that it is still recording when the model and its
  // materials are destroyed at the closing brace.
  TGlRecorder recorder;
  {
    TAll3dsMesh model;
    model.TexturePath = folder.Path() + "textures\\";
    model.CreateMaterial();                      // no texture
    model.CreateMaterial()->HasTexture = true;  // flag set, nothing built
    T3dsMaterial* failed = model.CreateMaterial();
    failed->HasTexture = true;
    failed->TextureName = "missing.tga";
    EXPECT_THROW(LoadTexture(*failed), TException);  // an image object, no name
    EXPECT_TRUE(failed->Texture);
    T3dsMaterial* textured = model.CreateMaterial();
    textured->HasTexture = true;
    textured->TextureName = "good.tga";
    LoadTexture(*textured);
    // The failed load before this one took no texture name, so the first successful load gets name
    // 1.
    EXPECT_EQ(textured->TextureId, 1u);
    T3dsMaterial* stale = model.CreateMaterial();
    stale->TextureId = 6;  // a name without a texture of the material's own is not its to delete
    // From here on only the destructors' calls are recorded. Five materials go, and one delete is
    // expected: of the five, only the textured one has an image object that holds a name.
    recorder.Clear();
  }
  EXPECT_EQ(recorder.Only({"glDeleteTextures"}), (TCalls{"glDeleteTextures(1, [1])"}));
}

class LoadTextureTest : public ::testing::Test {
 protected:
  // The folder is spelt with a capital and a backslash, while most tests write to "textures/".
  // Loading works only if the whole relative path is lower-cased and the separator converted.
  void SetUp() override { model.TexturePath = folder.Path() + "Textures\\"; }
  T3dsMaterial& NewMaterial() { return *model.CreateMaterial(); }
  // Turns the outcome into text, so that a table can compare messages directly. Only TException is
  // caught; another exception type would escape and fail the test.
  std::string Error(T3dsMaterial& material) {
    try {
      LoadTexture(material);
    } catch (const TException& e) {
      return e.what();
    }
    return "(loaded)";
  }

  // Members are destroyed in reverse order: the model first, while the recorder can still take its
  // delete calls, and the folder last.
  TScratchFolder folder;
  TGlRecorder recorder;
  TAll3dsMesh model;
};

TEST_F(LoadTextureTest, ColourTextureIsFlippedAndUploadedAsRgbMipmaps) {
  folder.Write("textures/wood.tga", TgaBytes(PatternPicture(3, 2, 3)));
  T3dsMaterial& material = NewMaterial();
  material.HasTexture = true;
  material.TextureName = "Wood.TGA";
  LoadTexture(material);
  EXPECT_EQ(material.TextureId, 1u);
  ASSERT_TRUE(MaterialImage(material));
  EXPECT_TRUE(MaterialImage(material)->Pixels().empty());  // released after upload
  // A row is 3 pixels of 3 bytes, 9 bytes, which is no multiple of the usual alignment of 4, so
  // the alignment is set to 1 for the upload. The value queried beforehand is put back afterwards,
  // so other uploads are not affected.
  EXPECT_EQ(recorder.Calls, (TCalls{
                                "glGenTextures(1)",
                                "glBindTexture(GL_TEXTURE_2D, 1)",
                                "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)",
                                "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT)",
                                "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
                                "glGetIntegerv(GL_UNPACK_ALIGNMENT)",
                                "glPixelStorei(GL_UNPACK_ALIGNMENT, 1)",  // 9-byte rows
                                "gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, 3, 2, GL_RGB, GL_UNSIGNED_BYTE)",
                                "glPixelStorei(GL_UNPACK_ALIGNMENT, 4)",
                            }));
}

TEST_F(LoadTextureTest, MapsAreFoundByTheLowerCasedNameWhateverTheCaseOnDisk) {
  // textures\Wood.JPG is read as textures/wood.jpg; a file stored with
  // capitals is still found by the case-tolerant open.
  const std::string jpeg = JpegBytes(SolidPicture(8, 8, 3, 90, 90, 90));
  for (const char* onDisk : {"textures/wood.jpg", "Textures/Wood.JPG"}) {
    SCOPED_TRACE(onDisk);
    // A folder for each case, so that the lower-case file from the first round cannot satisfy the
    // second, where only the capitalised name exists.
    TScratchFolder own;
    model.TexturePath = own.Path() + "textures\\";
    own.Write(onDisk, jpeg);
    T3dsMaterial& material = NewMaterial();
    material.HasTexture = true;
    material.TextureName = "Wood.JPG";
    EXPECT_EQ(Error(material), "(loaded)");
    EXPECT_NE(material.TextureId, 0u);
  }
}

TEST_F(LoadTextureTest, BumpMapOfTheSameSizeMakesAnRgbaUpload) {
  folder.Write("textures/c.tga", TgaBytes(PatternPicture(3, 2, 3)));
  folder.Write("textures/b.tga", TgaBytes(SolidPicture(3, 2, 3, 1, 2, 3)));
  // At 2 by 2 it does not match the 3 by 2 colour texture. Such a bump map is left out without an
  // error, and the upload stays GL_RGB.
  folder.Write("textures/small.tga", TgaBytes(SolidPicture(2, 2, 3, 1, 2, 3)));
  struct {
    const char* bump;
    const char* upload;
  } cases[] = {
      {"B.tga", "gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE)"},
      {"small.tga", "gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, 3, 2, GL_RGB, GL_UNSIGNED_BYTE)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bump);
    recorder.Clear();
    T3dsMaterial& material = NewMaterial();
    material.HasTexture = material.HasBumpMap = true;
    material.TextureName = "c.tga";
    material.BumpMapName = c.bump;
    material.Alpha = 0.5f;
    LoadTexture(material);
    EXPECT_EQ(recorder.Only({"gluBuild2DMipmaps"}), (TCalls{c.upload}));
    EXPECT_EQ(material.Alpha, 0.5f);  // only an opacity map resets it
  }
}

TEST_F(LoadTextureTest, OpacityOrBumpMapAloneGetsAWhiteBaseOfTheMapsSize) {
  folder.Write("textures/o.bmp", BmpBytes(SolidPicture(5, 4, 3, 30, 60, 90)));
  for (bool opacity : {true, false}) {
    SCOPED_TRACE(opacity);
    recorder.Clear();
    T3dsMaterial& material = NewMaterial();
    (opacity ? material.HasOpacityMap : material.HasBumpMap) = true;
    (opacity ? material.OpacityMapName : material.BumpMapName) = "o.bmp";
    material.Alpha = 0.25f;
    LoadTexture(material);
    // Set by the load itself: the white base counts as a texture, so ApplyMaterial will bind it
    // although the material named no colour texture.
    EXPECT_TRUE(material.HasTexture);
    // An opacity map resets Alpha from 0.25 to 1, whereas a bump map leaves it as it was.
    EXPECT_EQ(material.Alpha, opacity ? 1.0f : 0.25f);
    ASSERT_TRUE(MaterialImage(material));
    EXPECT_EQ(MaterialImage(material)->Width(), 5);
    EXPECT_TRUE(MaterialImage(material)->HasAlpha());
    EXPECT_EQ(recorder.Only({"gluBuild2DMipmaps"}),
              (TCalls{"gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 5, 4, GL_RGBA, GL_UNSIGNED_BYTE)"}));
  }
}

TEST_F(LoadTextureTest, NoMapsNoImage) {
  T3dsMaterial& material = NewMaterial();
  LoadTexture(material);
  // Without a map not even an empty image object is made, unlike a failed load, which leaves one
  // behind.
  EXPECT_FALSE(material.Texture);
  EXPECT_FALSE(material.HasTexture);
  EXPECT_TRUE(recorder.Calls.empty());
}

TEST_F(LoadTextureTest, FailuresStopAtOnceAndLeaveNoTextureName) {
  folder.Write("textures/good.tga", TgaBytes(PatternPicture(2, 2, 3)));
  folder.Write("textures/bad.tga", "not a picture");
  const std::string lowerFolder = folder.Path() + "textures\\";
  struct {
    bool texture, opacity, bump;
    const char* name;
    std::string error;
    // A colour texture's flag was set before the load and stays set. For a map alone the load
    // would set it, and a failure comes before that point.
    bool hasTextureAfter;
  } cases[] = {
      {true, false, false, "Missing.TGA", "Cannot open file " + lowerFolder + "missing.tga", true},
      {false, true, false, "Missing.TGA", "Cannot open file " + lowerFolder + "missing.tga", false},
      {false, false, true, "bad.tga",
       "TglBitmap.LoadFromStream - Couldn't load Stream. It's possible to be an unknow Streamtype.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    recorder.Clear();
    T3dsMaterial& material = NewMaterial();
    material.HasTexture = c.texture;
    material.HasOpacityMap = c.opacity;
    material.HasBumpMap = c.bump;
    // All three names are the same; the flags alone decide which map is read.
    material.TextureName = material.OpacityMapName = material.BumpMapName = c.name;
    material.Alpha = 0.5f;
    EXPECT_EQ(Error(material), c.error);
    EXPECT_TRUE(material.Texture);  // the image object created so far stays
    EXPECT_EQ(material.HasTexture, c.hasTextureAfter);
    EXPECT_EQ(material.TextureId, 0u);
    // The reset to 1 that an opacity map brings happens only once that map has loaded, so a
    // failure leaves Alpha alone.
    EXPECT_EQ(material.Alpha, 0.5f);
    // Failing before the first GL call means that no texture name is generated that somebody would
    // have to delete.
    EXPECT_TRUE(recorder.Calls.empty());
  }
  // A broken bump map behind a good colour texture: no upload either.
  T3dsMaterial& material = NewMaterial();
  // The colour texture loads first and the bump map then fails. Uploading waits until the maps are
  // merged, so a half-finished image never reaches GL.
  material.HasTexture = material.HasBumpMap = true;
  material.TextureName = "good.tga";
  material.BumpMapName = "bad.tga";
  EXPECT_NE(Error(material), "(loaded)");
  EXPECT_TRUE(material.HasTexture);
  EXPECT_EQ(material.TextureId, 0u);
  EXPECT_EQ(recorder.Count("gluBuild2DMipmaps"), 0u);
}

}  // namespace

namespace {

// The builder a scene installs: it runs LoadTexture on each material the
// model's loader hands it, and may report failures and go on.
class GlTextureBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("textures/good.tga", TgaBytes(PatternPicture(2, 2, 3)));
    model.TexturePath = folder.Path() + "textures\\";
    // The model is given only the address. The builder is declared before the model and therefore
    // outlives it.
    model.TextureBuilder = &builder;
  }
  T3dsMaterial& AddTextured(const std::string& name, const std::string& picture) {
    T3dsMaterial* material = model.CreateMaterial();
    material->Name = name;
    material->HasTexture = true;
    material->TextureName = picture;
    // CreateMaterial alone does not put a material in the list that LoadTextures goes through; the
    // list and NumMaterials have to be brought up to date together.
    model.Materials.push_back(material);
    ++model.NumMaterials;
    return *material;
  }

  TScratchFolder folder;
  TGlRecorder recorder;
  TGlTextureBuilder builder;
  TAll3dsMesh model;
};

}  // namespace

TEST_F(GlTextureBuilderTest, BuildsWhatLoadTextureBuildsInMaterialOrder) {
  T3dsMaterial& first = AddTextured("first", "Good.TGA");
  T3dsMaterial& second = AddTextured("second", "good.tga");
  model.LoadTextures();
  EXPECT_EQ(first.TextureId, 1u);
  EXPECT_EQ(second.TextureId, 2u);
  // A copy, because the recorder is cleared before the second run.
  const TCalls viaBuilder = recorder.Calls;

  // The same material treated by LoadTexture directly sends the same calls.
  TAll3dsMesh direct;
  direct.TexturePath = model.TexturePath;
  recorder.Clear();
  // The bind calls contain the texture names. Without starting again at 1 the direct run would get
  // names 3 and 4, and the recordings would differ for that reason alone.
  recorder.NextTextureName = 1;
  for (const char* picture : {"Good.TGA", "good.tga"}) {
    T3dsMaterial* material = direct.CreateMaterial();
    material->HasTexture = true;
    material->TextureName = picture;
    LoadTexture(*material);
  }
  EXPECT_EQ(recorder.Calls, viaBuilder);
  EXPECT_EQ(recorder.Count("gluBuild2DMipmaps"), 2u);
}

TEST_F(GlTextureBuilderTest, FailureEndsTheLoadUnlessReportedThenTheNextMaterialIsBuilt) {
  T3dsMaterial& missing = AddTextured("missing", "Missing.tga");
  T3dsMaterial& good = AddTextured("good", "good.tga");
  const std::string expected = "Cannot open file " + folder.Path() + "textures\\missing.tga";
  try {
    model.LoadTextures();
    ADD_FAILURE() << "no error";
  } catch (const TException& e) {
    EXPECT_EQ(std::string(e.what()), expected);
  }
  // Without a handler the exception leaves LoadTextures at the first material, so the second one
  // is never reached.
  EXPECT_EQ(good.TextureId, 0u);

  std::vector<std::string> reported;
  // Installing a handler changes the outcome for the same model: the error is handed over with its
  // material, and the loop goes on to the next one.
  builder.OnFailure = [&](T3dsMaterial& material, const std::exception& error) {
    reported.push_back(material.Name + ": " + error.what());
  };
  model.LoadTextures();
  EXPECT_EQ(reported, (std::vector<std::string>{"missing: " + expected}));
  EXPECT_EQ(missing.TextureId, 0u);
  EXPECT_TRUE(missing.HasTexture);
  EXPECT_NE(good.TextureId, 0u);
}

TEST_F(GlTextureBuilderTest, WithoutEntryPointsItRaisesAnErrorInsteadOfCallingThroughNull) {
  AddTextured("m", "good.tga");
  // The entry points are global tables that the recorder has filled. They are saved here and put
  // back before the assertions, so that the fixture is torn down with the tables it was set up
  // with.
  const TGlFunctions savedGl = gl;
  const TGluFunctions savedGlu = glu;
  gl = TGlFunctions{};
  glu = TGluFunctions{};
  std::string error = "(none)";
  try {
    model.LoadTextures();
  } catch (const TException& e) {
    error = e.what();
  }
  gl = savedGl;
  glu = savedGlu;
  EXPECT_EQ(error, "Cannot build textures without an OpenGL context");
  // The check for entry points comes before any image object is made, so the material is
  // untouched, in contrast to a load that fails on its file.
  EXPECT_EQ(model.GetMaterial(0)->Texture, nullptr);
}
