// A material's texture and its OpenGL state.
//
// LoadTexture merges the colour texture, the opacity map and the bump map
// into one image and uploads it once. ApplyMaterial sets the material
// colours and the texture units for the triangles that follow; with a bump
// map it builds the two-unit emboss set-up: the same texture on units 0 and
// 1, its alpha holding the heights, unit 1 sampled at coordinates shifted
// towards the light (mesh drawing supplies them), and the combine stages
// turning the two heights into a factor the blend function applies.
//
// The texture state of one application is saved on the attribute stack and
// restored by the next, so every material starts from the state the scene
// set, never from what the previous material switched on.
#include <memory>

#include "model/model.h"
#include "platform/gl.h"
#include "platform/glbitmap.h"
#include "platform/text.h"
#include "render/material_state.h"

T3dsMaterial::~T3dsMaterial() {
  // A material that never got its texture (a failed load) still has
  // TextureId 0; GL ignores name 0, so that case is skipped.
  if (HasTexture && TextureId != 0) gl.DeleteTextures(1, &TextureId);
}

namespace {

// The model's texture folder and the map's name, lower-cased; the reading
// layer opens "\" as "/" and tolerates case differences on the disk.
std::string FullMapName(const T3dsMaterial& material, const std::string& name) {
  const std::string folder = material.Owner ? material.Owner->TexturePath : std::string();
  return AsciiLowerCase(folder + name);
}

// Creates the image object from a map alone: the map is read only for its
// size, and the picture becomes white without alpha.
void CreateWhiteBase(T3dsMaterial& material, const std::string& fileName) {
  material.Texture = std::make_unique<TglBitmap2D>();
  material.Texture->LoadFromFile(fileName);
  material.Texture->MakeWhite(material.Texture->Width(), material.Texture->Height());
  material.HasTexture = true;
}

}  // namespace

void T3dsMaterial::LoadTexture() {
  if (HasTexture) {
    Texture = std::make_unique<TglBitmap2D>();
    Texture->LoadFromFile(FullMapName(*this, TextureName));
  }
  if (HasOpacityMap) {
    const std::string fileName = FullMapName(*this, OpacityMapName);
    if (!Texture) CreateWhiteBase(*this, fileName);
    Texture->AddAlphaFromFile(fileName);
    // The opacity now lives in the texture's alpha; the material itself
    // counts as opaque.
    Alpha = 1.0f;
    // Dark pixels of the map become opaque, light ones transparent.
    Texture->InvertAlpha();
  }
  if (HasBumpMap) {
    const std::string fileName = FullMapName(*this, BumpMapName);
    if (!Texture) CreateWhiteBase(*this, fileName);
    // The bump heights replace any opacity alpha added above.
    Texture->AddAlphaFromFile(fileName);
  }
  if (HasTexture) {
    // GL's first row is the bottom of the picture.
    Texture->FlipVertically();
    Texture->SetTextureWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT);
    Texture->SetMipMap(true);
    Texture->GenTexture();
    TextureId = Texture->TextureName();
  }
}

namespace {

// True from an ApplyMaterial until EndMaterialState: the attribute-stack
// entry the last application saved is still on the stack.
bool gMaterialEntryOpen = false;

void SetEnv(GLenum name, GLenum value) { gl.TexEnvf(GL_TEXTURE_ENV, name, static_cast<GLfloat>(value)); }

// Binds the material's texture with GL_TEXTURE_2D enabled. A material
// whose texture was never built (its load failed or was skipped) binds
// nothing, as an image object without a texture name would.
void BindTexture(const T3dsMaterial& material) {
  if (material.Texture)
    material.Texture->Bind(true);
  else
    gl.Enable(GL_TEXTURE_2D);
}

}  // namespace

