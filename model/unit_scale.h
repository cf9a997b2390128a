// A loaded model in other units: every position it holds multiplied by one
// factor, baked into the data (vertices, bone translations and translation
// keys), so that a writer needs no scale of its own.
#pragma once

#include <cstdint>
#include <string>

#include "ketrel2/model/file_content.h"

namespace ketrel2 {

class TAll3dsMesh;

// The factor that takes a model loaded from `fileName` back to the units
// its file gives: 10 for 3DS files, whose loader divides the master scale
// by ten for the demo, and 1 for every other format.
double FileUnitsFactor(const std::string& fileName);
// The same for a file of that kind (told by its content).
double FileUnitsFactor(TFileKind kind);

// Multiplies every vertex of every mesh, every bone's translation and every
// translation key of every skeleton by `factor` (finite and above 0),
// rebuilds the bones' matrices and scales the boxes. Rotations and normals stay,
// so bound vertices stay bound where they were, at the new size. Returns
// the number of finite coordinates that the factor took beyond the float
// range (they become infinities).
int64_t ScaleModel(TAll3dsMesh& model, double factor);

}  // namespace ketrel2
