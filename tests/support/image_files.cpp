/*
 * Makes small test pictures in memory, encodes them as TGA, JPEG or BMP byte strings, and provides
 * a temporary folder to write such bytes into. The encoders read pixels through the picture's
 * At(x, y), with row 0 at the top. The JPEG variants share one libjpeg routine and differ in its
 * arguments, while BMP goes through an SDL surface and a temporary file. BMP and folder failures
 * are thrown as std::runtime_error.
 */
#include "tests/support/image_files.h"

#include <SDL.h>      // SDL_SaveBMP_RW
#include <jpeglib.h>  // the JPEG encoder

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>  // close
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace ketrel2 {

// Red depends on x alone and green on y alone, so mirrored, shifted or channel-swapped results
// differ from the source. Values wrap at 256: red is 251 at x = 25 and 5 at x = 26. At least three
// channels are needed, as the first three are written for each pixel.
TTestPicture PatternPicture(int width, int height, int channels) {
  TTestPicture p{width, height, channels, std::vector<uint8_t>(static_cast<size_t>(width) * height * channels)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* px = p.At(x, y);
      px[0] = static_cast<uint8_t>(10 * x + 1);
      px[1] = static_cast<uint8_t>(20 * y + 2);
      px[2] = static_cast<uint8_t>(x + y + 3);
      if (channels == 4) px[3] = static_cast<uint8_t>(7 * x + 3 * y + 4);
    }
  return p;
}

TTestPicture SolidPicture(int width, int height, int channels, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  TTestPicture p{width, height, channels, std::vector<uint8_t>(static_cast<size_t>(width) * height * channels)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* px = p.At(x, y);
      px[0] = r;
      px[1] = g;
      px[2] = b;
      // With three channels, `a` is ignored.
      if (channels == 4) px[3] = a;
    }
  return p;
}

std::string TgaBytes(const TTestPicture& picture) {
  // The fixed 18-byte TGA header. Bytes left at zero mean no identification text, no colour map
  // and an origin of 0, 0.
  std::string out(18, '\0');
  // Type 2 is uncompressed true colour.
  out[2] = 2;
  // Sizes are stored low byte first: a width of 300 gives 0x2C, then 0x01.
  out[12] = static_cast<char>(picture.Width & 0xFF);
  out[13] = static_cast<char>(picture.Width >> 8);
  out[14] = static_cast<char>(picture.Height & 0xFF);
  out[15] = static_cast<char>(picture.Height >> 8);
  out[16] = static_cast<char>(picture.Channels * 8);
  // The low four bits of the descriptor give the number of alpha bits per pixel.
  out[17] = picture.Channels == 4 ? 8 : 0;
  // Descriptor bit 5 clear: the bottom row is stored first, as TGA readers
  // take it.
  for (int y = picture.Height - 1; y >= 0; --y)
    for (int x = 0; x < picture.Width; ++x) {
      const uint8_t* px = picture.At(x, y);
      // TGA stores blue, green, red and then alpha.
      out += static_cast<char>(px[2]);
      out += static_cast<char>(px[1]);
      out += static_cast<char>(px[0]);
      if (picture.Channels == 4) out += static_cast<char>(px[3]);
    }
  return out;
}

namespace {

std::string Encode(const TTestPicture& picture, int components, J_COLOR_SPACE space, int quality,
                   bool progressive = false, bool arithmetic = false) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The error handler must be in place before jpeg_create_compress, which can already report
  // errors. The standard one prints a message and exits the process, so a libjpeg failure does not
  // come back as an exception.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one with malloc and may replace it as the data grows.
  // The pointer and size are final only after jpeg_finish_compress, and freeing the buffer is left
  // to this function.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(picture.Width);
  info.image_height = static_cast<JDIMENSION>(picture.Height);
  info.input_components = components;
  info.in_color_space = space;
  // Uses the input colour space set above and resets the other parameters, so quality, sampling,
  // progression and arithmetic coding have to follow it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // Full-resolution chroma, so that small test pictures keep their colours.
  for (int c = 0; c < info.num_components; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  if (progressive) jpeg_simple_progression(&info);
  info.arith_code = arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(picture.Width) * components);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < picture.Width; ++x)
      for (int c = 0; c < components; ++c)
        row[static_cast<size_t>(x) * components + c] = picture.At(x, y)[components == 1 ? 0 : c];
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

}  // namespace

