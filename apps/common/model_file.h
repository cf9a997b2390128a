// Opening what the user names, by its content (the model library's
// LoadModelOrSkeleton): a model file, or a skeleton file shown as a model
// with one skeleton and no meshes. What the load noticed without failing
// goes to standard error as "PROGRAM: warning: ..." lines.
#pragma once

#include <string>

#include "ketrel2/model/file_content.h"

namespace ketrel2 {

class TAll3dsMesh;

// Loads `fileName` into the empty `model` and reports the load's warnings.
// Raises the library's errors; nothing is built for drawing.
TLoadedFile OpenModelFile(const char* program, const std::string& fileName, TAll3dsMesh& model,
                          bool asSkeleton = false);

}  // namespace ketrel2
