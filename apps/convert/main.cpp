// ketrel2-convert [--up z|y] [--scale F] [--textures DIR]... [--bone-mesh] IN OUT
// ketrel2-convert --to glb|gltf|bin|txt|3ds --out DIR [--jobs N] [OPTION]... IN...
//
// Loads IN (a 3DS, binary or text model, or a BVH skeleton, told by its
// content) as the demo does, without building textures, and writes OUT
// chosen by its extension: the compact binary format (.bin), the text model
// format (.txt; a skeleton alone becomes a skeleton file), the 3DS chunk
// format (.3ds; a skeleton alone has no 3DS form and is refused with status
// 1), binary glTF (.glb) or JSON glTF (.gltf, with its buffer and pictures
// beside it). glTF gets the lengths of the input file's own units (a 3DS
// model ten times what the demo's loader makes of it), or those times
// --scale F, baked into the data; with --bone-mesh a skeleton gets a small
// skinned mesh per bone. What the output cannot carry is listed on standard
// error as warnings, as is what the load noticed (a name that disagrees
// with the content, a file cut short after its data); the exit status stays
// 0. A load error (also IN that is no model or skeleton file) or a write
// error prints its message and exits with 1 (a failed write leaves no OUT
// behind, a file-size limit counting as a write error); usage errors exit
// with 2. Ended by a signal while writing (SIGKILL included), it leaves no
// temporary file behind.
//
// With --to, every IN (files, and folders walked for the files whose
// content the library reads) is converted into DIR, N at a time
// (apps/convert/batch.h).
#include <charconv>  // from_chars
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "apps/common/command_line.h"
#include "apps/common/messages.h"
#include "apps/common/animation_option.h"
#include "apps/common/up_axis_option.h"
#include "apps/convert/batch.h"
#include "apps/convert/conversion.h"
#include "ketrel2/io/signal_cleanup.h"

using namespace ketrel2;

namespace {

constexpr const char* kUsage =
    "usage: ketrel2-convert [--up z|y] [--scale F] [--textures DIR]... [--bone-mesh] [--animation N] IN OUT\n"
    "       ketrel2-convert --to glb|gltf|bin|txt|3ds --out DIR [--jobs N] [--up z|y] [--scale F] [--textures DIR]...\n"
    "               [--bone-mesh] IN...\n"
    "  IN: a 3DS, binary, text or glTF model, or a BVH skeleton (glTF or .txt output only), told by its content; with\n"
    "      --to also folders, walked for every such file\n"
    "  OUT: .bin (compact binary model), .txt (text model), .3ds (3DS), .glb (binary glTF) or .gltf (glTF with\n"
    "       files beside it)\n"
    "  --to, --out: convert every IN into DIR in that format, mirroring the folders\n"
    "  --jobs N: files converted at once (default: the number of cores)\n"
    "  --up: the input's up axis for glTF (default z, y for BVH)\n"
    "  --scale F: glTF lengths are the input's times F (default: the file's own units,\n"
    "    10 times the loaded model for 3DS, 1 for the others)\n"
    "  --textures DIR: one more folder to search for pictures (glTF)\n"
    "  --bone-mesh: a skeleton to glTF gets a small skinned mesh per bone\n"
    "  --animation N: which animation of a glTF input becomes key frames (default 0, the first)";

constexpr const char* kProgram = "ketrel2-convert";

void Say(const std::string& message) { SayOnStandardError(kProgram, message); }

int UsageError(const std::string& message) { return ReportUsageError(kProgram, message, kUsage); }

// A finite number above 0, as a whole ("10", "0.001", "2.54e1").
bool ParseScale(const std::string& text, double& factor) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, factor);
  return error == std::errc() && stop == end && std::isfinite(factor) && factor > 0;
}

}  // namespace

