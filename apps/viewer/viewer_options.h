// The viewer's command line: `ketrel2-view [OPTIONS] FILE|FOLDER...`.
//
// Options are looked up in one table (name, whether a value follows, what it
// sets), so a further option is one more row. "--" ends the options; a value
// may follow its option as the next argument or after "=".
#pragma once

#include <string>
#include <vector>

#include "apps/viewer/camera_views.h"
#include "ketrel2/math/up_axis.h"

namespace ketrel2 {

// How the model is sent to GL: from arrays built at load (one draw call per
// run of triangles sharing a material) or the library's per-triangle path.
enum class TDrawPath { Arrays, Triangles };


// Samples a pixel unless --samples says otherwise (measured on llvmpipe:
// see README).
constexpr int kDefaultSamples = 4;

struct TViewerOptions {
  // The files and folders named, in order; File is the first.
  std::vector<std::string> Files;
  std::string File;
  // --screenshot OUT.png: one frame into a PNG file, then exit.
  std::string Screenshot;
  // --size WxH or N (N x N): the window's or the screenshot's size.
  int Width = 1024;
  int Height = 768;
  // --textures DIR: the last folder tried for texture files.
  std::string TextureFolder;
  // --frame N: show key frame N (numbered as the loaders number them),
  // paused; without it a window plays from the first frame and a
  // screenshot shows the rest pose.
  bool HasFrame = false;
  double Frame = 0.0;
  // --fps R: play at R frames per second instead of the file's rate.
  double FramesPerSecond = 0.0;
  // --draw arrays|triangles (arrays by default).
  TDrawPath Draw = TDrawPath::Arrays;
  // --benchmark N: N frames drawn as fast as they come, then the rate on
  // standard output; 0 for an interactive run.
  int BenchmarkFrames = 0;
  // --shadows on|off: the shadow volumes at the start (S toggles them).
  bool Shadows = true;
  // --up z|y: which of the model's axes points up on the screen; without it
  // z, or y for a .bvh file (motion captures stand on y).
  bool HasUpAxis = false;
  TUpAxis Up = TUpAxis::Z;
  // --animation N: the animation of a glTF file that becomes key frames.
  size_t Animation = 0;
  // --samples N: multisampling (0 or 1: none).
  int Samples = kDefaultSamples;
  // --view NAME, --azimuth DEG, --elevation DEG, --distance F: where the
  // camera starts (and where F goes back to); the distance in units of the
  // box's diagonal, 0 for the framing distance.
  TViewName View = TViewName::Iso;
  bool HasAzimuth = false, HasElevation = false;
  double Azimuth = 0, Elevation = 0, Distance = 0;
  // --ambient F: the light's ambient share (0 to 1).
  double Ambient = 1.0;
  // --grid, --axes: shown from the start (G and A toggle them).
  bool Grid = false, Axes = false;
  // --background COLOR|none: the clear colour, RGBA from 0 to 1.
  float Background[4] = {0.16f, 0.18f, 0.22f, 1.0f};
  // --watch: load the file again when it changes on disk.
  bool Watch = false;
  bool Help = false;
};

// "#RRGGBB", "#RGB", "black", "white", "grey" (or "gray") or "none"
// (transparent black) into RGBA from 0 to 1; false for anything else.
bool ParseBackground(const std::string& text, float rgba[4]);

// The text of --help and of usage errors.
extern const char* const kViewerUsage;

// Fills `options` from the arguments after the program name. False on a
// usage error, with `error` saying what was wrong.
bool ParseViewerOptions(const std::vector<std::string>& arguments, TViewerOptions& options, std::string& error);

// "WxH" or "N" with sides from 1 to 16384; false for anything else.
bool ParseSize(const std::string& text, int& width, int& height);

}  // namespace ketrel2
