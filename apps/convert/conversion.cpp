// Loading one input and writing one output, with every failure turned into
// the message the program prints.
#include "apps/convert/conversion.h"

#include <cstdio>
#include <new>

#include "apps/common/messages.h"
#include "apps/common/up_axis_option.h"
#include "apps/convert/bone_mesh.h"
#include "apps/convert/embedded_pictures.h"
#include "ketrel2/gltf_reader/gltf_reader.h"
#include "ketrel2/gltf/gltf_writer.h"
#include "ketrel2/io/ascii.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/texture_search.h"
#include "ketrel2/model/bin_writer.h"
#include "ketrel2/model/file_content.h"
#include "ketrel2/model/model.h"
#include "ketrel2/model/text_writer.h"
#include "ketrel2/model/unit_scale.h"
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

TConversionResult ConvertFile(const std::string& in, const std::string& out, TOutputFormat format,
                              const TConversionOptions& options, bool oneFile) {
  TConversionResult result;
  TAll3dsMesh model;
  TLoadedFile loaded;
  try {
    gltf::TGltfReadOptions gltfIn;
    gltfIn.Animation = options.Animation;
    loaded = LoadModelOrSkeleton(model, in, false, gltf::GltfContentLoader(gltfIn));
  } catch (const std::bad_alloc&) {
    result.Error = in + ": Out of memory";
    return result;
  } catch (const std::exception& error) {
    result.Error = AboutFile(in, error.what());
    return result;
  }
  std::vector<std::string>& warnings = result.Warnings;
  warnings = std::move(loaded.Warnings);

  // What the file is decides what it can become: a skeleton file (a BVH
  // file, or text bones without triangles) has no binary form, and 3DS
  // holds meshes and materials only, so a skeleton alone has nothing to
  // write there.
  if (format == TOutputFormat::Bin && loaded.Skeleton) {
    result.Error = in + " is a skeleton file: a skeleton alone converts to .txt, .glb or .gltf only";
    result.Usage = true;
    return result;
  }
  if (format == TOutputFormat::ThreeDs && loaded.Skeleton) {
    result.Error = in + ": a skeleton has no 3DS form";
    return result;
  }
  if (options.BoneMesh && !loaded.Skeleton && oneFile) {
    result.Error = "--bone-mesh applies to a skeleton file, and " + in + " is " + KindDescription(loaded.Kind);
    result.Usage = true;
    return result;
  }

  try {
    switch (format) {
      case TOutputFormat::Glb:
      case TOutputFormat::Gltf: {
        if (options.BoneMesh && loaded.Skeleton) AddBoneMeshes(model);
        gltf::TGltfOptions gltfOptions;
        gltfOptions.Up = UpAxisFor(options.Up, loaded.Kind);
        gltfOptions.TextureFolders = TextureFoldersFor(in, options.TextureFolders);
        gltfOptions.Name = BaseNameWithoutExtension(in);
        // The file's own units (or the asked factor), in the data itself.
        const double factor = options.Scale ? *options.Scale : FileUnitsFactor(loaded.Kind);
        if (const int64_t overflowed = ScaleModel(model, factor))
          warnings.push_back(in + ": " + std::to_string(overflowed) + " coordinates exceed the float range at scale " +
                             FormatScale(factor) + " and are no finite numbers");
        gltf::SaveGltfToFile(model, out, gltfOptions, &warnings);
        break;
      }
      case TOutputFormat::Text:
      case TOutputFormat::ThreeDs:
      case TOutputFormat::Bin: {
        // These formats name their maps by file: pictures the input held
        // get files of their own beside the output first.
        for (std::string& note : WriteEmbeddedPicturesBeside(model, out)) warnings.push_back(std::move(note));
        if (format == TOutputFormat::Text) SaveTextToFile(model, out, &warnings);
        if (format == TOutputFormat::ThreeDs) Save3dsToFile(model, out, &warnings);
        if (format == TOutputFormat::Bin) SaveBinToFile(model, out, &warnings);
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    result.Error = out + ": Out of memory";
    return result;
  } catch (const std::exception& error) {
    result.Error = error.what();
    return result;
  }
  if (loaded.Kind == TFileKind::Bvh && model.Skeletons[0]->NumBones <= 0)
    warnings.push_back(in + " holds no bones; the output is an empty scene");
  return result;
}

}  // namespace ketrel2
