// The demo's texture pictures, drawn in code, and the three file formats the
// demo reads them from: TGA (written by hand), JPEG (libjpeg) and BMP
// (SDL_SaveBMP).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Rows of Width * 3 bytes (red, green, blue), top row first.
struct TPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;

  TPicture(int width, int height) : Width(width), Height(height), Pixels(static_cast<size_t>(width) * height * 3) {}
  void Set(int x, int y, double r, double g, double b);
};

TPicture CratePicture();       // wooden planks with a frame
TPicture DrumPicture();        // veined green stone
TPicture FloorPicture();       // light and dark tiles with grout
TPicture WedgePicture();       // brushed copper with stripes
TPicture WallPicture();        // red bricks in pale mortar
TPicture WallHeightPicture();  // the bricks' relief: bricks high, mortar low

// Each writer raises std::runtime_error when the file cannot be written.
void WriteTga(const TPicture& picture, const std::string& fileName);
void WriteJpeg(const TPicture& picture, const std::string& fileName, int quality);
void WriteBmp(const TPicture& picture, const std::string& fileName);
