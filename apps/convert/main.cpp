// ketrel2-convert [--up z|y] [--scale F] [--textures DIR]... IN OUT
//
// Loads IN (.txt, .3ds or .bin models, .bvh skeletons) as the demo does,
// without building textures, and writes OUT chosen by its extension: the
// compact binary format (.bin), the text model format (.txt; a skeleton
// alone becomes a skeleton file), the 3DS chunk format (.3ds; a skeleton
// alone has no 3DS form and is refused with status 1), binary glTF (.glb)
// or JSON glTF (.gltf, with its buffer and pictures beside it). glTF gets
// the lengths of the input file's own units (a 3DS model ten times what the
// demo's loader makes of it), or those times --scale F, baked into the
// data. What the
// output cannot carry is
// listed on standard error as warnings; the exit status stays 0. A load
// error or a write error prints its message and exits with 1 (a failed
// write leaves no OUT behind, a file-size limit counting as a write error);
// usage errors exit with 2. Ended by a signal while writing (SIGKILL
// included), it leaves no temporary file behind.
#include <charconv>  // from_chars
#include <cmath>
#include <csignal>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "apps/common/command_line.h"
#include "apps/common/messages.h"
#include "apps/common/model_file.h"
#include "apps/common/up_axis_option.h"
#include "ketrel2/gltf/gltf_writer.h"
#include "ketrel2/model/bin_writer.h"
#include "ketrel2/model/model.h"
#include "ketrel2/model/text_writer.h"
#include "ketrel2/model/unit_scale.h"
#include "ketrel2/model/writer_3ds.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/signal_cleanup.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/ascii.h"
#include "ketrel2/io/texture_search.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

constexpr const char* kUsage =
    "usage: ketrel2-convert [--up z|y] [--scale F] [--textures DIR]... IN OUT\n"
    "  IN: .txt, .3ds or .bin model, or .bvh skeleton (glTF output only)\n"
    "  OUT: .bin (compact binary model), .txt (text model), .3ds (3DS), .glb (binary glTF) or .gltf (glTF with\n"
    "       files beside it)\n"
    "  --up: the input's up axis for glTF (default z, y for .bvh)\n"
    "  --scale F: glTF lengths are the input's times F (default: the file's own units,\n"
    "    10 times the loaded model for .3ds, 1 for the others)\n"
    "  --textures DIR: one more folder to search for pictures (glTF)";

constexpr const char* kProgram = "ketrel2-convert";

// One line on standard error, "ketrel2-convert: " first; names from the
// command line and from the model are escaped.
void Say(const std::string& message) { SayOnStandardError(kProgram, message); }

int UsageError(const std::string& message) { return ReportUsageError(kProgram, message, kUsage); }

// A finite number above 0, as a whole ("10", "0.001", "2.54e1").
bool ParseScale(const std::string& text, double& factor) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, factor);
  return error == std::errc() && stop == end && std::isfinite(factor) && factor > 0;
}

std::string FormatScale(double factor) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", factor);
  return text;
}

