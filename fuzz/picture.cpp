// Fuzz target of picture decoding as the tools take it: any bytes decoded
// in every format the viewer and the glTF writer read (TGA, JPEG, BMP, PNG,
// told apart by content), then made into a normal map as the glTF writer
// makes one from a bump map. A picture either decodes with pixels that
// match its size, or the decoding ends with a TException; the normal map
// has the picture's size, three channels, and every normal of unit length
// pointing out of the surface.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ketrel2/gltf/normal_map.h"
#include "ketrel2/image/picture.h"
#include "ketrel2/io/errors.h"

using namespace ketrel2;

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the bump strength, as BumpStrength would.
  const float strengths[] = {0.0f, 0.005f, 0.05f, 1.0f, -0.02f, 1e6f};
  const float strength = strengths[data[0] % (sizeof strengths / sizeof strengths[0])];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  TPicture picture;
  try {
    picture = DecodePicture(bytes, TPictureFormats::WithPng);
  } catch (const TException&) {
    return 0;
  }
  const size_t pixels = static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height);
  if (picture.Width <= 0 || picture.Height <= 0) Fail("a picture without size");
  if (picture.Pixels.size() != pixels * (picture.HasAlpha ? 4 : 3)) Fail("pixels do not match the size");
  const TPicture normals = gltf::NormalMapFromBumpMap(picture, strength);
  if (normals.Width != picture.Width || normals.Height != picture.Height || normals.HasAlpha ||
      normals.Pixels.size() != pixels * 3)
    Fail("the normal map's size");
  for (size_t i = 0; i < pixels; ++i) {
    double n[3];
    for (int c = 0; c < 3; ++c) n[c] = normals.Pixels[3 * i + static_cast<size_t>(c)] / 127.5 - 1.0;
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Stored in 8 bits: within a few steps of unit length, never inwards.
    if (std::abs(length - 1.0) > 0.03 || n[2] < -0.01) Fail("a normal that is not a unit vector out of the surface");
  }
  return 0;
}
