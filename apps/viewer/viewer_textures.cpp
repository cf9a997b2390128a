// The viewer's texture builder: the rendering library's merge and upload
// (BuildMaterialTexture) with the tools' texture search for file names and
// PNG among the formats, once for each distinct set of maps; a failing map
// is dropped and the material built again without it.
#include "apps/viewer/viewer_textures.h"

#include <cstdint>
#include <exception>
#include <utility>

#include "ketrel2/io/errors.h"
#include "ketrel2/io/texture_search.h"
#include "ketrel2/model/model.h"
#include "ketrel2/render/material_texture.h"

namespace ketrel2 {

namespace {

// The material goes on as if its file had not named the map `name`.
void DropMap(T3dsMaterial& material, const std::string& name) {
  if (material.HasTexture && material.TextureName == name)
    material.HasTexture = false;
  else if (material.HasOpacityMap && material.OpacityMapName == name)
    material.HasOpacityMap = false;
  else
    material.HasBumpMap = false;
}

int64_t DecodedBytes(const TMaterialTexture& texture) {
  return int64_t{texture.Image.Width()} * texture.Image.Height() * (texture.Image.HasAlpha() ? 4 : 3);
}

std::string MebiBytes(int64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

}  // namespace

TViewerTextureBuilder::TViewerTextureBuilder(std::vector<std::string> folders, int64_t pixelBudget)
    : folders_(std::move(folders)), pixelBudget_(pixelBudget) {}

TViewerTextureBuilder::~TViewerTextureBuilder() = default;

const std::string& TViewerTextureBuilder::FileOf(const std::string& name) {
  auto found = files_.find(name);
  if (found == files_.end()) found = files_.emplace(name, FindTextureFile(folders_, name)).first;
  return found->second;
}

void TViewerTextureBuilder::Report(const T3dsMaterial& material, const std::string& map, const std::string& reason) {
  const auto key = std::make_pair(map, reason);
  auto known = problemIndex_.find(key);
  if (known != problemIndex_.end()) {
    ++problems_[known->second].OtherMaterials;
    return;
  }
  problemIndex_.emplace(key, problems_.size());
  problems_.push_back(TTextureProblem{material.Name, map, reason, 0});
}

void TViewerTextureBuilder::BuildTexture(T3dsMaterial& material) {
  RequireTextureContext();
  // Each failure drops one of the three maps, so four rounds are enough.
  for (int round = 0; round < 4; ++round) {
    // A map that is not found is left out before anything is read.
    std::string missing;
    // A picture the model file holds (glTF) is there whatever its name.
    const bool embedded = material.HasTexture && material.TexturePicture;
    if (material.HasTexture && !embedded && FileOf(material.TextureName).empty()) missing = material.TextureName;
    else if (material.HasOpacityMap && FileOf(material.OpacityMapName).empty()) missing = material.OpacityMapName;
    else if (material.HasBumpMap && FileOf(material.BumpMapName).empty()) missing = material.BumpMapName;
    if (!missing.empty()) {
      Report(material, missing, "not found");
      DropMap(material, missing);
      continue;
    }
    if (!material.HasTexture && !material.HasOpacityMap && !material.HasBumpMap) return;
    // Embedded pictures are told apart by the picture itself.
    const TKey key{embedded ? "embedded picture " + std::to_string(reinterpret_cast<uintptr_t>(material.TexturePicture.get()))
                   : material.HasTexture ? FileOf(material.TextureName)
                                         : std::string(),
                   material.HasOpacityMap ? FileOf(material.OpacityMapName) : std::string(),
                   material.HasBumpMap ? FileOf(material.BumpMapName) : std::string()};

    auto known = sets_.find(key);
    // A set built before whose materials have all let go of it is built
    // again.
    if (known != sets_.end() && known->second.FailedMap.empty() && known->second.Texture.expired()) {
      sets_.erase(known);
      known = sets_.end();
    }
    std::shared_ptr<TMaterialTexture> texture;
    if (known == sets_.end()) {
      TBuilt built;
      std::string current;  // the map being read when something fails
      const bool hadTexture = material.HasTexture;
      const float alpha = material.Alpha;
      try {
        BuildMaterialTexture(
            material,
            [&](const std::string& name) {
              current = name;
              return FileOf(name);
            },
            TPictureFormats::WithPng);
        auto* own = dynamic_cast<TMaterialTexture*>(material.Texture.get());
        if (own != nullptr) {
          material.Texture.release();
          texture.reset(own);
        }
        built.HasTexture = material.HasTexture;
        const int64_t bytes = texture ? DecodedBytes(*texture) : 0;
        if (pixelBytes_ + bytes > pixelBudget_) {
          // Too much for this model's budget: drawn without any of its maps.
          texture.reset();
          built.FailedMap = material.HasTexture ? material.TextureName
                            : material.HasOpacityMap ? material.OpacityMapName
                                                     : material.BumpMapName;
          built.Reason = "its " + MebiBytes(bytes) + " of pixels would take the model's textures beyond " +
                         MebiBytes(pixelBudget_);
          built.OverBudget = true;
          material.Alpha = alpha;
        } else {
          pixelBytes_ += bytes;
          if (texture) ++built_;
          built.Texture = texture;
        }
      } catch (const std::exception& error) {
        texture.reset();
        built.FailedMap = current;
        built.Reason = error.what();
        // As before the attempt: the next round starts from the file's maps.
        material.HasTexture = hadTexture;
        material.Alpha = alpha;
      }
      material.Texture.reset();
      material.TextureId = 0;
      known = sets_.emplace(key, std::move(built)).first;
    }

    const TBuilt& built = known->second;
    if (!built.FailedMap.empty()) {
      Report(material, built.FailedMap, built.Reason);
      if (built.OverBudget) {
        material.HasTexture = material.HasOpacityMap = material.HasBumpMap = false;
        return;
      }
      DropMap(material, built.FailedMap);
      continue;
    }
    // The set's texture, shared; what building it does to a material is
    // done to this one too (a map alone gets a white base, an opacity map
    // makes the material count as opaque).
    material.HasTexture = built.HasTexture;
    if (material.HasOpacityMap) material.Alpha = 1.0f;
    if (!texture) texture = built.Texture.lock();
    if (texture) {
      material.TextureId = material.HasTexture ? texture->Image.TextureName() : 0;
      material.Texture = std::make_unique<TSharedMaterialTexture>(std::move(texture));
    }
    return;
  }
}

}  // namespace ketrel2
