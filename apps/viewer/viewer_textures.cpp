// The viewer's texture builder: the rendering library's merge and upload
// (BuildMaterialTexture) with the tools' texture search for file names and
// PNG among the formats; a failing map is dropped and the material built
// again without it.
#include "apps/viewer/viewer_textures.h"

#include <exception>

#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/texture_search.h"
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

}  // namespace

void TViewerTextureBuilder::BuildTexture(T3dsMaterial& material) {
  RequireTextureContext();
  // Each failure drops one of the three maps, so four rounds are enough.
  for (int round = 0; round < 4; ++round) {
    std::string current;  // the map being read when something fails
    try {
      BuildMaterialTexture(
          material,
          [&](const std::string& name) {
            current = name;
            std::string file = FindTextureFile(folders_, name);
            if (file.empty()) throw TException("not found");
            return file;
          },
          TPictureFormats::WithPng);
      return;
    } catch (const std::exception& error) {
      problems_.push_back(TTextureProblem{material.Name, current, error.what()});
      material.Texture.reset();
      material.TextureId = 0;
      DropMap(material, current);
    }
  }
}

}  // namespace ketrel2
