// The image object reads TGA, JPEG and BMP files by their content, merges
// grey levels in as alpha, inverts alpha and flips rows; broken files end
// the load with the image errors.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <jerror.h>  // libjpeg's message numbers

#include <cstdlib>

#include "ketrel2/io/errors.h"
#include "ketrel2/render/glbitmap.h"
#include "support/gl_recorder.h"
#include "support/image_files.h"

using namespace ketrel2;

namespace {

const std::string kUnknown =
    "TglBitmap.LoadFromStream - Couldn't load Stream. It's possible to be an unknow Streamtype.";
const std::string kNot24Or32 =
    "TglBitmap2D.AssignFromBitmap - Only Bitmaps with 24 or 32 bit are Supported. Set the pixelformat.";

std::vector<uint8_t> Bytes(const TTestPicture& picture) { return picture.Pixels; }

std::string LoadError(const std::string& fileName) {
  TglBitmap2D image;
  try {
    image.LoadFromFile(fileName);
  } catch (const TException& e) {
    return e.what();
  }
  return "(loaded)";
}

class GlBitmapTest : public ::testing::Test {
 protected:
  TScratchFolder folder;
};

TEST_F(GlBitmapTest, TgaRowsAreStoredBottomFirstAndBgrBecomesRgb) {
  for (int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    TTestPicture picture = PatternPicture(5, 3, channels);  // 15 or 20 bytes a row
    TglBitmap2D image;
    image.LoadFromFile(folder.Write("p.tga", TgaBytes(picture)));
    EXPECT_EQ(image.Width(), 5);
    EXPECT_EQ(image.Height(), 3);
    EXPECT_EQ(image.HasAlpha(), channels == 4);
    // The last stored row is the picture's top row and the image's first.
    EXPECT_EQ(image.Pixels(), Bytes(picture));
  }
  // Two rows by hand, blue, green, red: stored first the bottom (red), then
  // the top (blue).
  std::string bytes(18, '\0');
  bytes[2] = 2, bytes[12] = 1, bytes[14] = 2, bytes[16] = 24;
  bytes += std::string("\x00\x00\xFF", 3) + std::string("\xFF\x00\x00", 3);
  TglBitmap2D image;
  image.LoadFromFile(folder.Write("two.tga", bytes));
  EXPECT_EQ(image.Pixels(), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0}));
}

TEST_F(GlBitmapTest, TgaIgnoresBytesAfterThePixelsAndTheDescriptor) {
  TTestPicture picture = PatternPicture(2, 2, 3);
  std::string bytes = TgaBytes(picture);
  bytes[17] = 0x20;  // "top-left origin": not honoured, the rows are reversed all the same
  bytes += "TRUEVISION-XFILE.";
  TglBitmap2D image;
  image.LoadFromFile(folder.Write("p.tga", bytes));
  EXPECT_EQ(image.Pixels(), Bytes(picture));
}

// The same picture as TGA, JPEG and BMP loads with the same first row, the
// picture's top: so the flip before upload treats all three alike.
TEST_F(GlBitmapTest, EveryFormatLoadsTopRowFirst) {
  // Top half red, bottom half blue, in whole 8x8 blocks for the JPEG.
  TTestPicture picture = SolidPicture(8, 16, 3, 0, 0, 255);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) picture.At(x, y)[0] = 255, picture.At(x, y)[2] = 0;
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"p.tga", TgaBytes(picture)}, {"p.jpg", JpegBytes(picture)}, {"p.bmp", BmpBytes(picture)}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TglBitmap2D image;
    image.LoadFromFile(folder.Write(c.name, c.bytes));
    ASSERT_EQ(image.Pixels().size(), 8u * 16u * 3u);
    for (int y = 0; y < 16; ++y) {
      const uint8_t* px = &image.Pixels()[static_cast<size_t>(y) * 8 * 3];
      EXPECT_NEAR(px[0], y < 8 ? 255 : 0, 3) << y;
      EXPECT_NEAR(px[2], y < 8 ? 0 : 255, 3) << y;
    }
    image.FlipVertically();
    const uint8_t* first = image.Pixels().data();
    EXPECT_NEAR(first[2], 255, 3);  // GL's first row: the picture's bottom
  }
}

