// One conversion of ketrel2-convert: a model or skeleton file loaded as the
// library loads it (no textures built) and written in one of the output
// formats, with the warnings of what the output cannot carry. Shared by the
// one-file form and the batch form.
#pragma once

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
  std::vector<std::string> TextureFolders;  // glTF only
  // A skeleton file converted to glTF gets a small skinned mesh per bone
  // (bone_mesh.h).
  bool BoneMesh = false;
};

// Why an input cannot become the format at all (a skeleton alone as .bin or
// .3ds), without loading it; empty when it can.
std::string RefusalFor(const std::string& in, TOutputFormat format);

// The outcome of one conversion. `Error` is the message to show ("IN: ..."
// for a load error, the writer's own text, which names OUT, for a write
// error); empty on success.
struct TConversionResult {
  std::string Error;
  std::vector<std::string> Warnings;
};

// Loads `in` and writes `out` in `format`; never throws.
TConversionResult ConvertFile(const std::string& in, const std::string& out, TOutputFormat format,
                              const TConversionOptions& options);

}  // namespace ketrel2
