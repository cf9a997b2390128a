// PNG pictures: every colour type and depth libpng writes comes out as 8-bit
// RGB or RGBA, encoded pictures read back unchanged, and broken or oversized
// files end with "PNG error: ..." before pixel memory is taken.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <vector>

#include "ketrel2/image/picture.h"
#include "ketrel2/image/png_file.h"
#include "ketrel2/io/errors.h"
#include "support/image_files.h"

using namespace ketrel2;

namespace {

// A PNG written straight with libpng, so the decoder meets the file's own
// colour type, depth, palette and interlacing. `samples` holds each row's
// packed samples as libpng takes them (16-bit samples big-endian).
struct TPngRecipe {
  int Width = 2;
  int Height = 2;
  int ColourType = PNG_COLOR_TYPE_RGB;
  int BitDepth = 8;
  bool Interlaced = false;
  std::vector<uint8_t> Samples;
  std::vector<png_color> Palette;
  std::vector<uint8_t> PaletteAlpha;  // tRNS entries
  bool StopAfterHeader = false;
};

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

// The frame libpng may jump back into holds nothing with a destructor.
bool RunWriter(png_structp png, png_infop info, const TPngRecipe* recipe, std::string* out, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(recipe->Width), static_cast<png_uint_32>(recipe->Height),
               recipe->BitDepth, recipe->ColourType, recipe->Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!recipe->Palette.empty())
    png_set_PLTE(png, info, recipe->Palette.data(), static_cast<int>(recipe->Palette.size()));
  if (!recipe->PaletteAlpha.empty())
    png_set_tRNS(png, info, recipe->PaletteAlpha.data(), static_cast<int>(recipe->PaletteAlpha.size()), nullptr);
  png_write_info(png, info);
  if (recipe->StopAfterHeader) return true;
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

std::string WriteRecipe(const TPngRecipe& recipe) {
  std::string out;
  std::vector<png_bytep> rows(static_cast<size_t>(recipe.Height));
  if (!recipe.StopAfterHeader) {
    const size_t stride = recipe.Samples.size() / static_cast<size_t>(recipe.Height);
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(recipe.Samples.data() + y * stride);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool written = RunWriter(png, info, &recipe, &out, rows.data());
  png_destroy_write_struct(&png, &info);
  if (!written) ADD_FAILURE() << "libpng refused the test picture";
  return out;
}

TPngRecipe Recipe(int colourType, int bitDepth, std::vector<uint8_t> samples, int width = 2, int height = 2) {
  TPngRecipe recipe;
  recipe.Width = width;
  recipe.Height = height;
  recipe.ColourType = colourType;
  recipe.BitDepth = bitDepth;
  recipe.Samples = std::move(samples);
  return recipe;
}

struct TDecodeCase {
  const char* Name;
  TPngRecipe Recipe;
  bool HasAlpha;
  std::vector<uint8_t> Pixels;  // expected, 2 x 2
};

std::vector<TDecodeCase> DecodeCases() {
  std::vector<TDecodeCase> cases;
  cases.push_back({"rgb8", Recipe(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), false,
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
  cases.push_back({"rgba8",
                   Recipe(PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
                   true,
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}});
  cases.push_back({"grey8", Recipe(PNG_COLOR_TYPE_GRAY, 8, {0, 100, 200, 255}), false,
                   {0, 0, 0, 100, 100, 100, 200, 200, 200, 255, 255, 255}});
  cases.push_back({"grey-alpha8", Recipe(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 1, 20, 2, 30, 3, 40, 4}), true,
                   {10, 10, 10, 1, 20, 20, 20, 2, 30, 30, 30, 3, 40, 40, 40, 4}});
  // Four-bit grey: 0x0, 0xF / 0x8, 0x1 packed two to a byte; n becomes n * 17.
  cases.push_back({"grey4", Recipe(PNG_COLOR_TYPE_GRAY, 4, {0x0F, 0x81}), false,
                   {0, 0, 0, 255, 255, 255, 0x88, 0x88, 0x88, 0x11, 0x11, 0x11}});
  // 16-bit samples of k * 257 scale to exactly k.
  cases.push_back({"rgb16",
                   Recipe(PNG_COLOR_TYPE_RGB, 16, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12}),
                   false,
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
  TDecodeCase palette{"palette8", Recipe(PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 1, 0}), false,
                      {10, 20, 30, 40, 50, 60, 40, 50, 60, 10, 20, 30}};
  palette.Recipe.Palette = {{10, 20, 30}, {40, 50, 60}};
  cases.push_back(palette);
  TDecodeCase paletteAlpha = palette;
  paletteAlpha.Name = "palette-trns";
  paletteAlpha.Recipe.PaletteAlpha = {128, 255};
  paletteAlpha.HasAlpha = true;
  paletteAlpha.Pixels = {10, 20, 30, 128, 40, 50, 60, 255, 40, 50, 60, 255, 10, 20, 30, 128};
  cases.push_back(paletteAlpha);
  TDecodeCase interlaced = cases[0];
  interlaced.Name = "rgb8-interlaced";
  interlaced.Recipe.Interlaced = true;
  cases.push_back(interlaced);
  return cases;
}

TEST(PngFileTest, EveryColourTypeBecomesEightBitRgbOrRgba) {
  for (const TDecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.Name);
    const std::string bytes = WriteRecipe(c.Recipe);
    ASSERT_TRUE(IsPng(bytes));
    const TPicture picture = DecodePng(bytes);
    EXPECT_EQ(picture.Width, 2);
    EXPECT_EQ(picture.Height, 2);
    EXPECT_EQ(picture.HasAlpha, c.HasAlpha);
    EXPECT_EQ(picture.Pixels, c.Pixels);
  }
}

TEST(PngFileTest, EncodedPicturesReadBackUnchanged) {
  TScratchFolder folder;
  for (int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    const TTestPicture source = PatternPicture(7, 5, channels);  // odd width: rows not a multiple of 4
    TPicture picture;
    picture.Width = source.Width;
    picture.Height = source.Height;
    picture.HasAlpha = channels == 4;
    picture.Pixels = source.Pixels;
    const std::string bytes = EncodePng(picture);
    const TPicture back = DecodePng(bytes);
    EXPECT_EQ(back.Width, 7);
    EXPECT_EQ(back.Height, 5);
    EXPECT_EQ(back.HasAlpha, channels == 4);
    EXPECT_EQ(back.Pixels, source.Pixels);
    // Through a file, by content, when the caller accepts PNG.
    const std::string file = folder.Write("picture" + std::to_string(channels) + ".dat", bytes);
    EXPECT_EQ(ReadPicture(file, TPictureFormats::WithPng).Pixels, source.Pixels);
  }
}

TEST(PngFileTest, TheDemoFormatsRefusePng) {
  TScratchFolder folder;
  const std::string file = folder.Write("picture.png", WriteRecipe(DecodeCases()[0].Recipe));
  try {
    ReadPicture(file);
    FAIL() << "a PNG was read where only TGA, JPEG and BMP are accepted";
  } catch (const TException& e) {
    EXPECT_STREQ(e.what(),
                 "TglBitmap.LoadFromStream - Couldn't load Stream. It's possible to be an unknow Streamtype.");
  }
}

std::string DecodeError(const std::string& bytes) {
  try {
    DecodePng(bytes);
  } catch (const TException& e) {
    return e.what();
  }
  return "(decoded)";
}

TEST(PngFileTest, BrokenAndOversizedFilesEndWithAnError) {
  const std::string good = WriteRecipe(DecodeCases()[0].Recipe);
  // Cut inside the header, inside the pixel data and just before the end.
  for (size_t keep : {size_t{12}, good.size() / 2, good.size() - 13}) {
    SCOPED_TRACE(keep);
    EXPECT_EQ(DecodeError(good.substr(0, keep)).rfind("PNG error: ", 0), 0u);
  }
  std::string badCrc = good;
  badCrc[29] = static_cast<char>(badCrc[29] ^ 0xFF);  // the IHDR chunk's checksum
  EXPECT_EQ(DecodeError(badCrc).rfind("PNG error: ", 0), 0u);

  // Headers alone that declare pictures over the limits: a side over 16384,
  // and 10000 x 10000 pixels (over 8192 x 8192 in all).
  TPngRecipe wide = Recipe(PNG_COLOR_TYPE_RGB, 8, {}, 20000, 1);
  wide.StopAfterHeader = true;
  EXPECT_EQ(DecodeError(WriteRecipe(wide)).rfind("PNG error: ", 0), 0u);
  TPngRecipe large = Recipe(PNG_COLOR_TYPE_RGB, 8, {}, 10000, 10000);
  large.StopAfterHeader = true;
  EXPECT_EQ(DecodeError(WriteRecipe(large)),
            "PNG error: a picture of 10000 x 10000 pixels is larger than the limit of 16384 pixels a side and 67108864 pixels in all");
}

TEST(PngFileTest, EncodingAPictureWhosePixelsDoNotMatchItsSizeFails) {
  TPicture picture;
  picture.Width = 3;
  picture.Height = 2;
  picture.Pixels.assign(17, 0);
  EXPECT_THROW(EncodePng(picture), TException);
  EXPECT_THROW(EncodePng(TPicture{}), TException);
}

}  // namespace
