// Opening what the user names, by its content (the model library's
// LoadModelOrSkeleton): a model file, or a skeleton file shown as a model
// with one skeleton and no meshes; glTF files through the glTF reader.
// What the load noticed without failing goes to standard error as
// "PROGRAM: warning: ..." lines.
#pragma once

#include <cstddef>
#include <string>

#include "ketrel2/model/file_content.h"

namespace ketrel2 {

class TAll3dsMesh;

// Loads `fileName` into the empty `model` and reports the load's warnings.
// `animation`: which animation of a glTF file becomes key frames
// (--animation). Raises the library's errors; nothing is built for drawing.
TLoadedFile OpenModelFile(const char* program, const std::string& fileName, TAll3dsMesh& model,
                          bool asSkeleton = false, size_t animation = 0);

// Whether the file's first bytes are a kind the library reads (the content
// rule the loads follow), for picking files out of a folder. False when it
// cannot be read.
bool HoldsModelContent(const std::string& fileName);

}  // namespace ketrel2
