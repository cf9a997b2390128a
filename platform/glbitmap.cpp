// The texture image object. TGA pictures (uncompressed true colour only) are
// read by hand straight into the image; JPEG (libjpeg-turbo) and BMP (SDL's
// bitmap reader) files are read whole into memory and decoded from there. Every decoder checks its data
// against the bytes the file really holds, so a truncated or corrupt file
// ends the load with an error and never reads outside the file's data.
#include "platform/glbitmap.h"

#include <SDL.h>      // SDL_LoadBMP_RW, SDL_ConvertSurfaceFormat
#include <jpeglib.h>  // the JPEG decoder
#include <jerror.h>   // libjpeg's message numbers (JWRN_JPEG_EOF, ...)

#include <algorithm>
#include <climits>
#include <csetjmp>  // setjmp/longjmp for libjpeg's error exit
#include <cstring>
#include <utility>

#include "platform/errors.h"
#include "platform/stream.h"

namespace {

const char kUnknownStream[] =
    "TglBitmap.LoadFromStream - Couldn't load Stream. It's possible to be an unknow Streamtype.";
const char kNot24Or32Bits[] =
    "TglBitmap2D.AssignFromBitmap - Only Bitmaps with 24 or 32 bit are Supported. Set the pixelformat.";

// One decoded picture: rows of width * (3 or 4) bytes, red, green, blue
// (, alpha).
struct TPicture {
  int Width = 0;
  int Height = 0;
  bool HasAlpha = false;
  std::vector<uint8_t> Pixels;
};

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// TGA: an 18-byte header, then the pixels right behind it (an image
// identification field is not skipped), stored blue, green, red (, alpha).
// Rows are taken in the order stored, whatever the descriptor byte says.
bool IsTga(const uint8_t* header, size_t size) {
  return size >= 18 && header[1] == 0 && header[2] == 2 && (header[16] == 24 || header[16] == 32);
}

// The pixels are read straight from the stream into the picture and
// reordered there.
TPicture ReadTga(const uint8_t* header, TStream& stream) {
  TPicture picture;
  picture.Width = ReadU16(header + 12);
  picture.Height = ReadU16(header + 14);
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
  if (stream.Read(picture.Pixels.data(), picture.Pixels.size()) != picture.Pixels.size())
    throw TException(kUnknownStream);
  // Blue, green, red (, alpha) to red, green, blue (, alpha).
  uint8_t* p = picture.Pixels.data();
  for (uint64_t i = 0; i < count; ++i, p += bytesPerPixel) std::swap(p[0], p[2]);
  return picture;
}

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

enum class TJpegResult { Done, Failed, NotColour };

constexpr long kMaxJpegMemory = 1L << 30;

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
  return picture;
}

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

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
  const uint64_t dataOffset = ReadU32(b + 10);
  const uint32_t headerSize = ReadU32(b + 14);
  int64_t width = 0, height = 0;
  uint32_t bits = 0, compression = 0;
  if (headerSize == 12) {
    width = ReadU16(b + 18);
    height = ReadU16(b + 20);
    bits = ReadU16(b + 24);
  } else {
    if (headerSize < 16 || bytes.size() < 34) return false;
    width = static_cast<int32_t>(ReadU32(b + 18));
    height = static_cast<int32_t>(ReadU32(b + 22));
    bits = ReadU16(b + 28);
    compression = headerSize >= 20 ? ReadU32(b + 30) : 0;
  }
  if (height < 0) height = -height;  // top-down rows
  if (width <= 0 || height == 0 || bits == 0 || bits > 32) return false;
  const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  if (compression == 1 || compression == 2) return w * h <= kMaxRlePixels;  // both below 2^31
  const uint64_t stride = (w * bits + 31) / 32 * 4;
  if (dataOffset > bytes.size()) return false;
  return h <= (bytes.size() - dataOffset) / stride;
}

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

// Reads the whole file and decodes it by its content, trying TGA, JPEG and
// BMP in this order.
TPicture ReadPicture(const std::string& fileName) {
  std::string bytes;
  {
    TFileStream stream(fileName);
    uint8_t header[18] = {};
    const size_t got = stream.Read(header, sizeof header);
    if (IsTga(header, got)) return ReadTga(header, stream);
    stream.SetPosition(0);
    bytes = stream.ReadRest();
  }
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xD8)
    return DecodeJpeg(bytes);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return DecodeBmp(bytes);
  throw TException(kUnknownStream);
}

}  // namespace

