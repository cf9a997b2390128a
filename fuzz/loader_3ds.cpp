// Fuzz target of the 3DS chunk loader: any input either loads or ends with a
// TException, and afterwards every index that drawing, shadow volumes and
// the model's services follow lies inside its list.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "tests/support/model_consistency.h"

using namespace ketrel2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TAll3dsMesh model;
  try {
    model.Load3dsFromStream(stream);
  } catch (const TException&) {
  }
  std::string problem = ModelConsistencyProblem(model);
  if (!problem.empty()) {
    std::fprintf(stderr, "inconsistent model: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
