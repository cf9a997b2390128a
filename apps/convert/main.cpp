// ketrel2-convert [--up z|y] [--textures DIR]... [--bone-mesh] IN OUT
// ketrel2-convert --to glb|gltf|bin|txt|3ds --out DIR [--jobs N] [--up z|y] [--textures DIR]... [--bone-mesh] IN...
//
// Loads IN (.txt, .3ds or .bin models, .bvh skeletons) as the demo does,
// without building textures, and writes OUT chosen by its extension: the
// compact binary format (.bin), the text model format (.txt; a skeleton
// alone becomes a skeleton file), the 3DS chunk format (.3ds; a skeleton
// alone has no 3DS form and is refused with status 1), binary glTF (.glb)
// or JSON glTF (.gltf, with its buffer and pictures beside it). What the
// output cannot carry is listed on standard error as warnings; the exit
// status stays 0. A load error or a write error prints its message and
// exits with 1 (a failed write leaves no OUT behind, a file-size limit
// counting as a write error); usage errors exit with 2. Ended by SIGINT,
// SIGTERM or SIGHUP while writing, it leaves no temporary file behind.
//
// With --to, every IN (files, and folders walked for the files the library
// reads) is converted into DIR, N at a time (apps/convert/batch.h).
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "apps/common/command_line.h"
#include "apps/common/messages.h"
#include "apps/common/model_file.h"
#include "apps/common/up_axis_option.h"
#include "apps/convert/batch.h"
#include "apps/convert/conversion.h"
#include "ketrel2/io/signal_cleanup.h"

using namespace ketrel2;

namespace {

constexpr const char* kUsage =
    "usage: ketrel2-convert [--up z|y] [--textures DIR]... [--bone-mesh] IN OUT\n"
    "       ketrel2-convert --to glb|gltf|bin|txt|3ds --out DIR [--jobs N] [--up z|y] [--textures DIR]... [--bone-mesh]\n"
    "               IN...\n"
    "  IN: .txt, .3ds or .bin model, or .bvh skeleton (not to .bin or .3ds); with --to also folders, walked for\n"
    "      every model and skeleton file\n"
    "  OUT: .bin (compact binary model), .txt (text model), .3ds (3DS), .glb (binary glTF) or .gltf (glTF with\n"
    "       files beside it)\n"
    "  --to, --out: convert every IN into DIR in that format, mirroring the folders\n"
    "  --jobs N: files converted at once (default: the number of cores)\n"
    "  --up: the input's up axis for glTF (default z, y for .bvh)\n"
    "  --textures DIR: one more folder to search for pictures (glTF)\n"
    "  --bone-mesh: a .bvh skeleton to glTF gets a small skinned mesh per bone";

constexpr const char* kProgram = "ketrel2-convert";

void Say(const std::string& message) { SayOnStandardError(kProgram, message); }

int UsageError(const std::string& message) { return ReportUsageError(kProgram, message, kUsage); }

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) is a write error like a full disk: with
  // SIGXFSZ ignored the write fails with EFBIG and the usual message, where
  // the signal would kill the program without one.
  std::signal(SIGXFSZ, SIG_IGN);
  // SIGINT, SIGTERM and SIGHUP during the write remove the temporary file.
  RemoveTemporaryFileOnSignals();
  TConversionOptions options;
  std::optional<TOutputFormat> to;
  std::string outFolder;
  unsigned jobs = 0;
  bool help = false;
  const std::vector<TCommandOption> commandOptions = {
      UpAxisOption(options.Up),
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
    if (!IsGltf(*to) && (options.Up || !options.TextureFolders.empty() || options.BoneMesh))
      return UsageError("--up, --textures and --bone-mesh apply to glb and gltf output");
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
  if (FileKindByName(in) == TFileKind::Unknown)
    return UsageError(in + ": not a model or skeleton file name (.txt, .3ds, .bin, .bvh)");
  // The library chooses the binary loader only for names ending in ".bin".
  const std::optional<TOutputFormat> format = OutputFormatOfName(out);
  if (!format) return UsageError(out + ": the output name must end in .bin, .txt, .3ds, .glb or .gltf");
  if (*format == TOutputFormat::Bin && FileKindByName(in) == TFileKind::Skeleton)
    return UsageError(in + ": a skeleton alone converts to .txt, .glb or .gltf only");
  if (!IsGltf(*format) && (options.Up || !options.TextureFolders.empty() || options.BoneMesh))
    return UsageError("--up, --textures and --bone-mesh apply to .glb and .gltf output");
  if (options.BoneMesh && FileKindByName(in) != TFileKind::Skeleton)
    return UsageError("--bone-mesh applies to a skeleton file (.bvh)");

  const TConversionResult result = ConvertFile(in, out, *format, options);
  if (!result.Error.empty()) {
    Say(result.Error);
    return 1;
  }
  for (const std::string& warning : result.Warnings) Say("warning: " + warning);
  return 0;
}
