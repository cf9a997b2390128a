// Opening what the user names: a model file, or a skeleton file shown as a
// model with one skeleton and no meshes. The library picks the loader of a
// model by its name; a ".bvh" name (or any name, when a skeleton is asked
// for) is read as a skeleton.
#pragma once

#include <string>

namespace ketrel2 {

class TAll3dsMesh;
class TSkeleton;

enum class TFileKind { Model, Skeleton, Unknown };

// By the name's extension: ".txt", ".3ds" and ".bin" models, ".bvh"
// skeletons (case-blind), anything else unknown.
TFileKind FileKindByName(const std::string& fileName);

// Loads `fileName` into the empty `model`. A skeleton file (by its name, or
// any file when `asSkeleton`) becomes the model's one skeleton, which is
// returned; a model file loads as the library loads it and null is
// returned. Raises the library's errors; nothing is built for drawing.
TSkeleton* LoadModelOrSkeleton(const std::string& fileName, TAll3dsMesh& model, bool asSkeleton = false);

}  // namespace ketrel2
