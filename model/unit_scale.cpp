/*
 * Resizes a loaded model in place, changing its mesh, bone and box data directly. The kind of file
 * gives the factor, and ScaleModel passes each coordinate through one overflow-counting helper.
 * Nothing records that scaling was done, so a second call multiplies again.
 */
#include "ketrel2/model/unit_scale.h"

#include "ketrel2/model/file_content.h"

#include <cmath>

#include "ketrel2/io/stream.h"  // FileExtension
#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace {

// Scales one coordinate; counts a finite one that overflows.
void Scale(float& value, double factor, int64_t& overflowed) {
  // The product is formed in double, so overflow shows only on narrowing: 1e38 times 10 is 1e39
  // here, then infinity as a float, counted once. Values already infinite or NaN are not counted.
  const double scaled = static_cast<double>(value) * factor;
  const float stored = static_cast<float>(scaled);
  if (std::isfinite(value) && !std::isfinite(stored)) ++overflowed;
  value = stored;
}

void Scale(TVector3& v, double factor, int64_t& overflowed) {
  Scale(v.x, factor, overflowed);
  Scale(v.y, factor, overflowed);
  Scale(v.z, factor, overflowed);
}

}  // namespace

double FileUnitsFactor(TFileKind kind) { return kind == TFileKind::Model3ds ? 10.0 : 1.0; }

double FileUnitsFactor(const std::string& fileName) { return FileUnitsFactor(KindOfName(fileName)); }

int64_t ScaleModel(TAll3dsMesh& model, double factor) {
  int64_t overflowed = 0;
  if (factor == 1.0) return 0;
  for (T3dsMesh* mesh : model.Meshes) {
    if (mesh == nullptr) continue;
    for (TVector3& v : mesh->Vertices) Scale(v, factor, overflowed);
    // Box corners get a throwaway counter, because the result counts only vertices, bone
    // translations and keys.
    int64_t ignored = 0;
    Scale(mesh->BoundsMin, factor, ignored);
    Scale(mesh->BoundsMax, factor, ignored);
  }
  for (TSkeleton* skeleton : model.Skeletons) {
    if (skeleton == nullptr) continue;
    for (T3dsBone* bone : skeleton->Bones) {
      if (bone == nullptr) continue;
      Scale(bone->Translation, factor, overflowed);
      for (TBoneKey& key : bone->TranslateKeys) Scale(key.Value, factor, overflowed);
    }
    // Must follow the translation changes, or the matrices would keep the old size.
    skeleton->BuildMatrices();
  }
  // The boxes are scaled as they are, not computed again: they were made
  // before bound vertices moved into bone space.
  int64_t ignored = 0;
  Scale(model.BoundsMin, factor, ignored);
  Scale(model.BoundsMax, factor, ignored);
  return overflowed;
}

}  // namespace ketrel2
