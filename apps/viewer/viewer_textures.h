// The viewer's texture builder: each material's colour texture, opacity map
// and bump map, looked up beside the model (the model file's folder, then
// its "textures" folder, then the folder given with --textures), read in
// any of the demo's formats or PNG, merged and uploaded as the rendering
// library's materials do.
//
// A map that cannot be found or read does not end the viewer: the material
// is built again as if its file had not named that map (so it is drawn
// without it), and the problem is kept for the viewer to report.
#pragma once

#include <string>
#include <vector>

#include "ketrel2/model/texture_builder.h"

namespace ketrel2 {

class T3dsMaterial;

// What went wrong with one map: the material's name, the map's name as the
// model file gives it and the reason.
struct TTextureProblem {
  std::string Material;
  std::string Map;
  std::string Reason;
};

class TViewerTextureBuilder final : public TTextureBuilder {
 public:
  // `folders`: where the maps are looked for, in order. Needs a current GL
  // context when it builds.
  explicit TViewerTextureBuilder(std::vector<std::string> folders) : folders_(std::move(folders)) {}

  void BuildTexture(T3dsMaterial& material) override;

  // The maps left out so far, in the order they failed.
  const std::vector<TTextureProblem>& Problems() const { return problems_; }

 private:
  std::vector<std::string> folders_;
  std::vector<TTextureProblem> problems_;
};

}  // namespace ketrel2