TEST_F(GlBitmapTest, ContentNotExtensionDecidesTheFormat) {
  TTestPicture picture = PatternPicture(4, 2, 3);
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"tga.jpg", TgaBytes(picture)},
      {"bmp.tga", BmpBytes(picture)},
      {"jpeg.bmp", JpegBytes(SolidPicture(4, 2, 3, 200, 100, 50))},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TglBitmap2D image;
    image.LoadFromFile(folder.Write(c.name, c.bytes));
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(image.Height(), 2);
    EXPECT_FALSE(image.HasAlpha());
    ASSERT_EQ(image.Pixels().size(), 4u * 2u * 3u);
  }
}

TEST_F(GlBitmapTest, BmpOfAnyDepthBecomesRgbTopRowFirst) {
  // Few colours, so the same picture also fits an 8-bit palette.
  TTestPicture picture = SolidPicture(3, 2, 3, 0, 0, 0);
  const uint8_t colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}, {200, 100, 50}, {1, 2, 3}};
  for (int i = 0; i < 6; ++i)
    std::copy(colours[i], colours[i] + 3, picture.At(i % 3, i / 3));
  for (bool paletted : {false, true}) {
    SCOPED_TRACE(paletted);
    TglBitmap2D image;
    image.LoadFromFile(folder.Write("p.bmp", BmpBytes(picture, paletted)));
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 2);
    EXPECT_FALSE(image.HasAlpha());
    EXPECT_EQ(image.Pixels(), Bytes(picture));
  }
}

TEST_F(GlBitmapTest, JpegDecodesToRgbTopRowFirst) {
  // Top half red, bottom half blue, in whole 8x8 blocks so the colours
  // survive compression almost exactly.
  TTestPicture picture = SolidPicture(16, 16, 3, 0, 0, 255);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      picture.At(x, y)[0] = 255;
      picture.At(x, y)[2] = 0;
    }
  TglBitmap2D image;
  image.LoadFromFile(folder.Write("p.jpg", JpegBytes(picture)));
  ASSERT_EQ(image.Width(), 16);
  ASSERT_EQ(image.Height(), 16);
  EXPECT_FALSE(image.HasAlpha());
  ASSERT_EQ(image.Pixels().size(), 16u * 16u * 3u);
  for (int y : {0, 15})
    for (int x : {0, 15}) {
      const uint8_t* px = &image.Pixels()[(static_cast<size_t>(y) * 16 + x) * 3];
      EXPECT_NEAR(px[0], picture.At(x, y)[0], 3) << x << "," << y;
      EXPECT_NEAR(px[1], picture.At(x, y)[1], 3) << x << "," << y;
      EXPECT_NEAR(px[2], picture.At(x, y)[2], 3) << x << "," << y;
    }
}

TEST_F(GlBitmapTest, CmykJpegBecomesRgb) {
  // Adobe CMYK, 255 = no ink: no ink is white, full magenta and yellow is
  // red, full black is black.
  TTestPicture picture = SolidPicture(24, 8, 4, 255, 255, 255, 255);
  for (int y = 0; y < 8; ++y)
    for (int x = 8; x < 24; ++x) {
      uint8_t* px = picture.At(x, y);
      if (x < 16) px[1] = px[2] = 0;
      else px[3] = 0;
    }
  TglBitmap2D image;
  image.LoadFromFile(folder.Write("cmyk.jpg", CmykJpegBytes(picture)));
  ASSERT_EQ(image.Width(), 24);
  EXPECT_FALSE(image.HasAlpha());
  ASSERT_EQ(image.Pixels().size(), 24u * 8u * 3u);
  const int expected[3][3] = {{255, 255, 255}, {255, 0, 0}, {0, 0, 0}};
  for (int block = 0; block < 3; ++block)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(image.Pixels()[(4 * 24 + block * 8 + 4) * 3 + c], expected[block][c], 3) << block << "," << c;
}

