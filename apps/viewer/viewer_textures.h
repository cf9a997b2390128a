// The viewer's texture builder: each material's colour texture, opacity map
// and bump map, looked up beside the model (the model file's folder, then
// its "textures" folder, then the folder given with --textures), read in
// any of the demo's formats or PNG, merged and uploaded as the rendering
// library's materials do.
//
// Materials that name the same pictures share one texture: each distinct
// set of maps is found, decoded and uploaded once, and a set that failed is
// not tried again. The textures of one model stay within a budget of
// decoded pixels; a set that would go beyond it is refused.
//
// A map that cannot be found or read does not end the viewer: the material
// is built again as if its file had not named that map (so it is drawn
// without it), and the problem is kept for the viewer to report, once for
// all the materials it befell.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ketrel2/model/texture_builder.h"

namespace ketrel2 {

class T3dsMaterial;
class TMaterialTexture;

// What went wrong with one map: the first material's name, the map's name
// as the model file gives it, the reason, and how many more materials the
// same thing befell.
struct TTextureProblem {
  std::string Material;
  std::string Map;
  std::string Reason;
  int64_t OtherMaterials = 0;
};

class TViewerTextureBuilder final : public TTextureBuilder {
 public:
  // The default budget: 1 GiB of decoded pixels (sixteen 4096 x 4096
  // pictures with alpha).
  static constexpr int64_t kDefaultPixelBudget = int64_t{1} << 30;

  // `folders`: where the maps are looked for, in order. Needs a current GL
  // context when it builds.
  explicit TViewerTextureBuilder(std::vector<std::string> folders, int64_t pixelBudget = kDefaultPixelBudget);
  ~TViewerTextureBuilder() override;

  void BuildTexture(T3dsMaterial& material) override;

  // The maps left out so far, each distinct map and reason once, in the
  // order they first failed.
  const std::vector<TTextureProblem>& Problems() const { return problems_; }
  // Bytes of decoded pixels in the textures built so far.
  int64_t PixelBytes() const { return pixelBytes_; }
  // Distinct textures built so far.
  size_t TexturesBuilt() const { return built_; }

 private:
  // The files of a material's maps as found (empty: not named).
  using TKey = std::tuple<std::string, std::string, std::string>;
  struct TBuilt {
    // Held by the materials that show it, not by the builder: it goes
    // with the last of them, while the context is current.
    std::weak_ptr<TMaterialTexture> Texture;
    bool HasTexture = false;                    // a white base was made
    std::string FailedMap;                      // the map to leave out
    std::string Reason;
    bool OverBudget = false;                    // every map is left out
  };

  const std::string& FileOf(const std::string& name);
  void Report(const T3dsMaterial& material, const std::string& map, const std::string& reason);

  std::vector<std::string> folders_;
  int64_t pixelBudget_;
  int64_t pixelBytes_ = 0;
  size_t built_ = 0;
  std::map<std::string, std::string> files_;  // map name -> file found ("" none)
  std::map<TKey, TBuilt> sets_;
  std::map<std::pair<std::string, std::string>, size_t> problemIndex_;
  std::vector<TTextureProblem> problems_;
};

}  // namespace ketrel2
