// Runs the loader that a hostile kind of file (hostile_files.h) is made for,
// so that the memory-budget tests and the benchmark that measures the peak
// heap load each kind the same way. Header-only, like hostile_files.h, so
// that the benchmarks can use it without the test library.
#pragma once

#include "ketrel2/model/model.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/skeleton.h"
#include "tests/support/hostile_files.h"

namespace ketrel2 {

namespace hostile {

// Loads `stream` into `model` with `loader` (a skeleton file into a new
// skeleton of the model). Errors propagate to the caller.
inline void LoadWith(TLoader loader, TAll3dsMesh& model, TStream& stream) {
  switch (loader) {
    case TLoader::Model3ds:
      model.Load3dsFromStream(stream);
      break;
    case TLoader::ModelText:
      model.LoadTextFromStream(stream);
      break;
    case TLoader::ModelBin:
      model.LoadBinFromStream(stream);
      break;
    case TLoader::SkeletonBvh:
      model.CreateSkeleton()->LoadBvhFromStream(stream);
      break;
  }
}

}  // namespace hostile

}  // namespace ketrel2