TEST_F(GlBitmapTest, AddAlphaTakesTheGreyLevelOfTheSecondPicture) {
  TTestPicture base = PatternPicture(3, 2, 3);
  // Grey (r + g + b) div 3 per pixel, rounding down; the mask's own alpha
  // (a 32-bit TGA here) does not count.
  TTestPicture mask = SolidPicture(3, 2, 4, 0, 0, 0, 0);
  const uint8_t greys[6][3] = {{10, 20, 31}, {255, 255, 254}, {0, 0, 2}, {255, 255, 255}, {0, 0, 0}, {90, 0, 0}};
  const uint8_t expected[6] = {20, 254, 0, 255, 0, 30};
  for (int i = 0; i < 6; ++i) std::copy(greys[i], greys[i] + 3, mask.At(i % 3, i / 3));
  TglBitmap2D image;
  image.LoadFromFile(folder.Write("base.tga", TgaBytes(base)));
  image.AddAlphaFromFile(folder.Write("mask.tga", TgaBytes(mask)));
  ASSERT_TRUE(image.HasAlpha());
  ASSERT_EQ(image.Pixels().size(), 3u * 2u * 4u);
  for (int i = 0; i < 6; ++i) {
    const uint8_t* px = &image.Pixels()[static_cast<size_t>(i) * 4];
    const uint8_t* want = base.At(i % 3, i / 3);
    EXPECT_EQ(px[0], want[0]);
    EXPECT_EQ(px[1], want[1]);
    EXPECT_EQ(px[2], want[2]);
    EXPECT_EQ(px[3], expected[i]) << i;
  }

  // A second mask replaces the alpha; InvertAlpha turns a into 255 - a.
  image.AddAlphaFromFile(folder.Write("grey.bmp", BmpBytes(SolidPicture(3, 2, 3, 60, 60, 60))));
  image.InvertAlpha();
  for (size_t i = 3; i < image.Pixels().size(); i += 4) EXPECT_EQ(image.Pixels()[i], 195);
}

TEST_F(GlBitmapTest, AddAlphaOfAnotherSizeChangesNothing) {
  TTestPicture base = PatternPicture(4, 4, 3);
  for (TTestPicture mask : {SolidPicture(4, 3, 3, 9, 9, 9), SolidPicture(3, 4, 3, 9, 9, 9)}) {
    TglBitmap2D image;
    image.LoadFromFile(folder.Write("base.tga", TgaBytes(base)));
    image.AddAlphaFromFile(folder.Write("mask.tga", TgaBytes(mask)));
    EXPECT_FALSE(image.HasAlpha());
    image.InvertAlpha();  // without alpha: no change
    EXPECT_EQ(image.Pixels(), Bytes(base));
  }
}

TEST_F(GlBitmapTest, MakeWhiteAndFlipVertically) {
  TglBitmap2D image;
  image.LoadFromFile(folder.Write("p.tga", TgaBytes(PatternPicture(2, 3, 4))));
  image.MakeWhite(5, 3);
  EXPECT_EQ(image.Width(), 5);
  EXPECT_EQ(image.Height(), 3);
  EXPECT_FALSE(image.HasAlpha());
  EXPECT_EQ(image.Pixels(), std::vector<uint8_t>(5 * 3 * 3, 255));

  for (int height : {1, 2, 3}) {
    TTestPicture picture = PatternPicture(3, height, 4);
    image.LoadFromFile(folder.Write("p.tga", TgaBytes(picture)));
    image.FlipVertically();
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 4; ++c)
          EXPECT_EQ(image.Pixels()[(static_cast<size_t>(y) * 3 + x) * 4 + c], picture.At(x, height - 1 - y)[c]);
  }
}

// A BMP with a 40-byte info header and the given pixel data (after a
// palette of `colours` entries).
std::string BmpFile(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                    const std::vector<uint8_t>& palette, const std::string& data) {
  auto u16 = [](uint32_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
  auto u32 = [&](uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); };
  const uint32_t offset = 54 + static_cast<uint32_t>(palette.size());
  std::string out = "BM" + u32(offset + static_cast<uint32_t>(data.size())) + u32(0) + u32(offset);
  out += u32(40) + u32(static_cast<uint32_t>(width)) + u32(static_cast<uint32_t>(height)) + u16(1) + u16(bits) +
         u32(compression) + u32(static_cast<uint32_t>(data.size())) + u32(2835) + u32(2835) +
         u32(static_cast<uint32_t>(palette.size() / 4)) + u32(0);
  out.append(palette.begin(), palette.end());
  return out + data;
}

