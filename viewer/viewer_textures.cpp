// Building a material's one texture from up to three maps, the way the
// library's materials merge them (colour texture; an opacity map's inverted
// grey level as alpha over it, or over a white picture of its size; a bump
// map's grey level as alpha, replacing the opacity), with the maps found by
// the tools' texture search and read with PNG accepted.
#include "viewer/viewer_textures.h"

#include <memory>

#include "model/model.h"
#include "platform/errors.h"
#include "platform/glbitmap.h"
#include "platform/texture_search.h"

namespace {

enum class TMap { Colour, Opacity, Bump };

// A map that failed: which one, and why.
struct TMapFailure {
  TMap Map;
  std::string Reason;
};

std::unique_ptr<TglBitmap2D> NewImage() {
  auto image = std::make_unique<TglBitmap2D>();
  image->SetPictureFormats(TPictureFormats::WithPng);
  return image;
}

// The image of a material's maps, or the first map that could not be used.
std::unique_ptr<TglBitmap2D> MergeMaps(const T3dsMaterial& material, const std::vector<std::string>& folders,
                                       TMapFailure& failure) {
  std::unique_ptr<TglBitmap2D> image;
  auto path = [&](TMap map, const std::string& name) {
    std::string found = FindTextureFile(folders, name);
    if (found.empty()) failure = TMapFailure{map, "not found"};
    return found;
  };
  auto whiteBase = [&](const std::string& file) {
    image = NewImage();
    image->LoadFromFile(file);
    image->MakeWhite(image->Width(), image->Height());
  };
  TMap current = TMap::Colour;
  try {
    if (material.HasTexture) {
      const std::string file = path(current, material.TextureName);
      if (file.empty()) return nullptr;
      image = NewImage();
      image->LoadFromFile(file);
    }
    if (material.HasOpacityMap) {
      current = TMap::Opacity;
      const std::string file = path(current, material.OpacityMapName);
      if (file.empty()) return nullptr;
      if (!image) whiteBase(file);
      image->AddAlphaFromFile(file);
      image->InvertAlpha();
    }
    if (material.HasBumpMap) {
      current = TMap::Bump;
      const std::string file = path(current, material.BumpMapName);
      if (file.empty()) return nullptr;
      if (!image) whiteBase(file);
      image->AddAlphaFromFile(file);
    }
  } catch (const std::exception& error) {
    failure = TMapFailure{current, error.what()};
    return nullptr;
  }
  return image;
}

const std::string& MapName(const T3dsMaterial& material, TMap map) {
  switch (map) {
    case TMap::Colour: return material.TextureName;
    case TMap::Opacity: return material.OpacityMapName;
    default: return material.BumpMapName;
  }
}

// The material goes on as if its file had not named the map.
void DropMap(T3dsMaterial& material, TMap map) {
  switch (map) {
    case TMap::Colour: material.HasTexture = false; break;
    case TMap::Opacity: material.HasOpacityMap = false; break;
    case TMap::Bump: material.HasBumpMap = false; break;
  }
}

void BuildMaterial(T3dsMaterial& material, const std::vector<std::string>& folders,
                   std::vector<TTextureProblem>& problems) {
  // Each failure drops one map, so at most three rounds.
  for (int round = 0; round < 4; ++round) {
    if (!material.HasTexture && !material.HasOpacityMap && !material.HasBumpMap) return;
    TMapFailure failure{TMap::Colour, ""};
    std::unique_ptr<TglBitmap2D> image = MergeMaps(material, folders, failure);
    if (!image) {
      problems.push_back(TTextureProblem{material.Name, MapName(material, failure.Map), failure.Reason});
      DropMap(material, failure.Map);
      continue;
    }
    // An opacity map's alpha now carries the opacity: the material itself
    // counts as opaque, as the library's materials have it.
    if (material.HasOpacityMap) material.Alpha = 1.0f;
    material.HasTexture = true;
    image->FlipVertically();
    image->SetTextureWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT);
    image->SetMipMap(true);
    image->GenTexture();
    material.TextureId = image->TextureName();
    material.Texture = std::move(image);
    return;
  }
}

}  // namespace

std::vector<TTextureProblem> BuildViewerTextures(TAll3dsMesh& model, const std::vector<std::string>& folders) {
  std::vector<TTextureProblem> problems;
  for (int32_t i = 0; i < model.NumMaterials && static_cast<size_t>(i) < model.Materials.size(); ++i)
    if (T3dsMaterial* material = model.Materials[static_cast<size_t>(i)]) BuildMaterial(*material, folders, problems);
  return problems;
}
