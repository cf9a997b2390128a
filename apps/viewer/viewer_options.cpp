// Parsing the viewer's command line from a table of options.
#include "apps/viewer/viewer_options.h"

#include <optional>

#include <charconv>  // std::from_chars
#include <cmath>     // std::abs, std::isfinite
#include <functional>

#include "apps/common/command_line.h"
#include "apps/common/animation_option.h"
#include "apps/common/up_axis_option.h"

namespace ketrel2 {

// Turns the command line into a TViewerOptions. A static table gives each option its name, whether
// it takes a value, and a function that checks the value and stores it; ParseViewerOptions wraps
// the rows for ParseCommandLine, adds the up-axis and animation options, and then checks which
// options and files go together. Problems come back as false with a message in `error`. The usage
// text is separate from the table, so a new or changed option has to be edited in both.
const char* const kViewerUsage =
    "usage: ketrel2-view [OPTIONS] FILE|FOLDER...\n"
    "  FILE                 a model (.txt, .3ds, .bin, .glb, .gltf) or a skeleton (.bvh);\n"
    "                       several files and folders (their files with those\n"
    "                       extensions) are shown one at a time (Page Down / Page Up)\n"
    "  --screenshot OUT.png draw one frame of one file into a PNG file and exit\n"
    "  --size WxH | N       window or screenshot size (N: N x N; default 1024x768)\n"
    "  --textures DIR       also look for textures in DIR\n"
    "  --draw arrays|triangles\n"
    "                       send the model from arrays (default) or one triangle at a time\n"
    "  --shadows on|off     shadow volumes at the start (default on; S toggles them)\n"
    "  --benchmark N        draw N frames as fast as possible (after one frame not\n"
    "                       counted), print 'frames N seconds S fps F' and exit\n"
    "  --frame N            show key frame N of the skeleton, paused (BVH: from 1)\n"
    "  --fps R              play the key frames at R per second\n"
    "  --up z|y             the model's axis that points up (default z; y for .bvh)\n"
    "  --animation N        the animation of a glTF file to play (default 0, the first)\n"
    "  --samples N          anti-aliasing samples a pixel (default 4; 0: none)\n"
    "  --view front|back|left|right|top|bottom|iso\n"
    "                       where the camera starts (default iso)\n"
    "  --azimuth DEG        degrees around the up axis from the front towards the right\n"
    "  --elevation DEG      degrees above the horizontal (-90 to 90)\n"
    "  --distance F         distance in box diagonals (default: the whole model shows)\n"
    "  --ambient F          share of the light that reaches faces turned away from it\n"
    "                       and shadows (0 to 1, default 1)\n"
    "  --grid               show the ground grid (G toggles it)\n"
    "  --axes               show the axes (A toggles them)\n"
    "  --background COLOR   #RRGGBB, #RGB, black, white, grey, or none (transparent\n"
    "                       in --screenshot)\n"
    "  --watch              load the file again when it changes on disk (R by hand)\n"
    "  --help               this text and the keys\n";

namespace {

// This limit and the next one are also written out as digits in the --size and --benchmark
// messages, so they have to change together.
constexpr int kMaxSide = 16384;
constexpr int kMaxBenchmarkFrames = 1000000;

// One option of the viewer: its name, whether a value follows, and what it
// sets in the options.
struct TOptionRow {
  const char* Name;
  bool TakesValue;
  // Applies the option; false with `error` set when its value is not valid.
  std::function<bool(TViewerOptions&, const std::string& value, std::string& error)> Apply;
};

// The whole text must be the number: "12px" stops before the end and is refused, and a value too
// large for an int fails through `ec`. `side` may already hold a refused value, such as 0, when
// this returns false.
bool ParseSide(std::string_view text, int& side) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, side);
  return ec == std::errc() && ptr == end && side >= 1 && side <= kMaxSide;
}

