#include "apps/common/model_file.h"

#include "apps/common/messages.h"
#include "ketrel2/gltf/gltf_reader.h"
#include "ketrel2/model/model.h"

namespace ketrel2 {

TLoadedFile OpenModelFile(const char* program, const std::string& fileName, TAll3dsMesh& model, bool asSkeleton,
                          size_t animation) {
  gltf::TGltfReadOptions gltfOptions;
  gltfOptions.Animation = animation;
  TLoadedFile loaded = LoadModelOrSkeleton(model, fileName, asSkeleton, gltf::GltfContentLoader(gltfOptions));
  for (const std::string& warning : loaded.Warnings) SayOnStandardError(program, "warning: " + warning);
  return loaded;
}

}  // namespace ketrel2
