// Loads arbitrary bytes as glTF (binary or JSON). The load may fail with
// the library's exception, never otherwise; what it leaves behind, complete
// or not, must hold only indices that drawing and shadow volumes can follow,
// no mesh beyond 65536 vertices and only bones the skeleton has. Relative
// URIs point into a folder that does not exist, so no file is read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/whole_model_check.h"
#include "ketrel2/gltf_reader/gltf_reader.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

// The whole-model checks, and what glTF adds: skeleton counts that match,
// no mesh beyond what 16-bit indices reach, bone indices the skeleton has.
void CheckModel(const TAll3dsMesh& model) {
  Require(model.NumSkeletons == static_cast<int32_t>(model.Skeletons.size()));
  const int32_t bones = model.Skeletons.empty() ? 0 : model.Skeletons[0]->NumBones;
  if (!model.Skeletons.empty()) Require(bones == static_cast<int32_t>(model.Skeletons[0]->Bones.size()));
  RequireWholeModel(model);
  for (const T3dsMesh* mesh : model.Meshes) {
    Require(mesh->Vertices.size() <= 65536);
    for (int32_t b : mesh->VertexBones) Require(b >= -1 && b < bones);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TAll3dsMesh model;
  try {
    gltf::LoadGltfFromBytes(model, std::string_view(reinterpret_cast<const char*>(data), size),
                            "/nonexistent-ketrel2-fuzz/");
  } catch (const TException&) {
  }
  CheckModel(model);
  return 0;
}