TEST_F(GlBitmapTest, RunLengthBmpAndExactlyFittingBmpLoad) {
  // Palette (blue, green, red, 0): 0 = red, 1 = green.
  const std::vector<uint8_t> palette = {0, 0, 255, 0, 0, 255, 0, 0};
  // RLE8, bottom row first: two green, end of line; two red, end of picture.
  const std::string rle = BmpFile(2, 2, 8, 1, palette, std::string("\x02\x01\x00\x00\x02\x00\x00\x01", 8));
  TglBitmap2D image;
  image.LoadFromFile(folder.Write("rle.bmp", rle));
  EXPECT_EQ(image.Pixels(), (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0}));
  // 1 x 2 at 24 bits: rows of 3 bytes padded to 4, the data exactly fits.
  const std::string padded = BmpFile(1, 2, 24, 0, {}, std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8));
  image.LoadFromFile(folder.Write("padded.bmp", padded));
  EXPECT_EQ(image.Pixels(), (std::vector<uint8_t>{6, 5, 4, 3, 2, 1}));
}

std::string TgaHeader(uint8_t colourMapType, uint8_t imageType, int width, int height, uint8_t bits) {
  std::string h(18, '\0');
  h[1] = static_cast<char>(colourMapType);
  h[2] = static_cast<char>(imageType);
  h[12] = static_cast<char>(width & 0xFF);
  h[13] = static_cast<char>(width >> 8);
  h[14] = static_cast<char>(height & 0xFF);
  h[15] = static_cast<char>(height >> 8);
  h[16] = static_cast<char>(bits);
  return h;
}

