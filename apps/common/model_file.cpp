/*
 * Loads a named file with the glTF reader plugged in and prints its warnings; a separate check
 * classifies a file from its leading bytes alone.
 */
#include "apps/common/model_file.h"

#include <algorithm>  // std::max
#include <fstream>

#include "apps/common/messages.h"
#include "ketrel2/gltf_reader/gltf_reader.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/model/model.h"

namespace ketrel2 {

TLoadedFile OpenModelFile(const char* program, const std::string& fileName, TAll3dsMesh& model, bool asSkeleton,
                          size_t animation) {
  gltf::TGltfReadOptions gltfOptions;
  gltfOptions.Animation = animation;
  TLoadedFile loaded = LoadModelOrSkeleton(model, fileName, asSkeleton, gltf::GltfContentLoader(gltfOptions));
  // Reached only when the load did not throw; the warnings also stay in the returned value.
  for (const std::string& warning : loaded.Warnings) SayOnStandardError(program, "warning: " + warning);
  return loaded;
}

bool HoldsModelContent(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  std::string head(TFileStream::kHeadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the buffer fails the read, yet gcount still holds the bytes received;
  // trimming keeps the zero padding from being classified.
  head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return KindOfContent(head) != TFileKind::Unknown;
}

}  // namespace ketrel2
