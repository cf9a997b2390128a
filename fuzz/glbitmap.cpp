// Fuzz target: any bytes, read as a texture file, either load or end with
// one of the image errors. The image object reads files by name, so each
// input is written to a scratch file first (in /dev/shm when there is one).
#include <unistd.h>  // getpid

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ketrel2/io/errors.h"
#include "ketrel2/render/glbitmap.h"

using namespace ketrel2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = [] {
    std::FILE* probe = std::fopen("/dev/shm/.ketrel2-probe", "wb");
    const std::string folder = probe ? "/dev/shm/" : "/tmp/";
    if (probe) {
      std::fclose(probe);
      std::remove("/dev/shm/.ketrel2-probe");
    }
    return folder + "ketrel2-fuzz-glbitmap-" + std::to_string(getpid());
  }();
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  try {
    TglBitmap2D image;
    image.LoadFromFile(name);
    image.AddAlphaFromFile(name);
    image.InvertAlpha();
    image.FlipVertically();
  } catch (const TException&) {
  }
  std::remove(name.c_str());
  return 0;
}
