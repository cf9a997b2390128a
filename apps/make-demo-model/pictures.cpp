/*
 * Draws the demo's textures pixel by pixel and encodes them as TGA, JPEG or BMP. Each picture
 * function works out a brightness from x and y, combining stripes, tiles or bricks with hashed
 * noise, and hands colour fractions to Set, which stores them as bytes. The two wall pictures take
 * their bricks from one layout function, so relief and colour line up. The writers read the
 * finished buffer, reordering it where the format needs that. No state is kept between calls.
 */
#include "apps/make-demo-model/pictures.h"

#include <SDL.h>      // SDL_SaveBMP
#include <jpeglib.h>  // the JPEG encoder

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace ketrel2 {

namespace {

// Rounds to the nearest byte, so 0.5 gives 128; the clamp comes first because converting an
// out-of-range double to uint8_t is undefined.
uint8_t Byte(double value) { return static_cast<uint8_t>(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5); }

// Deterministic value noise in [0, 1): the same files on every run.
double Hash(int x, int y, int seed) {
  // Unsigned arithmetic wraps on overflow, where signed products would be undefined.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // Folds the high bits down, since only the low 24 are used for the result.
  h ^= h >> 16;
  return static_cast<double>(h & 0xFFFFFF) / 16777216.0;
}

double SmoothNoise(double x, double y, int period, int seed) {
  // floor, not a plain cast, keeps fx and fy in [0, 1) for negative coordinates too.
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  double fx = x - x0, fy = y - y0;
  // This curve is flat at 0 and 1, so no creases show along the cell borders.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  // Wraps lattice points so that the last cell blends back into the first. The second % handles
  // negatives: with period 4, -1 gives -1, then 3.
  auto at = [&](int i, int j) { return Hash(((i % period) + period) % period, ((j % period) + period) % period, seed); };
  double top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
  double bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

// Noise that tiles over a picture of `size` pixels.
double Fractal(double x, double y, int size, int seed) {
  double sum = 0, weight = 0, amplitude = 1;
  // Five layers, each twice as fine and half as strong as the one before. The weights add up to
  // 1.9375, and dividing by that sum keeps the result in [0, 1).
  for (int cells = 4; cells <= 64; cells *= 2) {
    double scale = static_cast<double>(cells) / size;
    sum += amplitude * SmoothNoise(x * scale, y * scale, cells, seed + cells);
    weight += amplitude;
    amplitude *= 0.5;
  }
  return sum / weight;
}

// Brick layout shared by the wall's colour and height: 4 rows of 2 bricks in
// 256 pixels, every other row shifted by half a brick. Returns the distance
// to the nearest mortar line (0 on the mortar) and the brick's number.
double BrickEdgeDistance(int x, int y, int& brick) {
  const int rowHeight = 64, brickWidth = 128;
  int row = y / rowHeight;
  // Example: x = 200, y = 70 is row 1, shifted 264, column 0, brick 2; inX = 8 and inY = 6, so the
  // distance is 6. The % 2 below gives the two halves of a brick cut by the picture's side edges
  // the same number.
  int shifted = x + (row % 2) * brickWidth / 2;
  int column = (shifted / brickWidth) % 2;
  brick = row * 2 + column;
  int inX = shifted % brickWidth, inY = y % rowHeight;
  int dx = std::min(inX, brickWidth - 1 - inX), dy = std::min(inY, rowHeight - 1 - inY);
  return std::min(dx, dy);
}

}  // namespace

// x and y must lie inside the picture; only the colours are clamped.
void TDrawnPicture::Set(int x, int y, double r, double g, double b) {
  uint8_t* p = &Pixels[(static_cast<size_t>(y) * Width + x) * 3];
  p[0] = Byte(r);
  p[1] = Byte(g);
  p[2] = Byte(b);
}

TDrawnPicture CratePicture() {
  TDrawnPicture picture(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      bool frame = x < 20 || x >= 236 || y < 20 || y >= 236;
      int plank = y / 54;
      // Noise bends the sine's stripes by up to 40 pixels, and each plank has its own seed and
      // phase, so the grain breaks at plank borders.
      double grain = 0.5 + 0.5 * std::sin((x + 40 * Fractal(x, y, 256, 7 + plank)) * 0.35 + plank * 1.7);
      double shade = frame ? 0.75 : 0.9 + 0.1 * ((plank % 2) ? 1 : -1);
      bool gap = !frame && (y % 54 < 2);
      double k = gap ? 0.35 : shade * (0.8 + 0.2 * grain);
      picture.Set(x, y, 0.92 * k, 0.68 * k, 0.40 * k);
    }
  return picture;
}

TDrawnPicture DrumPicture() {
  TDrawnPicture picture(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      double n = Fractal(x, y, 256, 21);
      // The small exponent keeps most values near 1 and drops steeply where the sine crosses zero,
      // leaving thin dark veins: 0.0625 becomes 0.5.
      double vein = std::pow(std::abs(std::sin((x * 0.05 + y * 0.02 + 6 * n) * 3.14159)), 0.25);
      double k = 0.55 + 0.45 * vein;
      picture.Set(x, y, 0.45 * k, 0.85 * k, 0.60 * k);
    }
  return picture;
}

TDrawnPicture FloorPicture() {
  TDrawnPicture picture(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // Grout lies only on the left and top of each tile, so repeated pictures meet in a single
      // 4-pixel joint.
      bool grout = x % 128 < 4 || y % 128 < 4;
      bool light = ((x / 128) + (y / 128)) % 2 == 0;
      double n = 0.9 + 0.1 * Fractal(x, y, 256, 3);
      if (grout)
        picture.Set(x, y, 0.35, 0.33, 0.30);
      else if (light)
        picture.Set(x, y, 0.95 * n, 0.93 * n, 0.85 * n);
      else
        picture.Set(x, y, 0.55 * n, 0.62 * n, 0.75 * n);
    }
  return picture;
}

TDrawnPicture WedgePicture() {
  TDrawnPicture picture(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      // Stretching the noise along x and squeezing it along y turns it into fine horizontal
      // streaks.
      double brushed = 0.85 + 0.15 * Fractal(x * 0.1, y * 4.0, 128, 11);
      bool stripe = (x / 16) % 2 == 0;
      double k = brushed * (stripe ? 1.0 : 0.8);
      picture.Set(x, y, 0.95 * k, 0.60 * k, 0.35 * k);
    }
  return picture;
}

TDrawnPicture WallPicture() {
  TDrawnPicture picture(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      int brick = 0;
      double edge = BrickEdgeDistance(x, y, brick);
      // Must match the limit in WallHeightPicture, or the mortar's colour and relief drift apart.
      if (edge < 5) {
        picture.Set(x, y, 0.85, 0.82, 0.75);
        continue;
      }
      // Hashed by brick, not by pixel, so each brick has one even tint between 0.8 and 1.
      double tint = 0.8 + 0.2 * Hash(brick, 1, 5);
      double n = 0.85 + 0.15 * Fractal(x, y, 256, 9);
      picture.Set(x, y, 0.85 * tint * n, 0.42 * tint * n, 0.30 * tint * n);
    }
  return picture;
}

TDrawnPicture WallHeightPicture() {
  TDrawnPicture picture(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      int brick = 0;
      // The bevel is two pixels wide: distance 5 gives height 0.4, 6 gives 0.7, and 7 or more
      // gives 1.
      double edge = BrickEdgeDistance(x, y, brick);
      // Mortar low, bricks high with a bevelled rim and a rough face.
      double h = edge < 5 ? 0.1 : std::min(1.0, 0.1 + (edge - 4) * 0.3);
      h = h * (0.92 + 0.08 * Fractal(x, y, 256, 17));
      picture.Set(x, y, h, h, h);
    }
  return picture;
}

void WriteTga(const TDrawnPicture& picture, const std::string& fileName) {
  std::FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + fileName);
  uint8_t header[18] = {};
  header[2] = 2;  // uncompressed true colour
  // Sizes are stored low byte first: 256 becomes 0, 1.
  header[12] = static_cast<uint8_t>(picture.Width & 0xFF);
  header[13] = static_cast<uint8_t>(picture.Width >> 8);
  header[14] = static_cast<uint8_t>(picture.Height & 0xFF);
  header[15] = static_cast<uint8_t>(picture.Height >> 8);
  // Bits per pixel. The descriptor byte after it stays 0, which puts the origin at the bottom left
  // and so sets the row order below.
  header[16] = 24;
  std::fwrite(header, 1, sizeof header, file);
  // Bottom row first, blue, green, red.
  std::vector<uint8_t> row(static_cast<size_t>(picture.Width) * 3);
  for (int y = picture.Height - 1; y >= 0; --y) {
    const uint8_t* source = &picture.Pixels[static_cast<size_t>(y) * picture.Width * 3];
    for (int x = 0; x < picture.Width; ++x) {
      row[x * 3 + 0] = source[x * 3 + 2];
      row[x * 3 + 1] = source[x * 3 + 1];
      row[x * 3 + 2] = source[x * 3 + 0];
    }
    std::fwrite(row.data(), 1, row.size(), file);
  }
  // Closing flushes buffered bytes, so a write that fails only then is reported here.
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + fileName);
}

