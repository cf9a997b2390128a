// Writes the measurements' 3DS scene (tests/support/sphere_scene_3ds.h):
// `write_sphere_scene OUT.3ds SPHERES`, 5000 triangles per sphere and two
// for the floor. Exits 2 on a usage error, 1 when the file cannot be written.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/sphere_scene_3ds.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_sphere_scene OUT.3ds SPHERES\n");
    return 2;
  }
  char* end = nullptr;
  const long spheres = std::strtol(argv[2], &end, 10);
  if (*argv[2] == '\0' || *end != '\0' || spheres < 1 || spheres > 100000) {
    std::fprintf(stderr, "write_sphere_scene: SPHERES must be a whole number from 1 to 100000\n");
    return 2;
  }
  TSphereScene scene;
  scene.Spheres = static_cast<int>(spheres);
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
