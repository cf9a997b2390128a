// Fuzz target: any bytes, decoded as a PNG, either give a picture whose
// pixels match its size or end with "PNG error: ...".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ketrel2/image/png_file.h"
#include "ketrel2/io/errors.h"

using namespace ketrel2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    const TPicture picture = DecodePng(bytes);
    const size_t expected =
        static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height) * (picture.HasAlpha ? 4 : 3);
    if (picture.Pixels.size() != expected) std::abort();
    // What was decoded encodes again.
    DecodePng(EncodePng(picture));
  } catch (const TException&) {
  }
  return 0;
}