void T3dsMaterial::ApplyMaterial() {
  // 1. Restore the texture state the previous application saved and save
  // it again for the next one. Before the first application there is
  // nothing to restore: the pop is skipped instead of letting GL raise a
  // stack underflow, which leaves the same state.
  GLint depth = 0;
  gl.GetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  if (depth > 0) gl.PopAttrib();
  gl.PushAttrib(GL_TEXTURE_BIT);
  gMaterialEntryOpen = true;

  // 2. No texturing on the active unit unless this material binds a texture.
  gl.Disable(GL_TEXTURE_2D);

  // 3. Colours are stored blue, green, red; GL takes red, green, blue.
  const GLfloat ambient[4] = {HasAmbient ? Ambient[2] : Diffuse[2] / 2.0f, HasAmbient ? Ambient[1] : Diffuse[1] / 2.0f,
                              HasAmbient ? Ambient[0] : Diffuse[0] / 2.0f, 1.0f};
  const GLfloat diffuse[4] = {Diffuse[2], Diffuse[1], Diffuse[0], Alpha};
  const GLfloat specular[4] = {Specular[2], Specular[1], Specular[0], 1.0f};
  const GLfloat shininess = 1.0f;
  const GLfloat emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  gl.Materialfv(GL_FRONT, GL_AMBIENT, ambient);
  gl.Materialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  gl.Materialfv(GL_FRONT, GL_SPECULAR, specular);
  gl.Materialfv(GL_FRONT, GL_SHININESS, &shininess);
  gl.Materialfv(GL_FRONT, GL_EMISSION, emission);

  // 4. The texture on unit 0; an opacity map adds the alpha test and the
  // same texture on unit 1; a bump map sets the blend function and the
  // first combine stage on the unit that is active now.
  if (HasTexture) {
    gl.ActiveTexture(GL_TEXTURE0);
    gl.Enable(GL_TEXTURE_2D);
    BindTexture(*this);
    gl.Disable(GL_ALPHA_TEST);
    if (HasOpacityMap) {
      gl.Enable(GL_ALPHA_TEST);
      gl.ActiveTexture(GL_TEXTURE1);
      gl.Enable(GL_TEXTURE_2D);
      BindTexture(*this);
    }
    if (HasBumpMap) {
      if (Alpha == 1.0f)
        gl.BlendFunc(GL_SRC_ALPHA, GL_ZERO);
      else
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // Colour: texture times incoming colour; alpha: the texture's height.
      SetEnv(GL_TEXTURE_ENV_MODE, GL_COMBINE);
      SetEnv(GL_COMBINE_RGB, GL_MODULATE);
      SetEnv(GL_SOURCE0_RGB, GL_TEXTURE);
      SetEnv(GL_OPERAND0_RGB, GL_SRC_COLOR);
      SetEnv(GL_SOURCE1_RGB, GL_PREVIOUS);
      SetEnv(GL_OPERAND1_RGB, GL_SRC_COLOR);
      SetEnv(GL_COMBINE_ALPHA, GL_REPLACE);
      SetEnv(GL_SOURCE0_ALPHA, GL_TEXTURE);
      SetEnv(GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    }
  }

  // 5. The second combine stage on unit 1: colour passes through; alpha =
  // (1 - height at the shifted coordinates) + incoming height - 0.5.
  if (HasBumpMap) {
    gl.ActiveTexture(GL_TEXTURE1);
    gl.Enable(GL_TEXTURE_2D);
    BindTexture(*this);
    SetEnv(GL_TEXTURE_ENV_MODE, GL_COMBINE);
    SetEnv(GL_COMBINE_RGB, GL_REPLACE);
    SetEnv(GL_SOURCE0_RGB, GL_PREVIOUS);
    SetEnv(GL_OPERAND0_RGB, GL_SRC_COLOR);
    SetEnv(GL_COMBINE_ALPHA, GL_ADD_SIGNED);
    SetEnv(GL_SOURCE0_ALPHA, GL_TEXTURE);
    SetEnv(GL_OPERAND0_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SetEnv(GL_SOURCE1_ALPHA, GL_PREVIOUS);
    SetEnv(GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
  }

  // 6. Two-sided materials show both faces.
  if (TwoSided)
    gl.Disable(GL_CULL_FACE);
  else
    gl.Enable(GL_CULL_FACE);
}

void EndMaterialState() {
  if (!gMaterialEntryOpen) return;
  gl.PopAttrib();
  gMaterialEntryOpen = false;
}
