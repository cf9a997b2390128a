// Fuzz target of the 3DS chunk loader: any input either loads or ends with a
// TException, and afterwards every index that drawing, shadow volumes and
// the model's services follow lies inside its list. The steps after the
// file is read run once on one thread and once on three: the two models
// and errors must be the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "tests/support/model_compare.h"
#include "tests/support/model_consistency.h"

using namespace ketrel2;

namespace {

// The load's error, "" when it loaded.
std::string Load(TAll3dsMesh& model, const std::string& bytes, int32_t threads) {
  TMemoryStream stream(bytes);
  model.LoadThreads = threads;
  try {
    model.Load3dsFromStream(stream);
  } catch (const TException& error) {
    return error.what();
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TAll3dsMesh model;
  const std::string error = Load(model, bytes, 1);
  std::string problem = ModelConsistencyProblem(model);
  if (!problem.empty()) {
    std::fprintf(stderr, "inconsistent model: %s\n", problem.c_str());
    std::abort();
  }
  TAll3dsMesh threaded;
  const std::string threadedError = Load(threaded, bytes, 3);
  if (threadedError != error) {
    std::fprintf(stderr, "errors differ: '%s' on one thread, '%s' on three\n", error.c_str(), threadedError.c_str());
    std::abort();
  }
  problem = ModelDifferences(model, threaded);
  if (!problem.empty()) {
    std::fprintf(stderr, "models differ between one thread and three:\n%s", problem.c_str());
    std::abort();
  }
  return 0;
}