TEST_F(GlBitmapTest, BrokenOrUnknownFilesEndWithTheImageErrors) {
  const std::string tga = TgaBytes(PatternPicture(4, 4, 3));
  const std::string jpeg = JpegBytes(PatternPicture(32, 32, 3), 90);
  const std::string bmp = BmpBytes(PatternPicture(4, 4, 3));
  // Frame headers that libjpeg refuses: no lines, and 12-bit samples.
  const size_t frame = jpeg.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  std::string noLines = jpeg;
  noLines[frame + 5] = noLines[frame + 6] = 0;
  std::string twelveBits = jpeg;
  twelveBits[frame + 4] = 12;
  // Headers that claim 65500 x 65500 over a few kilobytes: refused by the
  // size limit as soon as the header is read.
  auto huge = [](std::string bytes, const char* marker) {
    const size_t at = bytes.find(marker);
    if (at == std::string::npos) return std::string("marker missing");
    bytes[at + 5] = bytes[at + 7] = static_cast<char>(0xFF);
    bytes[at + 6] = bytes[at + 8] = static_cast<char>(0xDC);
    return bytes;
  };
  const std::string kHugeJpeg =
      "JPEG picture of 65500 x 65500 pixels is too large: the limit is 16384 pixels a side and 67108864 (8192 x "
      "8192) pixels in all";
  const std::string progressive = ProgressiveJpegBytes(PatternPicture(32, 32, 3));
  TglBitmap2D small;
  small.LoadFromFile(folder.Write("progressive.jpg", progressive));
  EXPECT_EQ(small.Width(), 32);
  struct {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"empty", "", kUnknown},
      {"text", "hello, world", kUnknown},
      {"tga16", TgaHeader(0, 2, 2, 2, 16) + std::string(8, '\x7f'), kUnknown},
      {"tga8grey", TgaHeader(0, 3, 2, 2, 8) + std::string(4, '\x7f'), kUnknown},
      {"tgarle", TgaHeader(0, 10, 2, 2, 24) + std::string(12, '\x7f'), kUnknown},
      {"tgamapped", TgaHeader(1, 2, 2, 2, 24) + std::string(12, '\x7f'), kUnknown},
      {"tgashort", tga.substr(0, tga.size() - 1), kUnknown},
      {"tgaheaderonly", tga.substr(0, 18), kUnknown},
      {"tgawidth0", TgaHeader(0, 2, 0, 4, 24) + std::string(48, '\x7f'), kUnknown},
      {"tgaheight0", TgaHeader(0, 2, 4, 0, 32) + std::string(64, '\x7f'), kUnknown},
      {"tgahuge", TgaHeader(0, 2, 65535, 65535, 32) + std::string(64, '\x7f'), kUnknown},
      {"bmpshort", bmp.substr(0, bmp.size() - 5), kUnknown},
      {"bmpheader", bmp.substr(0, 20), kUnknown},
      {"bmpmagiconly", "BM", kUnknown},
      // Headers that claim a huge picture over a few bytes: refused before
      // anything of that size is allocated.
      {"bmphuge", BmpFile(60000, -60000, 24, 0, {}, std::string(16, '\0')), kUnknown},
      {"bmphugerle", BmpFile(60000, 60000, 8, 1, std::vector<uint8_t>(1024), std::string("\x00\x01", 2)), kUnknown},
      {"bmpnodata", BmpFile(2, 2, 32, 3, {}, ""), kUnknown},
      {"bmpnopad", BmpFile(1, 2, 24, 0, {}, std::string(7, '\x10')), kUnknown},
      {"jpegsoionly", jpeg.substr(0, 2), FormatMessage("JPEG error #%d", JWRN_JPEG_EOF)},
      {"jpegshort", jpeg.substr(0, jpeg.size() / 2), FormatMessage("JPEG error #%d", JWRN_JPEG_EOF)},
      {"jpeggarbage", "\xFF\xD8" + std::string(40, 'x'), FormatMessage("JPEG error #%d", JWRN_JPEG_EOF)},
      {"jpegnolines", noLines, FormatMessage("JPEG error #%d", JERR_EMPTY_IMAGE)},
      {"jpeg12bits", twelveBits, FormatMessage("JPEG error #%d", JERR_BAD_PRECISION)},
      {"jpeghuge", huge(jpeg, "\xFF\xC0"), kHugeJpeg},
      {"jpeghugeprogressive", huge(progressive, "\xFF\xC2"), kHugeJpeg},
      {"jpeggrey", GreyJpegBytes(PatternPicture(8, 8, 3)), kNot24Or32},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error = LoadError(folder.Write(c.name, c.bytes));
    EXPECT_EQ(error, c.error);
    // The same errors come out of the second picture of AddAlphaFromFile.
    TglBitmap2D image;
    image.MakeWhite(4, 4);
    try {
      image.AddAlphaFromFile(folder.Path() + c.name);
      ADD_FAILURE() << "no error";
    } catch (const TException& e) {
      EXPECT_EQ(std::string(e.what()), error);
    }
  }
}

TEST(GlBitmapUpload, MipmapSwitchAndBind) {
  TGlRecorder recorder;
  TglBitmap2D image;
  image.Bind(true);  // no texture name yet: nothing to bind
  image.MakeWhite(4, 2);
  image.SetTextureWrap(GL_CLAMP, GL_REPEAT, GL_REPEAT);
  image.SetMipMap(false);  // level 0 only
  image.GenTexture();
  image.Bind(false);
  EXPECT_EQ(recorder.Calls, (std::vector<std::string>{
                                "glEnable(GL_TEXTURE_2D)",
                                "glGenTextures(1)",
                                "glBindTexture(GL_TEXTURE_2D, 1)",
                                "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP)",
                                "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT)",
                                "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
                                "glGetIntegerv(GL_UNPACK_ALIGNMENT)",
                                "glPixelStorei(GL_UNPACK_ALIGNMENT, 4)",  // 12-byte rows
                                "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 2, 0, GL_RGB, GL_UNSIGNED_BYTE)",
                                "glPixelStorei(GL_UNPACK_ALIGNMENT, 4)",
                                "glBindTexture(GL_TEXTURE_2D, 1)",
                            }));
  EXPECT_TRUE(image.Pixels().empty());
  EXPECT_EQ(image.TextureName(), 1u);
}

TEST_F(GlBitmapTest, MissingFileNamesTheFile) {
  EXPECT_EQ(LoadError(folder.Path() + "no such.tga"), "Cannot open file " + folder.Path() + "no such.tga");
}

}  // namespace
