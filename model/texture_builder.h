// How a loaded model gets its textures without the model library knowing
// any graphics interface.
//
// The loaders ask for every material's texture at one fixed point of their
// finishing steps (TAll3dsMesh::LoadTextures). What happens then is the
// business of the builder the model carries (TAll3dsMesh::TextureBuilder):
// the rendering library's builder reads the maps and uploads one texture;
// a model without a builder builds nothing and changes no flag. Whatever a
// builder makes, the material keeps through a TTextureHandle; destroying
// the handle frees it, so destroying a material or a model needs nothing
// but the handle's own destructor.
#pragma once

#include <string>

namespace ketrel2 {

class T3dsMaterial;

// A picture that came inside the model file (a glTF buffer view or data
// URI) rather than as a file of its own: its bytes as the file holds them
// (PNG, JPEG), shared by every material that uses it. A material that
// carries one (T3dsMaterial::TexturePicture) names it in TextureName for
// messages only; builders that take embedded pictures decode these bytes
// instead of opening a file.
struct TEmbeddedPicture {
  std::string MimeType;  // "image/png", "image/jpeg", or empty when unknown
  std::string Bytes;
};

// What a builder made for one material. The builder's own subclass holds
// the resources (an image, a texture name) and frees them when destroyed.
class TTextureHandle {
 public:
  virtual ~TTextureHandle() = default;
};

class TTextureBuilder {
 public:
  virtual ~TTextureBuilder() = default;
  // Builds the texture of one material from its maps (TextureName,
  // OpacityMapName, BumpMapName under the model's TexturePath), storing what
  // it made in the material's Texture and its name in TextureId. May change
  // HasTexture and Alpha as the material's texture rules say. Errors are
  // raised as exceptions and end the load, unless the builder chooses to
  // report them and go on.
  virtual void BuildTexture(T3dsMaterial& material) = 0;
};

}  // namespace ketrel2
