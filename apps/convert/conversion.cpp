// Loading one input and writing one output, with every failure turned into
// the message the program prints.
#include "apps/convert/conversion.h"

#include <new>

#include "apps/common/model_file.h"
#include "apps/common/up_axis_option.h"
#include "apps/convert/bone_mesh.h"
#include "ketrel2/gltf/gltf_writer.h"
#include "ketrel2/io/ascii.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/texture_search.h"
#include "ketrel2/model/bin_writer.h"
#include "ketrel2/model/model.h"
#include "ketrel2/model/text_writer.h"
#include "ketrel2/model/writer_3ds.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace {

struct TFormatName {
  TOutputFormat Format;
  const char* Word;
};
constexpr TFormatName kFormats[] = {{TOutputFormat::Bin, "bin"},
                                    {TOutputFormat::Text, "txt"},
                                    {TOutputFormat::ThreeDs, "3ds"},
                                    {TOutputFormat::Glb, "glb"},
                                    {TOutputFormat::Gltf, "gltf"}};

std::string BaseNameWithoutExtension(const std::string& fileName) {
  size_t slash = fileName.find_last_of("/\\");
  std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

}  // namespace

std::optional<TOutputFormat> OutputFormatOfWord(const std::string& word) {
  for (const TFormatName& f : kFormats)
    if (word == f.Word) return f.Format;
  return std::nullopt;
}

std::optional<TOutputFormat> OutputFormatOfName(const std::string& fileName) {
  // ".gltf" is the one output name of five characters; the others are
  // chosen by the last four, as the library chooses its loaders.
  if (gltf::IsGltfFileName(fileName)) return TOutputFormat::Gltf;
  const std::string extension = FileExtension(fileName);
  if (extension.size() != 4 || extension[0] != '.') return std::nullopt;
  return OutputFormatOfWord(extension.substr(1));
}

const char* OutputExtension(TOutputFormat format) {
  switch (format) {
    case TOutputFormat::Bin: return ".bin";
    case TOutputFormat::Text: return ".txt";
    case TOutputFormat::ThreeDs: return ".3ds";
    case TOutputFormat::Glb: return ".glb";
    case TOutputFormat::Gltf: return ".gltf";
  }
  return "";
}

bool IsGltf(TOutputFormat format) { return format == TOutputFormat::Glb || format == TOutputFormat::Gltf; }

std::string RefusalFor(const std::string& in, TOutputFormat format) {
  if (FileKindByName(in) != TFileKind::Skeleton) return {};
  // 3DS holds meshes and materials only; the binary format likewise.
  if (format == TOutputFormat::ThreeDs) return in + ": a skeleton has no 3DS form";
  if (format == TOutputFormat::Bin) return in + ": a skeleton alone converts to .txt, .glb or .gltf only";
  return {};
}

TConversionResult ConvertFile(const std::string& in, const std::string& out, TOutputFormat format,
                              const TConversionOptions& options) {
  TConversionResult result;
  if (std::string refusal = RefusalFor(in, format); !refusal.empty()) {
    result.Error = refusal;
    return result;
  }
  TAll3dsMesh model;
  try {
    LoadModelOrSkeleton(in, model);
  } catch (const std::bad_alloc&) {
    result.Error = in + ": Out of memory";
    return result;
  } catch (const std::exception& error) {
    result.Error = in + ": " + error.what();
    return result;
  }

  const bool skeletonFile = FileKindByName(in) == TFileKind::Skeleton;
  if (options.BoneMesh && skeletonFile && IsGltf(format)) AddBoneMeshes(model);

  std::vector<std::string>& warnings = result.Warnings;
  try {
    switch (format) {
      case TOutputFormat::Glb:
      case TOutputFormat::Gltf: {
        gltf::TGltfOptions gltfOptions;
        gltfOptions.Up = UpAxisFor(options.Up, in);
        gltfOptions.TextureFolders = TextureFoldersFor(in, options.TextureFolders);
        gltfOptions.Name = BaseNameWithoutExtension(in);
        gltf::SaveGltfToFile(model, out, gltfOptions, &warnings);
        break;
      }
      case TOutputFormat::Text: SaveTextToFile(model, out, &warnings); break;
      case TOutputFormat::ThreeDs: Save3dsToFile(model, out, &warnings); break;
      case TOutputFormat::Bin: SaveBinToFile(model, out, &warnings); break;
    }
  } catch (const std::bad_alloc&) {
    result.Error = out + ": Out of memory";
    return result;
  } catch (const std::exception& error) {
    result.Error = error.what();
    return result;
  }
  // A ".bin" file without the magic, or a text file without sections,
  // loads nothing and raises nothing; the result is still written.
  if (model.Meshes.empty() && model.Materials.empty() && model.Skeletons.empty())
    warnings.push_back(in + " holds no meshes and no materials; the output is an empty model");
  else if (skeletonFile && model.Skeletons[0]->NumBones <= 0)
    warnings.push_back(in + " holds no bones; the output is an empty scene");
  return result;
}

}  // namespace ketrel2