// A decimal number as a whole ("12", "-3", "2.5"), finite.
bool ParseNumber(std::string_view text, double& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars also reads "inf" and "nan", which the finite test turns away. Exponents such as
  // "1e3" pass.
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

// Key frames are 32-bit numbers; rates beyond this show nothing new.
constexpr double kMaxFrame = 2147483647.0;
// Repeated as digits in the --fps message.
constexpr double kMaxRate = 10000.0;

// Built once and kept for the life of the program, so references to its rows stay valid after the
// call.
const std::vector<TOptionRow>& OptionTable() {
  static const std::vector<TOptionRow> table = {
      {"--screenshot", true,
       [](TViewerOptions& o, const std::string& v, std::string& error) {
         if (v.empty()) {
           error = "--screenshot needs a file name";
           return false;
         }
         o.Screenshot = v;
         return true;
       }},
      {"--size", true,
       [](TViewerOptions& o, const std::string& v, std::string& error) {
         if (ParseSize(v, o.Width, o.Height)) return true;
         error = "--size takes WxH or N with sides from 1 to 16384, not '" + v + "'";
         return false;
       }},
      {"--textures", true,
       [](TViewerOptions& o, const std::string& v, std::string& error) {
         if (v.empty()) {
           error = "--textures needs a folder";
           return false;
         }
         o.TextureFolder = v;
         return true;
       }},
      {"--frame", true,
       [](TViewerOptions& o, const std::string& v, std::string& error) {
         // The limit applies to both signs, and fractions such as 2.5 are accepted. Zero and
         // negative numbers are valid frames, so HasFrame records that one was given instead of a
         // reserved value.
         if (ParseNumber(v, o.Frame) && std::abs(o.Frame) <= kMaxFrame) {
           o.HasFrame = true;
           return true;
         }
         error = "--frame takes a key frame number, not '" + v + "'";
         return false;
       }},
      {"--fps", true,
       [](TViewerOptions& o, const std::string& v, std::string& error) {
         // ParseNumber writes straight into the option, so a refused rate such as 20000 is already
         // stored when the range test fails; the options are meaningful only after a successful
         // parse. Zero is refused because the rate becomes a frame time of 1 / rate.
         if (ParseNumber(v, o.FramesPerSecond) && o.FramesPerSecond > 0 && o.FramesPerSecond <= kMaxRate) return true;
         error = "--fps takes a rate above 0 and up to 10000, not '" + v + "'";
         return false;
       }},
      {"--draw", true,
       [](TViewerOptions& o, const std::string& v, std::string& error) {
         if (v == "arrays" || v == "triangles") {
           o.Draw = v == "arrays" ? TDrawPath::Arrays : TDrawPath::Triangles;
           return true;
         }
         error = "--draw takes arrays or triangles, not '" + v + "'";
         return false;
       }},
      {"--shadows", true,
       [](TViewerOptions& o, const std::string& v, std::string& error) {
         if (v == "on" || v == "off") {
           o.Shadows = v == "on";
           return true;
         }
         error = "--shadows takes on or off, not '" + v + "'";
         return false;
       }},
      {"--benchmark", true,
       [](TViewerOptions& o, const std::string& v, std::string& error) {
         const char* end = v.data() + v.size();
         int frames = 0;
         auto [ptr, ec] = std::from_chars(v.data(), end, frames);
         // Parsed into a local first, so a refused count leaves the option as it was. The lowest
         // count is 1 because a value above 0 is what selects benchmark mode.
         if (!v.empty() && ec == std::errc() && ptr == end && frames >= 1 && frames <= kMaxBenchmarkFrames) {
           o.BenchmarkFrames = frames;
           return true;
         }
         error = "--benchmark takes a number of frames from 1 to 1000000, not '" + v + "'";
         return false;
       }},
      {"--samples", true,
       [](TViewerOptions& o, const std::string& v, std::string& error) {
         const char* end = v.data() + v.size();
         int samples = 0;
         auto [ptr, ec] = std::from_chars(v.data(), end, samples);
         // Unlike the benchmark count, 0 is valid here and means no anti-aliasing.
         if (!v.empty() && ec == std::errc() && ptr == end && samples >= 0 && samples <= 64) {
           o.Samples = samples;
           return true;
         }
         error = "--samples takes a number of samples from 0 to 64, not '" + v + "'";
         return false;
       }},
      {"--view", true,
       [](TViewerOptions& o, const std::string& v, std::string& error) {
         if (ParseViewName(v, o.View)) return true;
         error = "--view takes front, back, left, right, top, bottom or iso, not '" + v + "'";
         return false;
       }},
      {"--azimuth", true,
       [](TViewerOptions& o, const std::string& v, std::string& error) {
         // Up to ten full turns either way are accepted, so -90 and 270 both pass. HasAzimuth is
         // needed because 0 is an angle a user may ask for.
         if (ParseNumber(v, o.Azimuth) && std::abs(o.Azimuth) <= 3600) {
           o.HasAzimuth = true;
           return true;
         }
         error = "--azimuth takes degrees, not '" + v + "'";
         return false;
       }},
      {"--elevation", true,
       [](TViewerOptions& o, const std::string& v, std::string& error) {
         // Both limits are included, so straight up and straight down are allowed; HasElevation
         // tells a given 0 from no option.
         if (ParseNumber(v, o.Elevation) && std::abs(o.Elevation) <= 90) {
           o.HasElevation = true;
           return true;
         }
         error = "--elevation takes degrees from -90 to 90, not '" + v + "'";
         return false;
       }},
      {"--distance", true,
       [](TViewerOptions& o, const std::string& v, std::string& error) {
         if (ParseNumber(v, o.Distance) && o.Distance > 0 && o.Distance <= 10000) return true;
         error = "--distance takes a number above 0 and up to 10000 (box diagonals), not '" + v + "'";
         return false;
       }},
      {"--ambient", true,
       [](TViewerOptions& o, const std::string& v, std::string& error) {
         if (ParseNumber(v, o.Ambient) && o.Ambient >= 0 && o.Ambient <= 1) return true;
         error = "--ambient takes a share from 0 to 1, not '" + v + "'";
         return false;
       }},
      {"--grid", false,
       [](TViewerOptions& o, const std::string&, std::string&) {
         o.Grid = true;
         return true;
       }},
      {"--axes", false,
       [](TViewerOptions& o, const std::string&, std::string&) {
         o.Axes = true;
         return true;
       }},
      {"--background", true,
       [](TViewerOptions& o, const std::string& v, std::string& error) {
         if (ParseBackground(v, o.Background)) return true;
         error = "--background takes #RRGGBB, #RGB, black, white, grey or none, not '" + v + "'";
         return false;
       }},
      {"--watch", false,
       [](TViewerOptions& o, const std::string&, std::string&) {
         o.Watch = true;
         return true;
       }},
      {"--help", false,
       [](TViewerOptions& o, const std::string&, std::string&) {
         o.Help = true;
         return true;
       }},
      {"-h", false,
       [](TViewerOptions& o, const std::string&, std::string&) {
         o.Help = true;
         return true;
       }},
  };
  return table;
}

}  // namespace