std::string JpegBytes(const TTestPicture& picture, int quality) { return Encode(picture, 3, JCS_RGB, quality); }
std::string ProgressiveJpegBytes(const TTestPicture& picture) { return Encode(picture, 3, JCS_RGB, 90, true); }
std::string ArithmeticJpegBytes(const TTestPicture& picture) { return Encode(picture, 3, JCS_RGB, 90, false, true); }
// The grey value is the picture's first channel as it stands, not a weighted mix of the three.
std::string GreyJpegBytes(const TTestPicture& picture) { return Encode(picture, 1, JCS_GRAYSCALE, 100); }
// The four channels are taken directly as C, M, Y and K, so the picture must have four.
std::string CmykJpegBytes(const TTestPicture& picture) { return Encode(picture, 4, JCS_CMYK, 100); }

std::string BmpBytes(const TTestPicture& picture, bool paletted) {
  SDL_Surface* surface = nullptr;
  if (!paletted) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, picture.Width, picture.Height, 24, SDL_PIXELFORMAT_BGR24);
    if (!surface) throw std::runtime_error(SDL_GetError());
    for (int y = 0; y < picture.Height; ++y)
      for (int x = 0; x < picture.Width; ++x) {
        // Rows are addressed by pitch, because SDL may pad them beyond width * 3 bytes.
        uint8_t* out = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 3;
        const uint8_t* px = picture.At(x, y);
        out[0] = px[2];
        out[1] = px[1];
        out[2] = px[0];
      }
  } else {
    surface = SDL_CreateRGBSurfaceWithFormat(0, picture.Width, picture.Height, 8, SDL_PIXELFORMAT_INDEX8);
    if (!surface) throw std::runtime_error(SDL_GetError());
    std::vector<SDL_Color> colours;
    for (int y = 0; y < picture.Height; ++y)
      for (int x = 0; x < picture.Width; ++x) {
        const uint8_t* px = picture.At(x, y);
        size_t index = 0;
        // Finds the colour by linear search, ignoring alpha. New colours are appended, so palette
        // order is the order of first appearance from the top left.
        while (index < colours.size() &&
               !(colours[index].r == px[0] && colours[index].g == px[1] && colours[index].b == px[2]))
          ++index;
        if (index == colours.size()) {
          // An 8-bit index reaches 256 entries, so the 257th distinct colour is refused.
          if (colours.size() == 256) throw std::runtime_error("more than 256 colours");
          colours.push_back(SDL_Color{px[0], px[1], px[2], 255});
        }
        static_cast<uint8_t*>(surface->pixels)[y * surface->pitch + x] = static_cast<uint8_t>(index);
      }
    SDL_SetPaletteColors(surface->format->palette, colours.data(), 0, static_cast<int>(colours.size()));
  }
  // SDL writes into a growing memory buffer through a temporary file.
  char name[] = "/tmp/ketrel2-bmp-XXXXXX";
  // mkstemp writes the chosen name over the X's, so `name` has to be a writable array. It also
  // creates the file; the descriptor is closed because SDL opens the file again by name.
  int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp");
  close(fd);
  if (SDL_SaveBMP(surface, name) != 0) throw std::runtime_error(SDL_GetError());
  SDL_FreeSurface(surface);
  std::ifstream in(name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(name);
  return bytes;
}

TScratchFolder::TScratchFolder() {
  // The material tests need a lower-case path, so mkdtemp (which may pick
  // capitals) is not used; create_directory fails when the name is taken.
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "/tmp/ketrel2-images-%08x", static_cast<unsigned>(random()));
    std::error_code error;
    // create_directory returns false for an existing folder, so one made by another process is not
    // taken over and the next attempt draws a new number. The trailing slash lets Write append
    // file names directly.
    if (std::filesystem::create_directory(name, error)) path_ = std::string(name) + "/";
  }
  if (path_.empty()) throw std::runtime_error("cannot create a scratch folder");
}

// The error_code overload keeps a failed removal from throwing out of the destructor. path_ is not
// empty here, since the constructor throws if no folder was made.
TScratchFolder::~TScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  // Plain string joining keeps even a name with a leading slash below the folder, where joining
  // paths with the / operator would replace it. A name such as "a/b.tga" gets its subfolder
  // created first.
  std::filesystem::path full = path_ + name;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream is flushed and closed as the function returns, so the caller can open the file at
  // once.
  return full.string();
}

}  // namespace ketrel2
