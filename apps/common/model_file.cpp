#include "apps/common/model_file.h"

#include "ketrel2/gltf/gltf_reader.h"
#include "ketrel2/io/ascii.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

bool IsGltfInputName(const std::string& fileName) {
  const std::string lower = AsciiLowerCase(fileName);
  auto endsWith = [&](const char* tail) {
    const std::string t = tail;
    return lower.size() >= t.size() && lower.compare(lower.size() - t.size(), t.size(), t) == 0;
  };
  return endsWith(".glb") || endsWith(".gltf");
}

TFileKind FileKindByName(const std::string& fileName) {
  if (IsGltfInputName(fileName)) return TFileKind::Model;
  const std::string extension = FileExtension(fileName);
  if (extension == ".txt" || extension == ".3ds" || extension == ".bin") return TFileKind::Model;
  if (extension == ".bvh") return TFileKind::Skeleton;
  return TFileKind::Unknown;
}

TSkeleton* LoadModelOrSkeleton(const std::string& fileName, TAll3dsMesh& model, bool asSkeleton,
                               const TGltfChoices& gltfChoices) {
  if (!asSkeleton && IsGltfInputName(fileName)) {
    gltf::TGltfReadOptions options;
    options.Animation = gltfChoices.Animation;
    gltf::LoadGltfFromFile(model, fileName, options, gltfChoices.Warnings);
    return nullptr;
  }
  if (!asSkeleton && FileKindByName(fileName) != TFileKind::Skeleton) {
    model.LoadFromFile(fileName);
    return nullptr;
  }
  TSkeleton* skeleton = model.CreateSkeleton();
  model.Skeletons.push_back(skeleton);
  model.NumSkeletons = static_cast<int32_t>(model.Skeletons.size());
  skeleton->LoadFromFile(fileName);
  return skeleton;
}

}  // namespace ketrel2
