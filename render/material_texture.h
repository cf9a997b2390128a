// The rendering library's side of material textures: the handle a material
// keeps for its OpenGL texture, and the texture builder that the scene (or
// any program with a GL context) installs on a model before loading it.
//
// TGlTextureBuilder runs T3dsMaterial::LoadTexture for each material: the
// maps are read with the texture image object, merged into one picture and
// uploaded as one mipmapped texture. The handle owns the image object and
// the texture name: destroying it deletes the name.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ketrel2/model/texture_builder.h"
#include "ketrel2/render/glbitmap.h"

namespace ketrel2 {

class T3dsMaterial;

// A material's texture: the image object its maps were read into and, once
// uploaded, the texture name it generated.
class TMaterialTexture final : public TTextureHandle {
 public:
  TMaterialTexture() = default;
  // Deletes the texture name when one was generated (never name 0).
  ~TMaterialTexture() override;
  TMaterialTexture(const TMaterialTexture&) = delete;
  TMaterialTexture& operator=(const TMaterialTexture&) = delete;

  TglBitmap2D Image;
};

// A texture that several materials show: each holds one of these, and the
// texture goes with the last of them.
class TSharedMaterialTexture final : public TTextureHandle {
 public:
  explicit TSharedMaterialTexture(std::shared_ptr<TMaterialTexture> texture) : Texture(std::move(texture)) {}
  std::shared_ptr<TMaterialTexture> Texture;
};

// The image object of a material's texture (its own or a shared one), or
// null when the material has none (nothing built, or built by a builder of
// another kind).
TglBitmap2D* MaterialImage(const T3dsMaterial& material);

// Builds a material's texture as LoadTexture does, with the full file name
// of each map given by `fileOf` (called with TextureName, OpacityMapName or
// BumpMapName), reading the picture formats `formats` (the demo's three
// unless a program asks for more).
void BuildMaterialTexture(T3dsMaterial& material, const std::function<std::string(const std::string&)>& fileOf,
                          TPictureFormats formats = TPictureFormats::TgaJpegBmp);

// Builds the material's one OpenGL texture from its colour texture,
// opacity map and bump map, read from MaterialMapFileName (what the OpenGL
// texture builder runs for each material).
void LoadTexture(T3dsMaterial& material);

// Raises "Cannot build textures without an OpenGL context" when the GL
// entry points a texture upload calls were never resolved (no context was
// ever made): the builders check it before they read any map, since the
// upload would otherwise call through a null table.
void RequireTextureContext();

// The full file name of a map as the materials look it up: the model's
// texture folder followed directly by the map's name, lower-cased.
std::string MaterialMapFileName(const T3dsMaterial& material, const std::string& mapName);

// The OpenGL texture builder: needs a current context when it runs. Errors
// end the load (the first failing material keeps what was made so far)
// unless OnFailure is set: then the failure is handed to it and the load
// goes on with the next material.
class TGlTextureBuilder : public TTextureBuilder {
 public:
  void BuildTexture(T3dsMaterial& material) override;

  std::function<void(T3dsMaterial& material, const std::exception& error)> OnFailure;
};

}  // namespace ketrel2
