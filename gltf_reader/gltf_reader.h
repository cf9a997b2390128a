// Reading glTF 2.0 into the library's model: binary glTF (".glb") and JSON
// glTF (".gltf", with its buffers and pictures in files beside it or in
// data: URIs). What the model gets:
// - one mesh per primitive of every node of the default scene (a primitive
//   with more than 65536 vertices is cut into several), its triangles all
//   of the primitive's material; positions and normals placed by the
//   node's world transform, glTF's y-up turned to the library's z-up unless
//   asked otherwise; flat normals where a primitive has none; the first
//   texture-coordinate set with v turned back; strips and fans as
//   triangles; points and lines left out;
// - one material per glTF material (base colour and, for alpha mode BLEND,
//   alpha; the base-colour texture as a file name or as the picture's
//   bytes; doubleSided as TwoSided);
// - the joints of the skins as the skeleton, vertices bound to the bone of
//   their largest weight and held in its space; one animation as key
//   frames.
// Everything the model cannot hold is reported, one warning line per kind.
//
// A malformed, cut or hostile file ends the load with "glTF PLACE: ..."
// (PLACE being the JSON path of the fault, "meshes[0].primitives[1]"),
// "glTF JSON at line L, column C ..." or "GLB at offset N: ...", within the
// model's memory budget.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ketrel2/math/up_axis.h"
#include "ketrel2/model/file_content.h"

namespace ketrel2 {

class TAll3dsMesh;
class TStream;

namespace gltf {

struct TGltfReadOptions {
  // Z: glTF's +Y becomes the library's +Z (the demo's models stand on z);
  // Y: coordinates are kept as the file has them.
  TUpAxis Up = TUpAxis::Z;
  // The animation that becomes key frames.
  size_t Animation = 0;
};

// Loads a .glb or .gltf file (told apart by content: the GLB magic "glTF",
// or JSON) into `model`, which should be empty. Files a .gltf names are
// looked up beside it. Sets FileName; finishes with CalcBounds,
// SortDrawOrder and LoadTextures.
void LoadGltfFromFile(TAll3dsMesh& model, const std::string& fileName, const TGltfReadOptions& options = {},
                      std::vector<std::string>* warnings = nullptr);

// The same over a stream already open; `fileName` tells where files the
// document names are looked up.
void LoadGltfFromStream(TAll3dsMesh& model, TStream& stream, const std::string& fileName,
                        const TGltfReadOptions& options = {}, std::vector<std::string>* warnings = nullptr);

// The reader as the tools' content rule takes it (LoadModelOrSkeleton in
// model/file_content.h): warnings go to the model's Warnings.
TGltfContentLoader GltfContentLoader(const TGltfReadOptions& options = {});

// The same over bytes in memory; `folder` ("dir/" or empty) is where
// relative URIs point.
void LoadGltfFromBytes(TAll3dsMesh& model, std::string_view bytes, const std::string& folder,
                       const TGltfReadOptions& options = {}, std::vector<std::string>* warnings = nullptr);

// Whether `bytes` (the beginning of a file) look like glTF, by the content
// rule of model/file_content.h: the GLB magic, or a JSON object (after
// blanks) with an "asset" member among its first bytes.
bool LooksLikeGltf(std::string_view bytes);

}  // namespace gltf

}  // namespace ketrel2
