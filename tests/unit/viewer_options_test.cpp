// The viewer's command line: what each option sets, and the usage errors
// (which the program turns into exit status 2).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/viewer/viewer_options.h"

using namespace ketrel2;

namespace {

// One accepted command line with the five values the parser must leave behind. All five are
// compared for every row, so a row without --size has to state 1024 x 768 and one without
// --screenshot or --textures an empty string. Name becomes the test's suffix, so it must be unique
// within the table and hold only characters GoogleTest allows in a test name.
struct TGoodCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::string File, Screenshot, Textures;
  int Width, Height;
};

// Adds nothing to its base, but ties the row type to the suite name that TEST_P and the
// instantiation below share. The refusals need a fixture of their own because their rows have
// another type.
class ViewerOptionsAccept : public ::testing::TestWithParam<TGoodCase> {};

TEST_P(ViewerOptionsAccept, TheArguments) {
  const TGoodCase& c = GetParam();
  TViewerOptions options;
  std::string error;
  // Asserted rather than expected: after a refusal the fields mean nothing, and the parser's
  // message is the useful output.
  ASSERT_TRUE(ParseViewerOptions(c.Arguments, options, error)) << error;
  EXPECT_EQ(options.File, c.File);
  EXPECT_EQ(options.Screenshot, c.Screenshot);
  EXPECT_EQ(options.TextureFolder, c.Textures);
  EXPECT_EQ(options.Width, c.Width);
  EXPECT_EQ(options.Height, c.Height);
}

// The rows cover both ways to pass a value (the next argument, or after an equals sign), a size
// with either x or X, and a single number that sets both sides, so "256" gives 256 x 256. After
// "--" even an argument that starts with dashes is a file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerOptionsAccept,
    ::testing::Values(
        TGoodCase{"FileAlone", {"scene.3ds"}, "scene.3ds", "", "", 1024, 768},
        TGoodCase{"Screenshot", {"--screenshot", "out.png", "m.txt"}, "m.txt", "out.png", "", 1024, 768},
        TGoodCase{"SizeWxH", {"--screenshot", "o.png", "--size", "320x200", "m.bin"}, "m.bin", "o.png", "", 320, 200},
        TGoodCase{"SizeSquare", {"--screenshot", "o.png", "--size", "256", "m.3ds"}, "m.3ds", "o.png", "", 256, 256},
        TGoodCase{"ValuesAfterEquals", {"--size=64X48", "--textures=maps", "m.3ds"}, "m.3ds", "", "maps", 64, 48},
        TGoodCase{"FileBeforeOptions", {"m.3ds", "--textures", "t"}, "m.3ds", "", "t", 1024, 768},
        TGoodCase{"DashDashEndsOptions", {"--", "--odd-name.3ds"}, "--odd-name.3ds", "", "", 1024, 768},
        TGoodCase{"LoneDashIsAFile", {"-"}, "-", "", "", 1024, 768}),
    [](const ::testing::TestParamInfo<TGoodCase>& c) { return std::string(c.param.Name); });

// Says is a fragment of the expected message, not the whole of it, so the wording around it can
// change without breaking the row.
struct TBadCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::string Says;
};

class ViewerOptionsRefuse : public ::testing::TestWithParam<TBadCase> {};

TEST_P(ViewerOptionsRefuse, TheArguments) {
  TViewerOptions options;
  std::string error;
  // Only the result and the message are checked; what a refused command line leaves in options is
  // not pinned.
  EXPECT_FALSE(ParseViewerOptions(GetParam().Arguments, options, error));
  EXPECT_NE(error.find(GetParam().Says), std::string::npos) << error;
}

// Apart from NoFile and HelpWithValue, each row also names a file, so a missing file cannot be the
// reason for the refusal. MissingValue puts the file first, which leaves --screenshot with no
// argument to take. "0x10" is meant in the width x height form: a width of 0, not a hexadecimal
// 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerOptionsRefuse,
    ::testing::Values(TBadCase{"NoFile", {}, "no file"}, TBadCase{"TwoFilesForAScreenshot", {"--screenshot", "o.png", "a.3ds", "b.3ds"}, "--screenshot takes one file"},
                      TBadCase{"TwoFilesForABenchmark", {"a.3ds", "--benchmark", "5", "b.3ds"}, "--benchmark takes one file"},
                      TBadCase{"SamplesNegative", {"--samples", "-1", "a.3ds"}, "--samples"},
                      TBadCase{"SamplesTooMany", {"--samples", "65", "a.3ds"}, "--samples"},
                      TBadCase{"UnknownView", {"--view", "side", "a.3ds"}, "--view takes front"},
                      TBadCase{"ElevationPastThePole", {"--elevation", "91", "a.3ds"}, "--elevation"},
                      TBadCase{"DistanceZero", {"--distance", "0", "a.3ds"}, "--distance"},
                      TBadCase{"AmbientAboveOne", {"--ambient", "1.5", "a.3ds"}, "--ambient"},
                      TBadCase{"BackgroundName", {"--background", "pink", "a.3ds"}, "--background"},
                      TBadCase{"BackgroundShortHex", {"--background", "#12", "a.3ds"}, "--background"},
                      TBadCase{"BackgroundNotHex", {"--background", "#12345g", "a.3ds"}, "--background"},
                      TBadCase{"GridWithValue", {"--grid=yes", "a.3ds"}, "takes no value"},
                      TBadCase{"UnknownOption", {"--fast", "a.3ds"}, "unknown option --fast"},
                      TBadCase{"MissingValue", {"a.3ds", "--screenshot"}, "--screenshot needs a value"},
                      TBadCase{"EmptyScreenshotName", {"--screenshot=", "a.3ds"}, "needs a file name"},
                      TBadCase{"SizeNotANumber", {"--size", "big", "a.3ds"}, "--size"},
                      TBadCase{"SizeZero", {"--size", "0x10", "a.3ds"}, "--size"},
                      TBadCase{"SizeTooLarge", {"--size", "20000", "a.3ds"}, "--size"},
                      TBadCase{"SizeTrailingText", {"--size", "10x10px", "a.3ds"}, "--size"},
                      TBadCase{"SizeNegative", {"--size", "-5", "a.3ds"}, "--size"},
                      TBadCase{"HelpWithValue", {"--help=yes"}, "takes no value"}),
    [](const ::testing::TestParamInfo<TBadCase>& c) { return std::string(c.param.Name); });