void WriteJpeg(const TDrawnPicture& picture, const std::string& fileName, int quality) {
  std::FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + fileName);
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);  // libjpeg's own handler ends the program on an error
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(picture.Width);
  info.image_height = static_cast<JDIMENSION>(picture.Height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs in_color_space set beforehand, and resets the quality, so jpeg_set_quality has to
  // follow.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&picture.Pixels[static_cast<size_t>(info.next_scanline) * picture.Width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Writes out the remaining data, so it must run before the file is closed.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + fileName);
}

void WriteBmp(const TDrawnPicture& picture, const std::string& fileName) {
  // The surface borrows the picture's pixels without copying, so the picture must outlive it;
  // freeing the surface leaves them alone.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(picture.Pixels.data()), picture.Width, picture.Height, 24, picture.Width * 3,
      SDL_PIXELFORMAT_RGB24);
  if (surface == nullptr) throw std::runtime_error(std::string("SDL_CreateRGBSurface: ") + SDL_GetError());
  int result = SDL_SaveBMP(surface, fileName.c_str());
  // Freed before the result is checked, so the throw below does not leak it.
  SDL_FreeSurface(surface);
  if (result != 0) throw std::runtime_error("cannot write " + fileName + ": " + SDL_GetError());
}

}  // namespace ketrel2
