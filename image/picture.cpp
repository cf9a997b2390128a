// Picture decoding without OpenGL. TGA pictures (uncompressed true colour
// only) are read by hand straight into the picture; JPEG (libjpeg-turbo),
// BMP (SDL's bitmap reader, used without SDL's video part) and, on request,
// PNG (libpng) files are read whole into memory and decoded from there.
// Every decoder checks its data against the bytes the file really holds, so
// a truncated or corrupt file ends the load with an error and never reads
// outside the file's data.
#include "ketrel2/image/picture.h"

#ifdef _WIN32
#include "ketrel2/image/wic_picture.h"  // JPEG and BMP through Windows' own codecs
#else
#include <SDL_rwops.h>    // SDL_RWFromConstMem
#include <SDL_surface.h>  // SDL_LoadBMP_RW, SDL_ConvertSurfaceFormat
#include <jpeglib.h>      // the JPEG decoder
#include <jerror.h>       // libjpeg's message numbers (JWRN_JPEG_EOF, ...)
#endif

#include <algorithm>
#include <climits>
#include <csetjmp>  // setjmp/longjmp for libjpeg's error exit
#include <cstring>
#include <utility>

#include "ketrel2/image/png_file.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/little_endian.h"
#include "ketrel2/io/stream.h"

namespace ketrel2 {

namespace {

const char kUnknownStream[] =
    "TglBitmap.LoadFromStream - Couldn't load Stream. It's possible to be an unknow Streamtype.";
const char kNot24Or32Bits[] =
    "TglBitmap2D.AssignFromBitmap - Only Bitmaps with 24 or 32 bit are Supported. Set the pixelformat.";

// TGA: an 18-byte header, then the pixels right behind it (an image
// identification field is not skipped), stored blue, green, red (, alpha).
// The rows are stored bottom row first, whatever the descriptor byte says,
// so they are reversed into the picture, whose first row is the top.
bool IsTga(const uint8_t* header, size_t size) {
  return size >= 18 && header[1] == 0 && header[2] == 2 && (header[16] == 24 || header[16] == 32);
}

// The pixels are read straight from the stream into their rows of the
// picture and reordered there.
TPicture ReadTga(const uint8_t* header, TStream& stream) {
  TPicture picture;
  picture.Width = LittleEndian16(header + 12);
  picture.Height = LittleEndian16(header + 14);
  const size_t bytesPerPixel = header[16] / 8u;
  picture.HasAlpha = bytesPerPixel == 4;
  // Both sides are below 65536, so the product fits in 64 bits; the check
  // against the file's size comes before any allocation.
  const uint64_t count = static_cast<uint64_t>(picture.Width) * static_cast<uint64_t>(picture.Height);
  const uint64_t dataSize = count * bytesPerPixel;
  const uint64_t available = static_cast<uint64_t>(std::max<int64_t>(stream.Size() - 18, 0));
  if (count == 0 || dataSize > available) throw TException(kUnknownStream);
  picture.Pixels.resize(static_cast<size_t>(dataSize));
  stream.SetPosition(18);
  const size_t rowBytes = static_cast<size_t>(picture.Width) * bytesPerPixel;
  for (size_t row = static_cast<size_t>(picture.Height); row-- > 0;)
    if (stream.Read(picture.Pixels.data() + row * rowBytes, rowBytes) != rowBytes) throw TException(kUnknownStream);
  // Blue, green, red (, alpha) to red, green, blue (, alpha).
  uint8_t* p = picture.Pixels.data();
  for (uint64_t i = 0; i < count; ++i, p += bytesPerPixel) std::swap(p[0], p[2]);
  return picture;
}

#ifndef _WIN32
// JPEG. libjpeg reports a fatal error through error_exit, which must not
// return; it jumps back to the setjmp in RunJpegDecoder, and the error is
// raised as an exception only after libjpeg's C frames are left.
struct TJpegErrorManager {
  jpeg_error_mgr Base;
  std::jmp_buf Jump;
  int Code;
};

void JpegErrorExit(j_common_ptr info) {
  auto* manager = reinterpret_cast<TJpegErrorManager*>(info->err);
  manager->Code = info->err->msg_code;
  std::longjmp(manager->Jump, 1);
}

// Warnings that mean picture data was lost: libjpeg would fill the missing
// part with grey and carry on; a texture made of that is corrupt, so these
// end the load like errors. Other warnings (such as stray bytes between
// markers) leave the picture intact and are ignored.
bool JpegWarningLosesData(int code) {
  return code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE ||
         code == JWRN_MUST_RESYNC;
}

void JpegEmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  if (JpegWarningLosesData(info->err->msg_code)) JpegErrorExit(info);
  ++info->err->num_warnings;
}

enum class TJpegResult { Done, Failed, NotColour, TooLarge };

constexpr long kMaxJpegMemory = 1L << 30;
#endif  // !_WIN32

// A JPEG's header can claim any size in a few bytes, and an arithmetic-coded
// file decodes a huge picture from almost no data (139 bytes for 16000 x
// 16000 pixels). Pictures are therefore limited right after the header:
// at most 16384 pixels a side and 8192 x 8192 pixels in all (192 MB of RGB).
constexpr uint64_t kMaxJpegSide = 16384;
constexpr uint64_t kMaxJpegPixels = uint64_t{8192} * 8192;

#ifndef _WIN32
bool JpegSizeAllowed(uint64_t width, uint64_t height) {
  return width <= kMaxJpegSide && height <= kMaxJpegSide && width * height <= kMaxJpegPixels;
}

// The frame that libjpeg may jump back into. Nothing in it has a
// destructor, and everything it fills lives in the caller's frame. The
// picture grows row by row, so a header that claims a huge size costs no
// more memory than the rows the data really decodes to.
TJpegResult RunJpegDecoder(jpeg_decompress_struct* info, TJpegErrorManager* manager,
                           const unsigned char* data, unsigned long size, TPicture* picture) {
  if (setjmp(manager->Jump)) return TJpegResult::Failed;
  jpeg_create_decompress(info);
  // A progressive picture is held whole as coefficients (6 bytes a pixel for
  // three components), whatever the file's length. Past this limit libjpeg
  // would need a backing store, which it lacks, and stops with its own
  // error instead of taking gigabytes for a header that claims a huge size.
  info->mem->max_memory_to_use = kMaxJpegMemory;
  jpeg_mem_src(info, data, size);
  jpeg_read_header(info, TRUE);
  if (!JpegSizeAllowed(info->image_width, info->image_height)) {
    picture->Width = static_cast<int>(info->image_width);
    picture->Height = static_cast<int>(info->image_height);
    return TJpegResult::TooLarge;
  }
  const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  if (info->num_components != 3 && !(info->num_components == 4 && cmyk)) return TJpegResult::NotColour;
  info->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(info);
  picture->Width = static_cast<int>(info->output_width);
  picture->Height = static_cast<int>(info->output_height);
  const size_t inStride = static_cast<size_t>(info->output_width) * static_cast<size_t>(info->output_components);
  const size_t outStride = static_cast<size_t>(info->output_width) * 3;
  // Room for the whole picture up front when the file could plausibly hold
  // it (no real JPEG is compressed more than 1:256); otherwise the rows
  // grow as they are decoded.
  const uint64_t wanted = static_cast<uint64_t>(info->output_height) * std::max(outStride, inStride);
  picture->Pixels.reserve(static_cast<size_t>(std::min<uint64_t>(wanted, uint64_t{256} * size)));
  // Adobe writes CMYK inverted (0 = full ink); plain CMYK is not.
  const bool inverted = info->saw_Adobe_marker != 0;
  while (info->output_scanline < info->output_height) {
    const size_t y = info->output_scanline;
    picture->Pixels.resize((y + 1) * std::max(outStride, inStride));
    JSAMPROW target = picture->Pixels.data() + y * outStride;
    jpeg_read_scanlines(info, &target, 1);
    if (cmyk) {
      // Convert in place, left to right: pixel x's 4 bytes sit at or after
      // its 3 output bytes.
      for (size_t x = 0; x < info->output_width; ++x) {
        int c = target[4 * x], m = target[4 * x + 1], yel = target[4 * x + 2], k = target[4 * x + 3];
        if (!inverted) {
          c = 255 - c;
          m = 255 - m;
          yel = 255 - yel;
          k = 255 - k;
        }
        target[3 * x] = static_cast<uint8_t>(c * k / 255);
        target[3 * x + 1] = static_cast<uint8_t>(m * k / 255);
        target[3 * x + 2] = static_cast<uint8_t>(yel * k / 255);
      }
    }
  }
  jpeg_finish_decompress(info);
  picture->Pixels.resize(static_cast<size_t>(picture->Height) * outStride);
  if (cmyk) picture->Pixels.shrink_to_fit();
  return TJpegResult::Done;
}

TPicture DecodeJpeg(const std::string& bytes) {
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  TJpegErrorManager manager;
  std::memset(&manager, 0, sizeof manager);
  info.err = jpeg_std_error(&manager.Base);
  manager.Base.error_exit = JpegErrorExit;
  manager.Base.emit_message = JpegEmitMessage;
  TPicture picture;
  TJpegResult result;
  try {
    result = RunJpegDecoder(&info, &manager, reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<unsigned long>(bytes.size()), &picture);
  } catch (...) {
    jpeg_destroy_decompress(&info);
    throw;
  }
  jpeg_destroy_decompress(&info);
  if (result == TJpegResult::Failed) throw TException(FormatMessage("JPEG error #%d", manager.Code));
  if (result == TJpegResult::NotColour) throw TException(kNot24Or32Bits);
  if (result == TJpegResult::TooLarge)
    throw TException("JPEG picture of " + std::to_string(picture.Width) + " x " + std::to_string(picture.Height) +
                     " pixels is too large: the limit is " + std::to_string(kMaxJpegSide) + " pixels a side and " +
                     std::to_string(kMaxJpegPixels) + " (8192 x 8192) pixels in all");
  return picture;
}
#else
// JPEG through Windows' codec: the same limits, checked from the frame's
// size before anything is decoded, and the same errors in spirit (the
// codec's own description where libjpeg gives a message number).
TPicture DecodeJpeg(const std::string& bytes) {
  TWicDecoded decoded = DecodeWithWic(bytes, TWicContainer::Jpeg, kMaxJpegSide, kMaxJpegPixels, false, true);
  switch (decoded.Status) {
    case TWicDecoded::TStatus::Done: return std::move(decoded.Picture);
    case TWicDecoded::TStatus::NotColour: throw TException(kNot24Or32Bits);
    case TWicDecoded::TStatus::TooLarge:
      throw TException("JPEG picture of " + std::to_string(decoded.Width) + " x " + std::to_string(decoded.Height) +
                       " pixels is too large: the limit is " + std::to_string(kMaxJpegSide) + " pixels a side and " +
                       std::to_string(kMaxJpegPixels) + " (8192 x 8192) pixels in all");
    case TWicDecoded::TStatus::Failed: break;
  }
  throw TException("JPEG error: " + decoded.Reason);
}
#endif  // !_WIN32

// SDL's reader allocates the whole surface before it reads the pixels, so
// a header that claims a huge picture would cost that memory even when the
// file is a few bytes long. Headers are therefore checked first: a picture
// must have a size and a bit depth, and its rows (padded, as SDL reads
// them) must fit the file. Run-length data (RLE8, RLE4) can describe any
// size in a few bytes (end-of-line and delta codes skip pixels), so such
// pictures are limited to kMaxRlePixels, a 4096 x 4096 picture (reading
// one takes about 7 bytes a pixel at its peak).
constexpr uint64_t kMaxRlePixels = uint64_t{4096} * 4096;

bool BmpSizeIsPlausible(const std::string& bytes) {
  if (bytes.size() < 26) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint64_t dataOffset = LittleEndian32(b + 10);
  const uint32_t headerSize = LittleEndian32(b + 14);
  int64_t width = 0, height = 0;
  uint32_t bits = 0, compression = 0;
  if (headerSize == 12) {
    width = LittleEndian16(b + 18);
    height = LittleEndian16(b + 20);
    bits = LittleEndian16(b + 24);
  } else {
    if (headerSize < 16 || bytes.size() < 34) return false;
    width = static_cast<int32_t>(LittleEndian32(b + 18));
    height = static_cast<int32_t>(LittleEndian32(b + 22));
    bits = LittleEndian16(b + 28);
    compression = headerSize >= 20 ? LittleEndian32(b + 30) : 0;
  }
  if (height < 0) height = -height;  // top-down rows
  if (width <= 0 || height == 0 || bits == 0 || bits > 32) return false;
  const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  if (compression == 1 || compression == 2) return w * h <= kMaxRlePixels;  // both below 2^31
  const uint64_t stride = (w * bits + 31) / 32 * 4;
  if (dataOffset > bytes.size()) return false;
  return h <= (bytes.size() - dataOffset) / stride;
}

#ifndef _WIN32
// BMP: SDL's reader over the bytes, whatever the bit depth, then converted to
// 24 bits per pixel (alpha dropped). SDL's rows are top-down.
TPicture DecodeBmp(const std::string& bytes) {
  if (bytes.size() > static_cast<size_t>(INT_MAX) || !BmpSizeIsPlausible(bytes)) throw TException(kUnknownStream);
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) throw TException(kUnknownStream);
  SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
  if (!loaded) throw TException(kUnknownStream);
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(loaded);
  if (!rgb) throw TException(kUnknownStream);
  TPicture picture;
  picture.Width = rgb->w;
  picture.Height = rgb->h;
  const size_t stride = static_cast<size_t>(rgb->w) * 3;
  try {
    picture.Pixels.resize(stride * static_cast<size_t>(rgb->h));
  } catch (...) {
    SDL_FreeSurface(rgb);
    throw;
  }
  for (int y = 0; y < rgb->h; ++y)
    std::memcpy(picture.Pixels.data() + static_cast<size_t>(y) * stride,
                static_cast<const uint8_t*>(rgb->pixels) + static_cast<size_t>(y) * static_cast<size_t>(rgb->pitch),
                stride);
  SDL_FreeSurface(rgb);
  if (picture.Width <= 0 || picture.Height <= 0) throw TException(kUnknownStream);
  return picture;
}
#else
// BMP through Windows' codec, after the same check of the header against
// the file's length; 24 bits per pixel whatever the file holds (alpha
// dropped), rows top first.
TPicture DecodeBmp(const std::string& bytes) {
  if (bytes.size() > static_cast<size_t>(INT_MAX) || !BmpSizeIsPlausible(bytes)) throw TException(kUnknownStream);
  TWicDecoded decoded =
      DecodeWithWic(bytes, TWicContainer::Bmp, uint64_t{1} << 31, UINT64_MAX, false, false);
  if (decoded.Status != TWicDecoded::TStatus::Done) throw TException(kUnknownStream);
  return std::move(decoded.Picture);
}
#endif  // !_WIN32

}  // namespace

