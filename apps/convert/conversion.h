// One conversion of ketrel2-convert: a model or skeleton file loaded as the
// library loads it (no textures built) and written in one of the output
// formats, with the warnings of what the output cannot carry. Shared by the
// one-file form and the batch form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ketrel2/math/up_axis.h"

namespace ketrel2 {

// The output formats by their file extension (lower case, with the dot).
enum class TOutputFormat { Bin, Text, ThreeDs, Glb, Gltf };

// ".bin", ".txt", ".3ds", ".glb" or ".gltf" (any case), or nothing.
std::optional<TOutputFormat> OutputFormatOfName(const std::string& fileName);
// "bin", "txt", "3ds", "glb" or "gltf", as --to takes it, or nothing.
std::optional<TOutputFormat> OutputFormatOfWord(const std::string& word);
// The extension a file of the format gets: ".bin", ".txt", ...
const char* OutputExtension(TOutputFormat format);
bool IsGltf(TOutputFormat format);

struct TConversionOptions {
  std::optional<TUpAxis> Up;              // glTF only
  std::optional<double> Scale;            // glTF only: lengths times this, not the file's units
  std::vector<std::string> TextureFolders;  // glTF only
  // A skeleton file converted to glTF gets a small skinned mesh per bone
  // (bone_mesh.h).
  bool BoneMesh = false;
  // The animation of a glTF input that becomes key frames.
  size_t Animation = 0;
};

// The outcome of one conversion. `Error` is the message to show ("IN: ..."
// for a load error, the writer's own text, which names OUT, for a write
// error); empty on success. `Usage`: the error is one of the command line
// (what the file is cannot be asked of it: a skeleton to .bin, --bone-mesh
// for a model), which the one-file form reports as a usage error.
struct TConversionResult {
  std::string Error;
  bool Usage = false;
  std::vector<std::string> Warnings;  // each names the file first
};

// Loads `in` by its content and writes `out` in `format`; never throws.
// `oneFile`: the one-file form, where --bone-mesh on a model is an error
// (a batch converts such files as without it).
TConversionResult ConvertFile(const std::string& in, const std::string& out, TOutputFormat format,
                              const TConversionOptions& options, bool oneFile);

}  // namespace ketrel2
