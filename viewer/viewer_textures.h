// The viewer's textures: each material's colour texture, opacity map and
// bump map, looked up beside the model (the model file's folder, then its
// "textures" folder, then the folder given with --textures), in any of the
// demo's formats or PNG, merged and uploaded as the library's materials do.
//
// A map that cannot be found or read does not end the viewer: the material
// is drawn without that map (as if the file had not named it) and the
// missing file is reported.
#pragma once

#include <string>
#include <vector>

class TAll3dsMesh;

// What went wrong with one map: the material's name, the map's name as the
// model file gives it and the reason.
struct TTextureProblem {
  std::string Material;
  std::string Map;
  std::string Reason;
};

// Builds the textures of every material of `model` with the GL context
// current, searching `folders` in order. Returns the maps that were left out.
std::vector<TTextureProblem> BuildViewerTextures(TAll3dsMesh& model, const std::vector<std::string>& folders);