// The exception to the NoFile row above: an empty command line is refused, but --help alone is
// accepted.
TEST(ViewerOptions, HelpNeedsNoFile) {
  TViewerOptions options;
  std::string error;
  EXPECT_TRUE(ParseViewerOptions({"--help"}, options, error));
  EXPECT_TRUE(options.Help);
}

// HasFrame tells "--frame 0" from no --frame at all, since Frame is 0 in both. The rate needs no
// such flag: "--fps 0" is refused, so a rate of 0 can only mean that none was given.
TEST(ViewerOptions, FrameAndRate) {
  struct TCase {
    std::vector<std::string> Arguments;
    bool Accepted;
    bool HasFrame;
    double Frame;
    double Rate;
  };
  // Negative and fractional frames are accepted, but a rate must be above zero. "1e10" and "nan"
  // are refused although a number parser could read them. The zeros in the refused rows are
  // fillers that are not compared.
  const TCase cases[] = {
      {{"walk.bvh"}, true, false, 0, 0},
      {{"--frame", "12", "walk.bvh"}, true, true, 12, 0},
      {{"--frame=2.5", "m.txt"}, true, true, 2.5, 0},
      {{"--frame", "-3", "m.txt"}, true, true, -3, 0},
      {{"--fps", "24", "--frame", "0", "w.bvh"}, true, true, 0, 24},
      {{"--fps=7.5", "w.bvh"}, true, false, 0, 7.5},
      {{"--frame", "one", "w.bvh"}, false, false, 0, 0},
      {{"--frame", "1e10", "w.bvh"}, false, false, 0, 0},
      {{"--frame", "nan", "w.bvh"}, false, false, 0, 0},
      {{"--frame=", "w.bvh"}, false, false, 0, 0},
      {{"--frame", "3x", "w.bvh"}, false, false, 0, 0},
      {{"--fps", "0", "w.bvh"}, false, false, 0, 0},
      {{"--fps", "-30", "w.bvh"}, false, false, 0, 0},
      {{"--fps", "fast", "w.bvh"}, false, false, 0, 0},
  };
  for (const TCase& c : cases) {
    TViewerOptions options;
    std::string error;
    // The rows have no names, so the whole argument list identifies the failing one.
    const std::string label = ::testing::PrintToString(c.Arguments);
    ASSERT_EQ(ParseViewerOptions(c.Arguments, options, error), c.Accepted) << label << ": " << error;
    if (!c.Accepted) {
      // Rows for both options share the table, so a message that names either one will do.
      EXPECT_TRUE(error.find("--frame") != std::string::npos || error.find("--fps") != std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(options.HasFrame, c.HasFrame) << label;
    // Exact comparison works because values such as 2.5 and 7.5 have exact binary forms.
    EXPECT_EQ(options.Frame, c.Frame) << label;
    EXPECT_EQ(options.FramesPerSecond, c.Rate) << label;
  }
}

}  // namespace

TEST(ViewerOptions, DrawPathBenchmarkAndShadows) {
  // Frames is 0 when no benchmark is asked for; "--benchmark 0" is refused below, so the two
  // cannot be confused.
  struct TCase {
    std::vector<std::string> Arguments;
    TDrawPath Draw;
    int Frames;
    bool Shadows;
  };
  const std::vector<TCase> cases = {
      {{"m.3ds"}, TDrawPath::Arrays, 0, true},
      {{"--draw", "triangles", "m.3ds"}, TDrawPath::Triangles, 0, true},
      {{"--draw=arrays", "--shadows", "off", "m.3ds"}, TDrawPath::Arrays, 0, false},
      {{"--benchmark", "250", "--shadows=on", "--draw", "triangles", "m.3ds"}, TDrawPath::Triangles, 250, true},
      {{"--benchmark=1", "m.3ds"}, TDrawPath::Arrays, 1, true},
  };
  for (const TCase& c : cases) {
    // The first argument differs in each row, which is enough to identify it.
    SCOPED_TRACE(c.Arguments.front());
    TViewerOptions options;
    std::string error;
    ASSERT_TRUE(ParseViewerOptions(c.Arguments, options, error)) << error;
    EXPECT_EQ(options.Draw, c.Draw);
    EXPECT_EQ(options.BenchmarkFrames, c.Frames);
    EXPECT_EQ(options.Shadows, c.Shadows);
  }
  // In the last row both options are valid by themselves; only their combination is refused.
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"--draw", "lines", "m.3ds"}, "--draw takes arrays or triangles"},
      {{"--shadows", "yes", "m.3ds"}, "--shadows takes on or off"},
      {{"--benchmark", "0", "m.3ds"}, "--benchmark takes"},
      {{"--benchmark", "ten", "m.3ds"}, "--benchmark takes"},
      {{"--benchmark", "5x", "m.3ds"}, "--benchmark takes"},
      {{"--benchmark", "2000000", "m.3ds"}, "--benchmark takes"},
      {{"--benchmark", "5", "--screenshot", "o.png", "m.3ds"}, "do not go together"},
  };
  for (const auto& [arguments, says] : refused) {
    SCOPED_TRACE(says);
    TViewerOptions options;
    std::string error;
    EXPECT_FALSE(ParseViewerOptions(arguments, options, error));
    EXPECT_NE(error.find(says), std::string::npos) << error;
  }
}

