// Opening what the user names: a model file, or a skeleton file shown as a
// model with one skeleton and no meshes. The library picks the loader of a
// model by its name; ".glb" and ".gltf" names go to the glTF reader; a
// ".bvh" name (or any name, when a skeleton is asked for) is read as a
// skeleton.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ketrel2 {

class TAll3dsMesh;
class TSkeleton;

enum class TFileKind { Model, Skeleton, Unknown };

// By the name's extension: ".txt", ".3ds", ".bin", ".glb" and ".gltf"
// models, ".bvh" skeletons (case-blind), anything else unknown.
TFileKind FileKindByName(const std::string& fileName);

// True for ".glb" and ".gltf" names (case-blind).
bool IsGltfInputName(const std::string& fileName);

// What a glTF load takes beyond the name.
struct TGltfChoices {
  size_t Animation = 0;  // the animation that becomes key frames (--animation)
  // Hears what the model could not hold (may be null).
  std::vector<std::string>* Warnings = nullptr;
};

// Loads `fileName` into the empty `model`. A skeleton file (by its name, or
// any file when `asSkeleton`) becomes the model's one skeleton, which is
// returned; a model file loads as the library loads it and null is
// returned. Raises the library's errors; nothing is built for drawing.
TSkeleton* LoadModelOrSkeleton(const std::string& fileName, TAll3dsMesh& model, bool asSkeleton = false,
                               const TGltfChoices& gltf = {});

}  // namespace ketrel2