std::string BaseNameWithoutExtension(const std::string& fileName) {
  size_t slash = fileName.find_last_of("/\\");
  std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) is a write error like a full disk: with
  // SIGXFSZ ignored the write fails with EFBIG and the usual message, where
  // the signal would kill the program without one.
  std::signal(SIGXFSZ, SIG_IGN);
  // SIGINT, SIGTERM and SIGHUP during the write remove the temporary file.
  RemoveTemporaryFileOnSignals();
  std::vector<std::string> textureFolders;
  std::optional<TUpAxis> up;
  std::optional<double> scale;
  bool help = false;
  const std::vector<TCommandOption> commandOptions = {
      UpAxisOption(up),
      {{"--scale"}, true,
       [&](const std::string& value, std::string& error) {
         double factor = 0;
         if (!ParseScale(value, factor)) {
           error = "--scale takes a number above 0, not " + value;
           return false;
         }
         scale = factor;
         return true;
       }},
      {{"--textures"}, true,
       [&](const std::string& value, std::string& error) {
         if (value.empty()) {
           error = "--textures needs a folder";
           return false;
         }
         textureFolders.push_back(value);
         return true;
       }},
      {{"--help", "-h"}, false, [&](const std::string&, std::string&) { return help = true; }},
  };
  std::vector<std::string> args;
  std::string usageError;
  if (!ParseCommandLine(ArgumentsOf(argc, argv), commandOptions, args, usageError)) return UsageError(usageError);
  if (help) {
    std::printf("%s\n", kUsage);
    return 0;
  }
  if (args.size() != 2) return UsageError("");
  const std::string& in = args[0];
  const std::string& out = args[1];
  // Loaders are chosen by the last four characters of the name, as the
  // library chooses them; ".gltf" is the one output name of five.
  const std::string inExt = FileExtension(in);
  const std::string outExt = gltf::IsGltfFileName(out) ? AsciiLowerCase(out.substr(out.rfind('.'))) : FileExtension(out);
  if (inExt != ".txt" && inExt != ".3ds" && inExt != ".bin" && inExt != ".bvh")
    return UsageError(in + ": not a model or skeleton file name (.txt, .3ds, .bin, .bvh)");
  // The library chooses the binary loader only for names ending in ".bin".
  if (outExt != ".bin" && outExt != ".txt" && outExt != ".3ds" && outExt != ".glb" && outExt != ".gltf")
    return UsageError(out + ": the output name must end in .bin, .txt, .3ds, .glb or .gltf");
  const bool gltfOut = outExt == ".glb" || outExt == ".gltf";
  if (outExt == ".bin" && inExt == ".bvh")
    return UsageError(in + ": a skeleton alone converts to .txt, .glb or .gltf only");
  if (!gltfOut && (up || scale || !textureFolders.empty()))
    return UsageError("--up, --scale and --textures apply to .glb and .gltf output");
  // 3DS holds meshes and materials only: a skeleton alone has nothing to
  // write.
  if (outExt == ".3ds" && inExt == ".bvh") {
    Say(in + ": a skeleton has no 3DS form");
    return 1;
  }

  TAll3dsMesh model;
  try {
    LoadModelOrSkeleton(in, model);
  } catch (const TException& error) {
    Say(in + ": " + error.what());
    return 1;
  } catch (const std::bad_alloc&) {
    Say(in + ": Out of memory");
    return 1;
  } catch (const std::exception& error) {
    Say(in + ": " + error.what());
    return 1;
  }

  std::vector<std::string> warnings;
  try {
    if (gltfOut) {
      gltf::TGltfOptions options;
      options.Up = UpAxisFor(up, in);
      options.TextureFolders = TextureFoldersFor(in, textureFolders);
      options.Name = BaseNameWithoutExtension(in);
      // The file's own units (or the asked factor), in the data itself.
      const double factor = scale ? *scale : FileUnitsFactor(in);
      if (const int64_t overflowed = ScaleModel(model, factor))
        warnings.push_back(std::to_string(overflowed) + " coordinates exceed the float range at scale " +
                           FormatScale(factor) + " and are no finite numbers");
      gltf::SaveGltfToFile(model, out, options, &warnings);
    } else if (outExt == ".txt") {
      SaveTextToFile(model, out, &warnings);
    } else if (outExt == ".3ds") {
      Save3dsToFile(model, out, &warnings);
    } else {
      SaveBinToFile(model, out, &warnings);
    }
  } catch (const TException& error) {
    Say(error.what());
    return 1;
  } catch (const std::bad_alloc&) {
    Say(out + ": Out of memory");
    return 1;
  }
  // A ".bin" file without the magic, or a text file without sections,
  // loads nothing and raises nothing; the result is still written.
  if (model.Meshes.empty() && model.Materials.empty() && model.Skeletons.empty())
    warnings.push_back(in + " holds no meshes and no materials; the output is an empty model");
  else if (inExt == ".bvh" && model.Skeletons[0]->NumBones <= 0)
    warnings.push_back(in + " holds no bones; the output is an empty scene");
  for (const std::string& warning : warnings)
    Say("warning: " + warning);
  return 0;
}
