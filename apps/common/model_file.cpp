#include "apps/common/model_file.h"

#include "ketrel2/io/stream.h"
#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

TFileKind FileKindByName(const std::string& fileName) {
  const std::string extension = FileExtension(fileName);
  if (extension == ".txt" || extension == ".3ds" || extension == ".bin") return TFileKind::Model;
  if (extension == ".bvh") return TFileKind::Skeleton;
  return TFileKind::Unknown;
}

TSkeleton* LoadModelOrSkeleton(const std::string& fileName, TAll3dsMesh& model, bool asSkeleton) {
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