TglBitmap2D::TglBitmap2D() = default;

// The texture name belongs to the material; it is not deleted here.
TglBitmap2D::~TglBitmap2D() = default;

void TglBitmap2D::LoadFromFile(const std::string& fileName) {
  TPicture picture = ReadPicture(fileName);
  width_ = picture.Width;
  height_ = picture.Height;
  hasAlpha_ = picture.HasAlpha;
  pixels_ = std::move(picture.Pixels);
}

void TglBitmap2D::MakeWhite(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  hasAlpha_ = false;
  pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 255);
}

void TglBitmap2D::AddAlphaFromFile(const std::string& fileName) {
  TPicture mask = ReadPicture(fileName);
  if (mask.Width != width_ || mask.Height != height_) return;
  const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  const size_t maskStep = mask.HasAlpha ? 4 : 3;
  const uint8_t* m = mask.Pixels.data();
  if (hasAlpha_) {
    for (size_t i = 0; i < count; ++i, m += maskStep) pixels_[4 * i + 3] = static_cast<uint8_t>((m[0] + m[1] + m[2]) / 3);
    return;
  }
  // Widen to four bytes a pixel and set the alpha in one pass.
  std::vector<uint8_t> merged(count * 4);
  const uint8_t* in = pixels_.data();
  uint8_t* out = merged.data();
  for (size_t i = 0; i < count; ++i, in += 3, out += 4, m += maskStep) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = static_cast<uint8_t>((m[0] + m[1] + m[2]) / 3);
  }
  pixels_ = std::move(merged);
  hasAlpha_ = true;
}

void TglBitmap2D::InvertAlpha() {
  if (!hasAlpha_) return;
  for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = static_cast<uint8_t>(255 - pixels_[i]);
}

void TglBitmap2D::FlipVertically() {
  if (height_ < 2 || pixels_.empty()) return;
  const size_t stride = static_cast<size_t>(width_) * (hasAlpha_ ? 4 : 3);
  for (size_t top = 0, bottom = static_cast<size_t>(height_) - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels_.begin() + static_cast<std::ptrdiff_t>(top * stride),
                     pixels_.begin() + static_cast<std::ptrdiff_t>((top + 1) * stride),
                     pixels_.begin() + static_cast<std::ptrdiff_t>(bottom * stride));
}

void TglBitmap2D::SetTextureWrap(GLenum s, GLenum t, GLenum r) {
  wrapS_ = s;
  wrapT_ = t;
  wrapR_ = r;
}

void TglBitmap2D::GenTexture() {
  gl.GenTextures(1, &textureName_);
  gl.BindTexture(GL_TEXTURE_2D, textureName_);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapS_));
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapT_));
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (width_ > 0 && height_ > 0 && !pixels_.empty()) {
    const GLenum format = hasAlpha_ ? GL_RGBA : GL_RGB;
    const size_t stride = static_cast<size_t>(width_) * (hasAlpha_ ? 4 : 3);
    // Rows are packed without padding; GL's default unpack alignment of 4
    // would read past the end of RGB rows whose length is not a multiple
    // of 4. The previous alignment is put back afterwards.
    GLint savedAlignment = 4;
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
    if (savedAlignment != 1 && savedAlignment != 2 && savedAlignment != 4 && savedAlignment != 8) savedAlignment = 4;
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, stride % 4 == 0 ? 4 : 1);
    if (mipMap_)
      glu.Build2DMipmaps(GL_TEXTURE_2D, static_cast<GLint>(format), width_, height_, format, GL_UNSIGNED_BYTE,
                         pixels_.data());
    else
      gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width_, height_, 0, format, GL_UNSIGNED_BYTE,
                    pixels_.data());
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
  }
  // The texture holds the picture now; the object keeps only its name.
  std::vector<uint8_t>().swap(pixels_);
}

void TglBitmap2D::Bind(bool enable) {
  if (enable) gl.Enable(GL_TEXTURE_2D);
  if (textureName_ != 0) gl.BindTexture(GL_TEXTURE_2D, textureName_);
}
