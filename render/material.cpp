// A material's texture and its OpenGL state.
//
// LoadTexture merges the colour texture, the opacity map and the bump map
// into one image and uploads it once; the rendering library's texture
// builder runs it for each material of a model that is loading. The image
// object and the texture name live in the material's texture handle
// (TMaterialTexture), whose destruction deletes the name. ApplyMaterial sets
// the material colours and the texture units for the triangles that follow;
// with a bump map it builds the two-unit emboss set-up: the same texture on
// units 0 and 1, its alpha holding the heights, unit 1 sampled at
// coordinates shifted towards the light (mesh drawing supplies them), and
// the combine stages turning the two heights into a factor the blend
// function applies.
//
// The texture state of one application is saved on the attribute stack and
// restored by the next, so every material starts from the state the scene
// set, never from what the previous material switched on.
#include "ketrel2/render/material_texture.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ketrel2/model/model.h"
#include "ketrel2/model/texture_builder.h"
#include "ketrel2/io/ascii.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/render/gl.h"
#include "ketrel2/render/glbitmap.h"
#include "ketrel2/render/material_state.h"

namespace ketrel2 {

TMaterialTexture::~TMaterialTexture() {
  // An image object whose upload never ran (a failed load) has no name.
  const GLuint name = Image.TextureName();
  if (name != 0) gl.DeleteTextures(1, &name);
}

TglBitmap2D* MaterialImage(const T3dsMaterial& material) {
  if (auto* texture = dynamic_cast<TMaterialTexture*>(material.Texture.get())) return &texture->Image;
  if (auto* shared = dynamic_cast<TSharedMaterialTexture*>(material.Texture.get()))
    return shared->Texture ? &shared->Texture->Image : nullptr;
  return nullptr;
}

std::string MaterialMapFileName(const T3dsMaterial& material, const std::string& mapName) {
  // The reading layer opens "\" as "/" and tolerates case differences on
  // the disk.
  const std::string folder = material.Owner ? material.Owner->TexturePath : std::string();
  return AsciiLowerCase(folder + mapName);
}

namespace {

// Creates the image object (in a new texture handle of the material).
TglBitmap2D& CreateImage(T3dsMaterial& material, TPictureFormats formats) {
  auto texture = std::make_unique<TMaterialTexture>();
  TglBitmap2D& image = texture->Image;
  image.SetPictureFormats(formats);
  material.Texture = std::move(texture);
  return image;
}

// Creates the image object from a map alone: the map is read only for its
// size, and the picture becomes white without alpha.
TglBitmap2D& CreateWhiteBase(T3dsMaterial& material, const std::string& fileName, TPictureFormats formats) {
  TglBitmap2D& image = CreateImage(material, formats);
  image.LoadFromFile(fileName);
  image.MakeWhite(image.Width(), image.Height());
  material.HasTexture = true;
  return image;
}

}  // namespace

void BuildMaterialTexture(T3dsMaterial& material, const std::function<std::string(const std::string&)>& fileOf,
                          TPictureFormats formats) {
  TglBitmap2D* image = nullptr;
  if (material.HasTexture) {
    image = &CreateImage(material, formats);
    // A picture the model file held is decoded from its bytes (the tools'
    // glTF models); the demo's textures are files.
    if (material.TexturePicture)
      image->LoadFromBytes(material.TexturePicture->Bytes);
    else
      image->LoadFromFile(fileOf(material.TextureName));
  }
  if (material.HasOpacityMap) {
    const std::string fileName = fileOf(material.OpacityMapName);
    if (!image) image = &CreateWhiteBase(material, fileName, formats);
    image->AddAlphaFromFile(fileName);
    // The opacity now lives in the texture's alpha; the material itself
    // counts as opaque.
    material.Alpha = 1.0f;
    // Dark pixels of the map become opaque, light ones transparent.
    image->InvertAlpha();
  }
  if (material.HasBumpMap) {
    const std::string fileName = fileOf(material.BumpMapName);
    if (!image) image = &CreateWhiteBase(material, fileName, formats);
    // The bump heights replace any opacity alpha added above.
    image->AddAlphaFromFile(fileName);
  }
  if (material.HasTexture && image) {
    // GL's first row is the bottom of the picture.
    image->FlipVertically();
    image->SetTextureWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT);
    image->SetMipMap(true);
    image->GenTexture();
    material.TextureId = image->TextureName();
  }
}

void LoadTexture(T3dsMaterial& material) {
  BuildMaterialTexture(material, [&material](const std::string& mapName) { return MaterialMapFileName(material, mapName); });
}


void RequireTextureContext() {
  if (gl.GenTextures == nullptr || glu.Build2DMipmaps == nullptr)
    throw TException("Cannot build textures without an OpenGL context");
}

void TGlTextureBuilder::BuildTexture(T3dsMaterial& material) {
  try {
    RequireTextureContext();
    BuildMaterialTexture(material, [&](const std::string& mapName) { return MaterialMapFileName(material, mapName); });
  } catch (const std::exception& error) {
    if (!OnFailure) throw;
    OnFailure(material, error);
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
  if (TglBitmap2D* image = MaterialImage(material))
    image->Bind(true);
  else
    gl.Enable(GL_TEXTURE_2D);
}

}  // namespace

void ApplyMaterial(T3dsMaterial& material) {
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
  const GLfloat ambient[4] = {material.HasAmbient ? material.Ambient[2] : material.Diffuse[2] / 2.0f, material.HasAmbient ? material.Ambient[1] : material.Diffuse[1] / 2.0f,
                              material.HasAmbient ? material.Ambient[0] : material.Diffuse[0] / 2.0f, 1.0f};
  const GLfloat diffuse[4] = {material.Diffuse[2], material.Diffuse[1], material.Diffuse[0], material.Alpha};
  const GLfloat specular[4] = {material.Specular[2], material.Specular[1], material.Specular[0], 1.0f};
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
  if (material.HasTexture) {
    gl.ActiveTexture(GL_TEXTURE0);
    gl.Enable(GL_TEXTURE_2D);
    BindTexture(material);
    gl.Disable(GL_ALPHA_TEST);
    if (material.HasOpacityMap) {
      gl.Enable(GL_ALPHA_TEST);
      gl.ActiveTexture(GL_TEXTURE1);
      gl.Enable(GL_TEXTURE_2D);
      BindTexture(material);
    }
    if (material.HasBumpMap) {
      if (material.Alpha == 1.0f)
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
  if (material.HasBumpMap) {
    gl.ActiveTexture(GL_TEXTURE1);
    gl.Enable(GL_TEXTURE_2D);
    BindTexture(material);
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
  if (material.TwoSided)
    gl.Disable(GL_CULL_FACE);
  else
    gl.Enable(GL_CULL_FACE);
}

void EndMaterialState() {
  if (!gMaterialEntryOpen) return;
  gl.PopAttrib();
  gMaterialEntryOpen = false;
}

}  // namespace ketrel2