int main(int argc, char** argv) {
  UseBinaryStandardStreams();
  // A file-size limit (ulimit -f) is a write error like a full disk: with
  // SIGXFSZ ignored the write fails with EFBIG and the usual message, where
  // the signal would kill the program without one.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // SIGINT, SIGTERM and SIGHUP during the write remove the temporary file
  // (on Windows: Ctrl+C, Ctrl+Break and the console's closing).
  RemoveTemporaryFileOnSignals();
  TConversionOptions options;
  std::optional<TOutputFormat> to;
  std::string outFolder;
  unsigned jobs = 0;
  bool help = false;
  const std::vector<TCommandOption> commandOptions = {
      UpAxisOption(options.Up),
      AnimationOption(options.Animation),
      {{"--scale"}, true,
       [&](const std::string& value, std::string& error) {
         double factor = 0;
         if (!ParseScale(value, factor)) {
           error = "--scale takes a number above 0, not " + value;
           return false;
         }
         options.Scale = factor;
         return true;
       }},
      {{"--textures"}, true,
       [&](const std::string& value, std::string& error) {
         if (value.empty()) {
           error = "--textures needs a folder";
           return false;
         }
         options.TextureFolders.push_back(value);
         return true;
       }},
      {{"--to"}, true,
       [&](const std::string& value, std::string& error) {
         to = OutputFormatOfWord(value);
         if (!to) error = "--to takes glb, gltf, bin, txt or 3ds, not " + value;
         return to.has_value();
       }},
      {{"--out"}, true,
       [&](const std::string& value, std::string& error) {
         if (value.empty()) error = "--out needs a folder";
         outFolder = value;
         return !value.empty();
       }},
      {{"--jobs"}, true,
       [&](const std::string& value, std::string& error) {
         unsigned long n = 0;
         size_t used = 0;
         try {
           n = std::stoul(value, &used);
         } catch (const std::exception&) {
           used = 0;
         }
         if (used != value.size() || value.empty() || value[0] == '-' || n < 1 || n > 1024) {
           error = "--jobs takes a number from 1 to 1024, not " + value;
           return false;
         }
         jobs = static_cast<unsigned>(n);
         return true;
       }},
      {{"--bone-mesh"}, false, [&](const std::string&, std::string&) { return options.BoneMesh = true; }},
      {{"--help", "-h"}, false, [&](const std::string&, std::string&) { return help = true; }},
  };
  std::vector<std::string> args;
  std::string usageError;
  if (!ParseCommandLine(ArgumentsOf(argc, argv), commandOptions, args, usageError)) return UsageError(usageError);
  if (help) {
    std::printf("%s\n", kUsage);
    return 0;
  }

  if (to || !outFolder.empty() || jobs) {
    if (!to || outFolder.empty()) return UsageError("--to and --out go together");
    if (args.empty()) return UsageError("--to needs at least one IN");
    if (!IsGltf(*to) && (options.Up || options.Scale || !options.TextureFolders.empty() || options.BoneMesh))
      return UsageError("--up, --scale, --textures and --bone-mesh apply to glb and gltf output");
    TBatch batch;
    batch.Format = *to;
    batch.OutFolder = outFolder;
    batch.Jobs = jobs;
    batch.Options = options;
    batch.Inputs = args;
    return RunBatch(batch);
  }

  if (args.size() != 2) return UsageError("");
  const std::string& in = args[0];
  const std::string& out = args[1];
  // The library chooses the binary loader only for names ending in ".bin".
  const std::optional<TOutputFormat> format = OutputFormatOfName(out);
  if (!format) return UsageError(out + ": the output name must end in .bin, .txt, .3ds, .glb or .gltf");
  if (!IsGltf(*format) && (options.Up || options.Scale || !options.TextureFolders.empty() || options.BoneMesh))
    return UsageError("--up, --scale, --textures and --bone-mesh apply to .glb and .gltf output");

  const TConversionResult result = ConvertFile(in, out, *format, options, true);
  // What the load noticed comes first, as it did before the write.
  for (const std::string& warning : result.Warnings) Say("warning: " + warning);
  if (result.Usage) return UsageError(result.Error);
  if (!result.Error.empty()) {
    Say(result.Error);
    return 1;
  }
  return 0;
}
