// Loads arbitrary bytes as a binary model. The load may fail with the
// library's exception, never otherwise; what it leaves behind, complete or
// not, must hold only indices that drawing and shadow volumes can follow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/whole_model_check.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"

using namespace ketrel2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TAll3dsMesh model;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  try {
    model.LoadBinFromStream(stream);
  } catch (const TException&) {
  }
  RequireWholeModel(model);
  return 0;
}
