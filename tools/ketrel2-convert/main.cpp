// ketrel2-convert IN OUT.bin
//
// Loads IN (.txt, .3ds or .bin) as the demo does, without building
// textures, and writes it to OUT in the compact binary format. What the
// format cannot carry is listed on standard error as warnings; the exit
// status stays 0. A load error or a write error prints its message and exits
// with 1 (a failed write leaves no OUT behind, a file-size limit counting as
// a write error); usage errors exit with 2. Ended by SIGINT, SIGTERM or
// SIGHUP while writing, it leaves no temporary file behind.
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "model/bin_writer.h"
#include "model/model.h"
#include "platform/errors.h"
#include "platform/printable.h"
#include "platform/signal_cleanup.h"
#include "platform/text.h"

namespace {

constexpr const char* kUsage = "usage: ketrel2-convert IN OUT.bin   (IN: .txt, .3ds or .bin)";

std::string Extension(const std::string& fileName) {
  return AsciiLowerCase(fileName.size() > 4 ? fileName.substr(fileName.size() - 4) : fileName);
}

// One line on standard error, "ketrel2-convert: " first; names from the
// command line and from the model are escaped (PrintableText).
void Say(const std::string& message) {
  std::fprintf(stderr, "ketrel2-convert: %s\n", PrintableText(message).c_str());
}

int UsageError(const std::string& message) {
  if (!message.empty()) Say(message);
  std::fprintf(stderr, "%s\n", kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) is a write error like a full disk: with
  // SIGXFSZ ignored the write fails with EFBIG and the usual message, where
  // the signal would kill the program without one.
  std::signal(SIGXFSZ, SIG_IGN);
  // SIGINT, SIGTERM and SIGHUP during the write remove the temporary file.
  RemoveTemporaryFileOnSignals();
  std::vector<std::string> args;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      std::printf("%s\n", kUsage);
      return 0;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + arg);
    } else {
      args.push_back(arg);
    }
  }
  if (args.size() != 2) return UsageError("");
  const std::string& in = args[0];
  const std::string& out = args[1];
  std::string inExt = Extension(in);
  if (inExt != ".txt" && inExt != ".3ds" && inExt != ".bin")
    return UsageError(in + ": not a model file name (.txt, .3ds, .bin)");
  // The library chooses the binary loader only for names ending in ".bin".
  if (Extension(out) != ".bin") return UsageError(out + ": the output name must end in .bin");

  TAll3dsMesh model;
  try {
    model.LoadFromFile(in);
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
    SaveBinToFile(model, out, &warnings);
  } catch (const TException& error) {
    Say(error.what());
    return 1;
  } catch (const std::bad_alloc&) {
    Say(out + ": Out of memory");
    return 1;
  }
  // A ".bin" file without the magic, or a text file without sections,
  // loads nothing and raises nothing; the result is still written.
  if (model.Meshes.empty() && model.Materials.empty())
    warnings.push_back(in + " holds no meshes and no materials; the output is an empty model");
  for (const std::string& warning : warnings)
    Say("warning: " + warning);
  return 0;
}
