// Bump heights to normals, one pixel at a time with wrapped neighbours.
#include "ketrel2/gltf/normal_map.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ketrel2 {

namespace gltf {

namespace {

// Turns a bump picture into an RGB picture of normals in two passes. The first fills a separate
// array of heights for the whole map, because each normal in the second pass needs its neighbours
// on all four sides. Encode then packs each component of the unit normal into a byte.
uint8_t Encode(double component) {
  // A component of -1 gives 0 and 1 gives 255, while 0 gives 127.5, rounded up to 128, so a flat
  // pixel is stored as 128, 128, 255.
  long value = std::lround((component + 1.0) * 127.5);
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

}  // namespace

TPicture NormalMapFromBumpMap(const TPicture& bump, float strength) {
  TPicture normals;
  if (bump.Width <= 0 || bump.Height <= 0) return normals;
  const size_t width = static_cast<size_t>(bump.Width), height = static_cast<size_t>(bump.Height);
  const size_t channels = bump.HasAlpha ? 4 : 3;
  if (bump.Pixels.size() < width * height * channels) return normals;

  std::vector<double> heights(width * height);
  for (size_t i = 0; i < width * height; ++i) {
    const uint8_t* p = &bump.Pixels[i * channels];
    heights[i] = static_cast<double>((p[0] + p[1] + p[2]) / 3) / 255.0;
  }
  const double sx = static_cast<double>(strength) * static_cast<double>(width);
  const double sy = static_cast<double>(strength) * static_cast<double>(height);

  normals.Width = bump.Width;
  normals.Height = bump.Height;
  normals.HasAlpha = false;
  normals.Pixels.resize(width * height * 3);
  for (size_t y = 0; y < height; ++y) {
    // Adding height before subtracting keeps the unsigned value from going below zero: with height
    // 4, row 0 has row 3 above it.
    const size_t above = (y + height - 1) % height, below = (y + 1) % height;
    for (size_t x = 0; x < width; ++x) {
      const size_t left = (x + width - 1) % width, right = (x + 1) % width;
      double gx = (heights[y * width + right] - heights[y * width + left]) / 2.0;
      double gy = (heights[above * width + x] - heights[below * width + x]) / 2.0;
      double nx = -sx * gx, ny = -sy * gy, nz = 1.0;
      double length = std::sqrt(nx * nx + ny * ny + nz * nz);
      uint8_t* out = &normals.Pixels[(y * width + x) * 3];
      out[0] = Encode(nx / length);
      out[1] = Encode(ny / length);
      out[2] = Encode(nz / length);
    }
  }
  return normals;
}

}  // namespace gltf

}  // namespace ketrel2