// Tries the fixed names first, matched exactly and in lower case, then the two hex forms. `rgba`
// is complete only when this returns true: "#12x" has already stored red and green when the last
// digit fails.
bool ParseBackground(const std::string& text, float rgba[4]) {
  struct TNamed {
    const char* Name;
    float Rgba[4];
  };
  // "none" is the one entry with alpha 0; the hex forms end with alpha 1 as well.
  static const TNamed kNamed[] = {{"black", {0, 0, 0, 1}},       {"white", {1, 1, 1, 1}},
                                  {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
                                  {"none", {0, 0, 0, 0}}};
  for (const TNamed& named : kNamed)
    if (text == named.Name) {
      for (int i = 0; i < 4; ++i) rgba[i] = named.Rgba[i];
      return true;
    }
  // A '#' with three or six digits. Testing the length first also keeps the indexing below inside
  // the text, even for an empty string.
  if (text.size() != 4 && text.size() != 7) return false;
  if (text[0] != '#') return false;
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  const bool shortForm = text.size() == 4;
  for (int channel = 0; channel < 3; ++channel) {
    int value = 0;
    if (shortForm) {
      const int digit = hex(text[1 + channel]);
      if (digit < 0) return false;
      // Multiplying by 17 doubles the digit: f gives 255 and 8 gives 136 (0x88), so #f80 equals
      // #ff8800.
      value = digit * 17;
    } else {
      // Channel 1 reads characters 3 and 4, just after the '#' and the red pair.
      const int high = hex(text[1 + 2 * channel]), low = hex(text[2 + 2 * channel]);
      if (high < 0 || low < 0) return false;
      value = high * 16 + low;
    }
    // Scales 0 to 255 onto 0 to 1, so 0x80 (128) becomes about 0.502.
    rgba[channel] = static_cast<float>(value) / 255.0f;
  }
  rgba[3] = 1.0f;
  return true;
}

// Splits at the first x or X: "800x600" gives both sides, and "512" alone gives a 512 x 512
// square. "800x600x2" fails because "600x2" is not a whole number, and "x600" because its first
// side is empty.
bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  int w = 0, h = 0;
  if (x == std::string::npos) {
    if (!ParseSide(text, w)) return false;
    h = w;
  } else if (!ParseSide(std::string_view(text).substr(0, x), w) ||
             !ParseSide(std::string_view(text).substr(x + 1), h)) {
    return false;
  }
  // Stored only once both sides are valid, so a refused size leaves the caller's values alone.
  width = w;
  height = h;
  return true;
}

bool ParseViewerOptions(const std::vector<std::string>& arguments, TViewerOptions& options, std::string& error) {
  std::vector<TCommandOption> commandOptions;
  for (const TOptionRow& row : OptionTable())
    commandOptions.push_back({{row.Name}, row.TakesValue, [&options, &row](const std::string& value, std::string& e) {
                                return row.Apply(options, value, e);
                              }});
  // Empty until the option is given, which lets HasUpAxis tell an explicit choice from the
  // default.
  std::optional<TUpAxis> up;
  commandOptions.push_back(UpAxisOption(up));
  commandOptions.push_back(AnimationOption(options.Animation));
  std::vector<std::string> files;
  if (!ParseCommandLine(arguments, commandOptions, files, error)) return false;
  if (up) {
    options.Up = *up;
    options.HasUpAxis = true;
  }
  // Tested before the file checks, so --help works without a file.
  if (options.Help) return true;
  // Past this test at most one of the two modes is set, which is why the later message can pick
  // its name from Screenshot alone.
  if (!options.Screenshot.empty() && options.BenchmarkFrames > 0) {
    error = "--screenshot and --benchmark do not go together";
    return false;
  }
  if (files.empty()) {
    error = "no file given";
    return false;
  }
  // Counts the arguments as typed, so a single folder passes here; RunViewer refuses it for these
  // two modes.
  if (files.size() > 1 && (!options.Screenshot.empty() || options.BenchmarkFrames > 0)) {
    error = std::string(options.Screenshot.empty() ? "--benchmark" : "--screenshot") + " takes one file (got " +
            std::to_string(files.size()) + ")";
    return false;
  }
  options.Files = files;
  // The first argument as typed, which may be a folder; `files` is known not to be empty here.
  options.File = files.front();
  return true;
}

}  // namespace ketrel2
