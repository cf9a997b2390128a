// The size limit of JPEG pictures: a header that claims more than 16384
// pixels a side or 8192 x 8192 pixels in all is refused as soon as it is
// read, with the size and the limit in the message; pictures at the limit
// still decode.
#include <gtest/gtest.h>

#include <string>

#include "ketrel2/image/picture.h"
#include "ketrel2/io/errors.h"
#include "support/image_files.h"

using namespace ketrel2;

namespace {

// The bytes with the frame header's height and width (big-endian, 3 and 5
// bytes after the marker's length) set to the given size.
std::string WithSize(std::string bytes, const char* marker, unsigned width, unsigned height) {
  const size_t at = bytes.find(marker);
  if (at == std::string::npos) return "marker missing";
  bytes[at + 5] = static_cast<char>(height >> 8);
  bytes[at + 6] = static_cast<char>(height & 0xFF);
  bytes[at + 7] = static_cast<char>(width >> 8);
  bytes[at + 8] = static_cast<char>(width & 0xFF);
  return bytes;
}

std::string DecodeError(const std::string& bytes) {
  try {
    DecodePicture(bytes);
  } catch (const TException& error) {
    return error.what();
  }
  return "(decoded)";
}

std::string TooLarge(unsigned width, unsigned height) {
  return "JPEG picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels is too large: the limit is 16384 pixels a side and 67108864 (8192 x 8192) pixels in all";
}

TEST(PictureLimits, JpegHeadersBeyondTheLimitAreRefusedBeforeDecoding) {
  const std::string baseline = JpegBytes(PatternPicture(16, 16, 3), 90);
  const std::string progressive = ProgressiveJpegBytes(PatternPicture(16, 16, 3));
  const std::string arithmetic = ArithmeticJpegBytes(PatternPicture(16, 16, 3));
  ASSERT_NE(arithmetic.find("\xFF\xC9"), std::string::npos) << "libjpeg wrote no arithmetic-coded frame";
  struct {
    const char* Label;
    std::string Bytes;
    unsigned Width, Height;
  } cases[] = {
      // The arithmetic-coded bomb: a few hundred bytes, 16000 x 16000 pixels.
      {"arithmetic16000", WithSize(arithmetic, "\xFF\xC9", 16000, 16000), 16000, 16000},
      {"wideSide", WithSize(baseline, "\xFF\xC0", 16385, 1), 16385, 1},
      {"tallSide", WithSize(baseline, "\xFF\xC0", 1, 16385), 1, 16385},
      {"onePixelTooMany", WithSize(baseline, "\xFF\xC0", 8192, 8193), 8192, 8193},
      {"longSidesTooMany", WithSize(baseline, "\xFF\xC0", 16384, 4097), 16384, 4097},
      {"progressiveHuge", WithSize(progressive, "\xFF\xC2", 65500, 65500), 65500, 65500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(DecodeError(c.Bytes), TooLarge(c.Width, c.Height));
  }
}

TEST(PictureLimits, JpegsAtTheLimitAreDecoded) {
  // Real pictures on both side limits decode in full.
  for (auto [width, height] : {std::pair{16384, 2}, std::pair{2, 16384}}) {
    TPicture picture = DecodePicture(JpegBytes(SolidPicture(width, height, 3, 200, 100, 50)));
    EXPECT_EQ(picture.Width, width);
    EXPECT_EQ(picture.Height, height);
    ASSERT_EQ(picture.Pixels.size(), static_cast<size_t>(width) * height * 3);
    EXPECT_NEAR(picture.Pixels[picture.Pixels.size() / 2 / 3 * 3], 200, 3);
  }
  // A header of exactly 8192 x 8192 (and 16384 x 4096) passes the limit:
  // the decoder goes on and then finds the data missing.
  const std::string baseline = JpegBytes(PatternPicture(16, 16, 3), 90);
  for (const std::string& bytes :
       {WithSize(baseline, "\xFF\xC0", 8192, 8192), WithSize(baseline, "\xFF\xC0", 16384, 4096)}) {
    std::string error = DecodeError(bytes);
    EXPECT_EQ(error.rfind("JPEG error #", 0), 0u) << error;
  }
}

}  // namespace
