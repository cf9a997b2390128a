// The glTF load: the container, the JSON, the data, then materials, nodes,
// skins, meshes and the animation, and the model's finishing steps.
#include "ketrel2/gltf_reader/gltf_reader.h"

#include <cmath>

#include "ketrel2/gltf_reader/accessor_reader.h"
#include "ketrel2/gltf_reader/animation_import.h"
#include "ketrel2/gltf_reader/buffer_data.h"
#include "ketrel2/gltf_reader/glb_container.h"
#include "ketrel2/gltf_reader/json_value.h"
#include "ketrel2/gltf_reader/material_import.h"
#include "ketrel2/gltf_reader/mesh_import.h"
#include "ketrel2/gltf_reader/scene_nodes.h"
#include "ketrel2/gltf_reader/skin_import.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/fresh_pages.h"
#include "ketrel2/io/load_budget.h"
#include "ketrel2/io/stream.h"

namespace ketrel2 {

namespace gltf {

namespace {

std::string FolderOf(const std::string& fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

void CheckAsset(const TJsonValue& root, std::vector<std::string>& warnings) {
  root.RequireObject();
  const TJsonValue asset = root.Member("asset");
  if (!asset.Exists()) asset.Fail("is missing (this is no glTF document)");
  asset.RequireObject();
  const std::string version = asset.Member("version").String();
  if (version.substr(0, 2) != "2.") asset.Member("version").Fail("glTF " + version + " is not read (only 2.x)");
  // Quantized attributes (normalised integers) are read as any accessor is.
  const TJsonValue required = root.Member("extensionsRequired");
  for (size_t i = 0; i < required.Size(); ++i)
    if (required.At(i).String() != "KHR_mesh_quantization")
      warnings.push_back("glTF: the file requires the extension " + required.At(i).String() +
                         ", which is not read: what it changes is lost");
}

// The document's JSON text and its GLB binary chunk (in memory or read from
// the file as it is wanted), and what the container had to say.
struct TDocumentParts {
  std::string_view Json;
  TStoredBytes Binary;
  bool HasBinary = false;
  std::vector<std::string> Warnings;
};

TDocumentParts PartsInMemory(std::string_view bytes) {
  TDocumentParts parts;
  parts.Json = bytes;
  if (HasGlbMagic(bytes)) {
    const TGlbChunks chunks = SplitGlb(bytes, parts.Warnings);
    parts.Json = chunks.Json;
    parts.Binary = TStoredBytes{chunks.Binary, nullptr, 0, chunks.Binary.size()};
    parts.HasBinary = chunks.HasBinary;
  }
  return parts;
}

void Load(TAll3dsMesh& model, TDocumentParts parts, const std::string& folder, const TGltfReadOptions& options,
          std::vector<std::string>* warningsOut, TLoadBudget& budget) {
  std::vector<std::string> warnings = std::move(parts.Warnings);
  const TJsonDocument document(parts.Json, budget);
  const TJsonValue root = document.Root();
  CheckAsset(root, warnings);

  TConversionNotes notes;
  const TBufferData data(root, parts.Binary, parts.HasBinary, folder, budget);
  const TAccessors accessors(root, data, budget);
  ImportMaterials(root, data, model, budget, notes);

  TTransform top;
  if (options.Up == TUpAxis::Z) top = FromTrs({0, 0, 0}, {std::sqrt(0.5), 0, 0, std::sqrt(0.5)}, {1, 1, 1});
  const TJsonValue meshes = root.Member("meshes");
  if (meshes.Exists()) meshes.RequireArray();
  const TJsonValue skins = root.Member("skins");
  if (skins.Exists()) skins.RequireArray();
  const TNodeTree nodes(root, meshes.Size(), skins.Size(), top, budget);
  const TSkeletonImport skeleton = ImportSkins(root, nodes, accessors, model, budget, notes);
  ImportMeshes(root, nodes, accessors, skeleton, model, budget, notes);
  ImportAnimation(root, options.Animation, nodes, accessors, skeleton, budget, notes);
  if (root.Member("cameras").Exists() || root.Member("extensions").Member("KHR_lights_punctual").Exists())
    notes.Add("cameras and lights are left out");

  if (skeleton.Skeleton) {
    model.BindVerticesToBones();
    model.CalcBounds();  // the bound vertices are now in their bones' space
  } else {
    model.CalcBoundsFromMeshBoxes();  // each mesh made its box as it was filled
  }
  model.SortDrawOrder();
  notes.Report(warnings);
  if (warningsOut) warningsOut->insert(warningsOut->end(), warnings.begin(), warnings.end());
  model.LoadTextures();
}

// Whether `stream` holds a .glb and can be read at any place by several
// threads at once.
bool ReadsInPlace(const TStream& stream) {
  char magic[4];
  size_t got = 0;
  return stream.ReadAt(0, magic, sizeof magic, got) && got == sizeof magic &&
         HasGlbMagic(std::string_view(magic, sizeof magic));
}

// `count` bytes of the .glb from `at` on, which its size says are there.
void ReadExactly(const TStream& stream, size_t at, size_t count, char* out) {
  size_t got = 0;
  if (count > 0 && (!stream.ReadAt(static_cast<int64_t>(at), out, count, got) || got != count))
    throw TException("GLB at offset " + std::to_string(at + got) + ": the file ends there (it was cut short while " +
                     "it was read)");
}

}  // namespace

void LoadGltfFromBytes(TAll3dsMesh& model, std::string_view bytes, const std::string& folder,
                       const TGltfReadOptions& options, std::vector<std::string>* warnings) {
  TLoadBudget budget(model.MemoryLimit);
  budget.Read(static_cast<int64_t>(bytes.size()));
  Load(model, PartsInMemory(bytes), folder, options, warnings, budget);
}

void LoadGltfFromStream(TAll3dsMesh& model, TStream& stream, const std::string& fileName,
                        const TGltfReadOptions& options, std::vector<std::string>* warnings) {
  TLoadBudget budget(model.MemoryLimit);
  stream.SetPosition(0);
  const int64_t size = stream.Size();
  budget.Charge(size, "the glTF file", size);
  budget.Read(size);
  std::string json;
  if (ReadsInPlace(stream)) {
    // A .glb from a stream that reads at any place: the header, the chunk
    // headers and the JSON are read now, the binary chunk only where the
    // document points into it, straight to where its data are kept.
    TDocumentParts parts;
    std::string room;
    const TGlbLayout layout = LayOutGlb(
        static_cast<size_t>(size),
        [&](size_t at, size_t n) {
          room.resize(n);
          ReadExactly(stream, at, n, room.data());
          return std::string_view(room);
        },
        parts.Warnings);
    json.resize(layout.JsonLength);
    ReadExactly(stream, layout.JsonOffset, layout.JsonLength, json.data());
    parts.Json = json;
    parts.Binary = TStoredBytes{{}, &stream, static_cast<int64_t>(layout.BinaryOffset), layout.BinaryLength};
    parts.HasBinary = layout.HasBinary;
    Load(model, std::move(parts), FolderOf(fileName), options, warnings, budget);
    return;
  }
  // Into pages made present at once rather than one fault per page.
  std::string bytes;
  bytes.reserve(static_cast<size_t>(size));
  PrepareForFilling(bytes.data(), static_cast<size_t>(size));
  bytes.resize(static_cast<size_t>(size));
  bytes.resize(stream.Read(bytes.data(), bytes.size()));
  Load(model, PartsInMemory(bytes), FolderOf(fileName), options, warnings, budget);
}

void LoadGltfFromFile(TAll3dsMesh& model, const std::string& fileName, const TGltfReadOptions& options,
                      std::vector<std::string>* warnings) {
  model.FileName = fileName;
  TFileStream stream(fileName);
  LoadGltfFromStream(model, stream, fileName, options, warnings);
}

TGltfContentLoader GltfContentLoader(const TGltfReadOptions& options) {
  return [options](TAll3dsMesh& model, TStream& stream, const std::string& fileName) {
    LoadGltfFromStream(model, stream, fileName, options, &model.Warnings);
  };
}

bool LooksLikeGltf(std::string_view bytes) { return KindOfContent(bytes) == TFileKind::Gltf; }

}  // namespace gltf

}  // namespace ketrel2
