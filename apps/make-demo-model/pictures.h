// The demo's texture pictures, drawn in code, and the three file formats the
// demo reads them from: TGA (written by hand), JPEG (libjpeg) and BMP
// (SDL_SaveBMP).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ketrel2 {

// Rows of Width * 3 bytes (red, green, blue), top row first.
struct TDrawnPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;

  TDrawnPicture(int width, int height) : Width(width), Height(height), Pixels(static_cast<size_t>(width) * height * 3) {}
  void Set(int x, int y, double r, double g, double b);
};

TDrawnPicture CratePicture();       // wooden planks with a frame
TDrawnPicture DrumPicture();        // veined green stone
TDrawnPicture FloorPicture();       // light and dark tiles with grout
TDrawnPicture WedgePicture();       // brushed copper with stripes
TDrawnPicture WallPicture();        // red bricks in pale mortar
TDrawnPicture WallHeightPicture();  // the bricks' relief: bricks high, mortar low

// Each writer raises std::runtime_error when the file cannot be written.
void WriteTga(const TDrawnPicture& picture, const std::string& fileName);
void WriteJpeg(const TDrawnPicture& picture, const std::string& fileName, int quality);
void WriteBmp(const TDrawnPicture& picture, const std::string& fileName);

}  // namespace ketrel2
