// Writes the measurements' 3DS scene (tests/support/sphere_scene_3ds.h):
// `write_sphere_scene OUT.3ds SPHERES [RINGS SEGMENTS]`, each sphere
// 2 x SEGMENTS x (RINGS - 1) triangles (51 rings and 50 segments, 5000
// triangles, by default) and two for the floor. Exits 2 on a usage error,
// 1 when the file cannot be written.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/sphere_scene_3ds.h"

using namespace ketrel2;

namespace {

// A whole number from `low` to `high`, or -1.
long Number(const char* text, long low, long high) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value < low || value > high) return -1;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: write_sphere_scene OUT.3ds SPHERES [RINGS SEGMENTS]\n");
    return 2;
  }
  TSphereScene scene;
  const long spheres = Number(argv[2], 1, 100000);
  const long rings = argc == 5 ? Number(argv[3], 2, 255) : scene.Rings;
  const long segments = argc == 5 ? Number(argv[4], 3, 255) : scene.Segments;
  // A sphere's vertices (2 + segments x (rings - 1)) must fit 16-bit indices.
  if (spheres < 0 || rings < 0 || segments < 0 || 2 + segments * (rings - 1) > 65535) {
    std::fprintf(stderr, "write_sphere_scene: SPHERES from 1 to 100000, RINGS from 2 and SEGMENTS from 3 to 255\n");
    return 2;
  }
  scene.Spheres = static_cast<int>(spheres);
  scene.Rings = static_cast<int>(rings);
  scene.Segments = static_cast<int>(segments);
  const std::string bytes = SphereScene3ds(scene);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "write_sphere_scene: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %d triangles\n", argv[1], scene.Triangles());
  return 0;
}
