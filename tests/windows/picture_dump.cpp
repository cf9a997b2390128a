// picture_dump OUT FILE...
//
// Decodes each picture file with the image library (TGA, JPEG, BMP and PNG)
// and writes what came out, so that the Windows build's decoders can be
// compared with the Linux build's: OUT/<n>.rgb holds the rows as decoded
// (top first, RGB or RGBA), and one line per file on standard output says
// "<n> <width>x<height> rgb|rgba" or "<n> error <message>".
#include <cstdio>
#include <fstream>
#include <string>

#include "ketrel2/image/picture.h"
#include "ketrel2/io/errors.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: picture_dump OUT FILE...\n");
    return 2;
  }
  const std::string out = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string number = std::to_string(i - 2);
    try {
      const ketrel2::TPicture picture = ketrel2::ReadPicture(argv[i], ketrel2::TPictureFormats::WithPng);
      std::ofstream(out + "/" + number + ".rgb", std::ios::binary)
          .write(reinterpret_cast<const char*>(picture.Pixels.data()), static_cast<std::streamsize>(picture.Pixels.size()));
      std::printf("%s %dx%d %s\n", number.c_str(), picture.Width, picture.Height, picture.HasAlpha ? "rgba" : "rgb");
    } catch (const ketrel2::TException& error) {
      std::printf("%s error %s\n", number.c_str(), error.what());
    }
  }
  return 0;
}
