// The plain picture type every reader and writer of pictures shares (the
// format readers in picture.cpp and png_file.cpp, the texture image object,
// the tools), in a header of its own so that the readers need not include
// each other.
#pragma once

#include <cstdint>
#include <vector>

namespace ketrel2 {

// One decoded picture: Height rows of Width * (3 or 4) bytes, red, green,
// blue (, alpha), the first row holding the picture's top as the file
// stores it (a TGA's first stored row; see ReadPicture).
struct TPicture {
  int Width = 0;
  int Height = 0;
  bool HasAlpha = false;
  std::vector<uint8_t> Pixels;
};

}  // namespace ketrel2