namespace {

bool IsJpeg(const std::string& bytes) {
  return bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xD8;
}

bool IsBmp(const std::string& bytes) { return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M'; }

// Decodes by content, trying TGA, JPEG, BMP and (when allowed) PNG in this
// order. A TGA is read straight from the stream; the others are read whole.
TPicture DecodeFromStream(TStream& stream, TPictureFormats formats) {
  uint8_t header[18] = {};
  const size_t got = stream.Read(header, sizeof header);
  if (IsTga(header, got)) return ReadTga(header, stream);
  stream.SetPosition(0);
  const std::string bytes = stream.ReadRest();
  if (IsJpeg(bytes)) return DecodeJpeg(bytes);
  if (IsBmp(bytes)) return DecodeBmp(bytes);
  if (formats == TPictureFormats::WithPng && IsPng(bytes)) return DecodePng(bytes);
  throw TException(kUnknownStream);
}

}  // namespace

TPicture ReadPicture(const std::string& fileName, TPictureFormats formats) {
  TFileStream stream(fileName);
  return DecodeFromStream(stream, formats);
}

TPicture DecodePicture(const std::string& bytes, TPictureFormats formats) {
  TMemoryStream stream(bytes);
  return DecodeFromStream(stream, formats);
}

}  // namespace ketrel2