TEST(ViewerOptions, CameraLightGuidesBackgroundAndFiles) {
  TViewerOptions options;
  std::string error;
  // One command line mixes files with options. "-45" must be read as the azimuth's value, not as
  // an option, and --watch takes no value, so "folder" after it is a file.
  ASSERT_TRUE(ParseViewerOptions({"a.3ds", "--samples=0", "--view", "top", "--azimuth", "-45", "--elevation=12.5",
                                  "--distance", "2", "--ambient", "0.25", "--grid", "--axes", "--background",
                                  "#ff8000", "--watch", "folder", "b.txt"},
                                 options, error))
      << error;
  // Files keeps the order given, and the parser leaves a folder's name as it is; File is the first
  // entry.
  EXPECT_EQ(options.Files, (std::vector<std::string>{"a.3ds", "folder", "b.txt"}));
  EXPECT_EQ(options.File, "a.3ds");
  EXPECT_EQ(options.Samples, 0);
  EXPECT_EQ(options.View, TViewName::Top);
  EXPECT_TRUE(options.HasAzimuth && options.HasElevation);
  EXPECT_EQ(options.Azimuth, -45);
  EXPECT_EQ(options.Elevation, 12.5);
  EXPECT_EQ(options.Distance, 2);
  EXPECT_EQ(options.Ambient, 0.25);
  EXPECT_TRUE(options.Grid && options.Axes && options.Watch);
  // Each pair of hex digits is divided by 255: ff gives 1, 80 gives 128/255 (about 0.502) and 00
  // gives 0. The text has no alpha digits, so alpha is 1.
  EXPECT_FLOAT_EQ(options.Background[0], 1.0f);
  EXPECT_FLOAT_EQ(options.Background[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(options.Background[2], 0.0f);
  EXPECT_FLOAT_EQ(options.Background[3], 1.0f);

  // The defaults: multisampled, the three-quarter view at the framing
  // distance, nothing extra shown, an opaque background.
  TViewerOptions plain;
  ASSERT_TRUE(ParseViewerOptions({"a.3ds"}, plain, error));
  EXPECT_EQ(plain.Samples, kDefaultSamples);
  EXPECT_EQ(plain.View, TViewName::Iso);
  EXPECT_FALSE(plain.HasAzimuth || plain.HasElevation || plain.Grid || plain.Axes || plain.Watch);
  // 0 stands for no distance given, which is unambiguous because "--distance 0" is refused.
  EXPECT_EQ(plain.Distance, 0);
  EXPECT_EQ(plain.Background[3], 1.0f);
}

TEST(ViewerOptions, BackgroundColours) {
  struct TCase {
    const char* Text;
    float Rgba[4];
  };
  // A short form doubles each digit, in either case: in "#f0A" the A becomes AA, 170/255. Only
  // "none" gives an alpha of 0.
  const TCase cases[] = {{"none", {0, 0, 0, 0}},          {"white", {1, 1, 1, 1}},
                         {"#000", {0, 0, 0, 1}},          {"#f0A", {1, 0, 170.0f / 255, 1}},
                         {"#102030", {16.0f / 255, 32.0f / 255, 48.0f / 255, 1}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // Starts outside the range 0 to 1, so a component the parser fails to write cannot pass for a
    // real 0 or 1.
    float rgba[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(ParseBackground(c.Text, rgba));
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rgba[i], c.Rgba[i]) << i;
  }
}
