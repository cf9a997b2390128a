// Test pictures made by the tests themselves: TGA bytes written by hand,
// JPEG encoded with libjpeg, BMP written with SDL_SaveBMP, in a scratch
// folder that is removed again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ketrel2 {

// A picture in memory: rows of width * channels bytes (red, green, blue,
// alpha), top row first.
struct TTestPicture {
  int Width = 0;
  int Height = 0;
  int Channels = 3;
  std::vector<uint8_t> Pixels;

  uint8_t* At(int x, int y) { return &Pixels[(static_cast<size_t>(y) * Width + x) * Channels]; }
  const uint8_t* At(int x, int y) const { return &Pixels[(static_cast<size_t>(y) * Width + x) * Channels]; }
};

// A picture whose every pixel differs: red = 10 x + 1, green = 20 y + 2,
// blue = x + y + 3, alpha (with 4 channels) = 7 x + 3 y + 4, all mod 256.
TTestPicture PatternPicture(int width, int height, int channels);
// One colour everywhere.
TTestPicture SolidPicture(int width, int height, int channels, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

// An uncompressed true-colour TGA (24 or 32 bits), rows stored bottom row
// first (the picture's last row first), as the format lays them out.
std::string TgaBytes(const TTestPicture& picture);
// A JPEG of the picture (3 channels), at the given quality.
std::string JpegBytes(const TTestPicture& picture, int quality = 100);
// The same as a progressive JPEG.
std::string ProgressiveJpegBytes(const TTestPicture& picture);
// The same, arithmetic-coded (frame marker 0xFFC9).
std::string ArithmeticJpegBytes(const TTestPicture& picture);
// A one-component (grey) JPEG whose grey level is the picture's red.
std::string GreyJpegBytes(const TTestPicture& picture);
// A four-component CMYK JPEG (with libjpeg's Adobe marker, so the values
// are read as Adobe stores them: 255 = no ink); the picture's four channels
// are taken as C, M, Y, K.
std::string CmykJpegBytes(const TTestPicture& picture);
// A BMP written by SDL_SaveBMP: 24 bits, or 8 bits with a palette of the
// picture's colours when `paletted` (at most 256 colours).
std::string BmpBytes(const TTestPicture& picture, bool paletted = false);

// A scratch folder under /tmp with a lower-case name, removed with its files
// when the object ends.
class TScratchFolder {
 public:
  TScratchFolder();
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  // The folder's path, ending in "/".
  const std::string& Path() const { return path_; }
  // Writes a file (relative name; folders in it are created) and returns its
  // full path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

}  // namespace ketrel2
