// Fuzz target of the 3DS chunk loader: any input either loads or ends with a
// TException, and afterwards every index that drawing, shadow volumes and
// the model's services follow lies inside its list.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/model.h"
#include "platform/errors.h"
#include "platform/stream.h"
#include "tests/support/model_consistency.h"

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
