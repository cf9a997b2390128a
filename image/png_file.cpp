// PNG decoding and encoding with libpng's progressive-free classic API:
// the data are read from and written to memory through callbacks, and
// libpng's fatal errors come back through setjmp into the one C frame that
// holds nothing with a destructor; the error is raised as an exception only
// after that frame is left.
#include "ketrel2/image/png_file.h"

#ifdef _WIN32
#include "ketrel2/image/wic_picture.h"  // PNG through Windows' own codec
#else
#include <png.h>
#endif

#include <csetjmp>
#include <cstdio>  // snprintf
#include <cstring>
#include <vector>

#include "ketrel2/io/errors.h"

namespace ketrel2 {

namespace {

#ifndef _WIN32

// What the callbacks share with the frame that runs libpng.
struct TPngContext {
  const std::string* Input = nullptr;
  size_t Offset = 0;
  std::string* Output = nullptr;
  char Message[200] = {};
  bool OutOfMemory = false;
};

void PngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<TPngContext*>(png_get_error_ptr(png));
  std::snprintf(context->Message, sizeof context->Message, "%s", message ? message : "unknown error");
  png_longjmp(png, 1);
}

// Warnings (an unknown chunk, a bad checksum in an ancillary chunk) leave
// the picture usable.
void PngWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<TPngContext*>(png_get_io_ptr(png));
  const std::string& input = *context->Input;
  if (length > input.size() - context->Offset) png_error(png, "the file ends before its picture does");
  std::memcpy(data, input.data() + context->Offset, length);
  context->Offset += length;
}

void WriteToMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<TPngContext*>(png_get_io_ptr(png));
  try {
    context->Output->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    context->OutOfMemory = true;
    png_error(png, "out of memory");
  }
}

void FlushMemory(png_structp) {}

enum class TPngResult { Done, Failed };

// The frame libpng may jump back into. The rows are placed straight into
// the picture, whose size is checked against the limits before it grows.
TPngResult RunPngDecoder(png_structp png, png_infop info, TPngContext* context, TPicture* picture,
                         std::vector<png_bytep>* rows) {
  if (setjmp(png_jmpbuf(png))) return TPngResult::Failed;
  png_set_read_fn(png, context, ReadFromMemory);
  png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colourType = png_get_color_type(png, info);
  png_set_expand(png);  // palettes to RGB, grey below 8 bits to 8 bits, tRNS to alpha
  png_set_scale_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  if (channels != 3 && channels != 4) png_error(png, "unexpected channel count");
  picture->Width = static_cast<int>(width);
  picture->Height = static_cast<int>(height);
  picture->HasAlpha = channels == 4;
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
  if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row size");
  picture->Pixels.resize(stride * height);
  rows->resize(height);
  for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = picture->Pixels.data() + stride * y;
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  return TPngResult::Done;
}

TPngResult RunPngEncoder(png_structp png, png_infop info, TPngContext* context, const TPicture* picture,
                         std::vector<png_bytep>* rows) {
  if (setjmp(png_jmpbuf(png))) return TPngResult::Failed;
  png_set_write_fn(png, context, WriteToMemory, FlushMemory);
  const int channels = picture->HasAlpha ? 4 : 3;
  const size_t stride = static_cast<size_t>(picture->Width) * static_cast<size_t>(channels);
  if (picture->Width <= 0 || picture->Height <= 0 ||
      picture->Pixels.size() != stride * static_cast<size_t>(picture->Height))
    png_error(png, "the picture's pixels do not match its size");
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture->Width), static_cast<png_uint_32>(picture->Height), 8,
               picture->HasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  rows->resize(static_cast<size_t>(picture->Height));
  for (size_t y = 0; y < rows->size(); ++y)
    (*rows)[y] = const_cast<png_bytep>(picture->Pixels.data() + stride * y);  // libpng only reads them
  png_write_image(png, rows->data());
  png_write_end(png, nullptr);
  return TPngResult::Done;
}
#endif  // !_WIN32

// The size in the IHDR chunk, which must come first: checked before libpng
// reads further, since the chunks after it may be long or missing.
uint32_t BigEndian32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
}

void CheckDeclaredSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return;  // libpng reports what is wrong
  const uint32_t width = BigEndian32(bytes, 16), height = BigEndian32(bytes, 20);
  if (width > kMaxPngSide || height > kMaxPngSide || static_cast<uint64_t>(width) * height > kMaxPngPixels)
    throw TException("PNG error: a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels is larger than the limit of " + std::to_string(kMaxPngSide) + " pixels a side and " +
                     std::to_string(kMaxPngPixels) + " pixels in all");
}

}  // namespace

bool IsPng(const std::string& bytes) { return bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0; }

#ifdef _WIN32
TPicture DecodePng(const std::string& bytes) {
  CheckDeclaredSize(bytes);
  TWicDecoded decoded = DecodeWithWic(bytes, TWicContainer::Png, kMaxPngSide, kMaxPngPixels, true, false);
  if (decoded.Status == TWicDecoded::TStatus::Done) return std::move(decoded.Picture);
  if (decoded.Status == TWicDecoded::TStatus::TooLarge)
    throw TException("PNG error: a picture of " + std::to_string(decoded.Width) + " x " +
                     std::to_string(decoded.Height) + " pixels is larger than the limit of " +
                     std::to_string(kMaxPngSide) + " pixels a side and " + std::to_string(kMaxPngPixels) +
                     " pixels in all");
  throw TException("PNG error: " + decoded.Reason);
}

std::string EncodePng(const TPicture& picture) {
  std::string reason;
  std::string out = EncodePngWithWic(picture, reason);
  if (out.empty()) throw TException("PNG error: " + reason);
  return out;
}
#else

TPicture DecodePng(const std::string& bytes) {
  CheckDeclaredSize(bytes);
  TPngContext context;
  context.Input = &bytes;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, PngError, PngWarning);
  if (!png) throw TException("PNG error: out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw TException("PNG error: out of memory");
  }
  TPicture picture;
  std::vector<png_bytep> rows;
  TPngResult result;
  try {
    result = RunPngDecoder(png, info, &context, &picture, &rows);
  } catch (...) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (result == TPngResult::Failed) throw TException(std::string("PNG error: ") + context.Message);
  return picture;
}

std::string EncodePng(const TPicture& picture) {
  std::string out;
  TPngContext context;
  context.Output = &out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, PngError, PngWarning);
  if (!png) throw TException("PNG error: out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw TException("PNG error: out of memory");
  }
  std::vector<png_bytep> rows;
  const TPngResult result = RunPngEncoder(png, info, &context, &picture, &rows);
  png_destroy_write_struct(&png, &info);
  if (result == TPngResult::Failed) throw TException(std::string("PNG error: ") + context.Message);
  return out;
}
#endif  // _WIN32

}  // namespace ketrel2
