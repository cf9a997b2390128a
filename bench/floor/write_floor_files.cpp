// Writes the large files of the loader floor measurement (measure.py) into
// a folder: a 3DS scene, a binary model, a text model and a BVH motion,
// each about the size named in measure.py's table, all made by the project's
// own writers (nothing is committed). Prints one line per file: its name and
// its size in bytes.
// Usage: write_floor_files DIR
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/large_3ds.h"
#include "bench/large_text_files.h"
#include "ketrel2/model/bin_writer.h"
#include "ketrel2/model/model.h"

using namespace ketrel2;

namespace {

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "write_floor_files: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s %zu\n", path.c_str(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_floor_files DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // 110 meshes of 1.8 MB: 198 MB.
  if (!Write(dir + "/scene.3ds", large_3ds::BuildFile(110))) return 1;
  // The binary model of 52 of those meshes (3.84 MB each): 200 MB.
  const std::string small3ds = dir + "/bin-source.3ds";
  if (!Write(small3ds, large_3ds::BuildFile(52))) return 1;
  try {
    TAll3dsMesh model;
    model.LoadFromFile(small3ds);
    SaveBinToFile(model, dir + "/model.bin");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "write_floor_files: %s\n", error.what());
    return 1;
  }
  std::remove(small3ds.c_str());
  std::ifstream bin(dir + "/model.bin", std::ios::binary | std::ios::ate);
  std::printf("%s/model.bin %lld\n", dir.c_str(), static_cast<long long>(bin.tellg()));
  // 20 meshes of about 10 MB: about 207 MB.
  if (!Write(dir + "/model.txt", LargeTextModel(20, 62500, 125000))) return 1;
  // 60,000 frames of 186 channels: about 100 MB.
  if (!Write(dir + "/motion.bvh", LargeBvhMotion(60000))) return 1;
  return 0;
}
