// The glTF document from a model: root node, skeleton, materials, meshes;
// then the container, .glb or .gltf with its companion files.
#include "ketrel2/gltf/gltf_writer.h"

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ketrel2/gltf/animation_export.h"
#include "ketrel2/model/conversion_notes.h"
#include "ketrel2/gltf/material_export.h"
#include "ketrel2/gltf/mesh_export.h"
#include "ketrel2/gltf/output_files.h"
#include "ketrel2/gltf/previous_pictures.h"
#include "ketrel2/gltf/skin_export.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/gltf_reader/glb_container.h"  // the container's words
#include "ketrel2/io/stream.h"
#include "ketrel2/io/ascii.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace gltf {

namespace {

constexpr uint64_t kMaxGlbBytes = 0xFFFFFFFFu;  // the header's 32-bit length

bool EndsWith(const std::string& text, std::string_view ending) {
  return text.size() >= ending.size() && AsciiLowerCase(text.substr(text.size() - ending.size())) == ending;
}

void PutU32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A relative URI reference for a file name: bytes outside the unreserved
// set are percent-encoded.
std::string UriOf(const std::string& baseName) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri;
  for (char c : baseName) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[u >> 4];
      uri += kHex[u & 15];
    }
  }
  return uri;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Readers walk the node tree by recursion: some validators and importers
// run out of stack on trees much deeper than this (a BVH of 65,536 nested
// joints is a valid file that they cannot read).
constexpr size_t kDeepestNodeTreeReadersFollow = 1000;

// The levels of the deepest path from a scene root (a root alone is 1).
size_t NodeTreeDepth(const TAsset& asset) {
  size_t deepest = 0;
  std::vector<std::pair<int, size_t>> open;
  for (int root : asset.SceneNodes) open.push_back({root, 1});
  std::vector<bool> seen(asset.Nodes.size(), false);
  while (!open.empty()) {
    const auto [node, depth] = open.back();
    open.pop_back();
    if (node < 0 || static_cast<size_t>(node) >= asset.Nodes.size() || seen[static_cast<size_t>(node)]) continue;
    seen[static_cast<size_t>(node)] = true;
    deepest = std::max(deepest, depth);
    for (int child : asset.Nodes[static_cast<size_t>(node)].Children) open.push_back({child, depth + 1});
  }
  return deepest;
}

}  // namespace

bool IsGltfFileName(const std::string& fileName) { return EndsWith(fileName, ".glb") || EndsWith(fileName, ".gltf"); }

TAsset BuildAsset(const TAll3dsMesh& model, const TGltfOptions& options, bool embedImages,
                  std::vector<std::string>* warnings, TBufferSink* sink) {
  TConversionNotes notes;
  TAsset asset(embedImages);

  // Node 0 turns the model's up axis into +Y: for z up, a quarter turn
  // about x, (x, y, z) -> (x, z, -y).
  TNode root;
  root.Name = options.Name;
  if (options.Up == TUpAxis::Z) {
    const float half = static_cast<float>(std::sqrt(0.5));
    root.HasRotation = true;
    root.Rotation = {-half, 0.0f, 0.0f, half};
  }
  asset.Nodes.push_back(std::move(root));
  asset.SceneNodes.push_back(0);

  const TSkeleton* skeleton = DrawingSkeleton(model);
  if (model.Skeletons.size() > 1) notes.Add("skeletons other than the active one are not written");
  TSkeletonNodes bones;
  if (skeleton) {
    bones = ExportSkeleton(*skeleton, HasBoundVertices(model, skeleton), 0, asset, notes);
    ExportAnimation(*skeleton, bones.BoneNodes, options.Name, asset, notes);
  }

  std::vector<int> materials = ExportMaterials(model, options.TextureFolders, asset, notes);

  TMeshSkinning skinning;
  skinning.Skeleton = skeleton;
  skinning.Skin = bones.Skin;
  skinning.StaticJoint = bones.StaticJoint;
  // The document is whole once the meshes are laid out: only their data
  // (and their bounds) come after.
  auto finishNodes = [&](const TMeshNodes& meshes) {
    std::vector<int>& children = asset.Nodes[0].Children;
    children = meshes.Plain;
    children.insert(children.end(), bones.Roots.begin(), bones.Roots.end());
    // glTF ignores the transforms above a skinned mesh's node (its joints
    // place it), so those nodes stand at the scene's top.
    asset.SceneNodes.insert(asset.SceneNodes.end(), meshes.Skinned.begin(), meshes.Skinned.end());
  };
  ExportMeshes(model, materials, skinning, asset, notes, finishNodes, sink);

  const size_t depth = NodeTreeDepth(asset);
  if (depth > kDeepestNodeTreeReadersFollow)
    notes.Add("the node tree is " + std::to_string(depth) + " levels deep; readers commonly follow no more than " +
              std::to_string(kDeepestNodeTreeReadersFollow) + " (deeper trees make some of them fail)");

  if (warnings) notes.Report(*warnings);
  return asset;
}

namespace {

// A .glb file in four pieces around the buffer, which stays where it lies.
struct TGlbPieces {
  std::string Head;        // file header and JSON chunk header
  std::string Json;        // padded with blanks to 4 bytes
  std::string BinaryHead;  // binary chunk header (empty without a buffer)
  std::string Tail;        // the buffer's padding to 4 bytes
};

TGlbPieces LayOutGlb(const TAsset& asset, const std::string& fileName) {
  TGlbPieces glb;
  glb.Json = WriteGltfJson(asset, {});
  glb.Json.append((4 - glb.Json.size() % 4) % 4, ' ');
  const size_t padding = (4 - asset.Binary.size() % 4) % 4;
  const uint64_t total =
      12 + 8 + glb.Json.size() + (asset.Binary.empty() ? 0 : 8 + asset.Binary.size() + padding);
  if (total > kMaxGlbBytes)
    throw TException(FormatMessage("Cannot create file %s", fileName) + ": larger than a .glb file can be (4 GiB)");
  PutU32(glb.Head, kGlbMagic);
  PutU32(glb.Head, 2);
  PutU32(glb.Head, static_cast<uint32_t>(total));
  PutU32(glb.Head, static_cast<uint32_t>(glb.Json.size()));
  PutU32(glb.Head, kJsonChunk);
  if (!asset.Binary.empty()) {
    PutU32(glb.BinaryHead, static_cast<uint32_t>(asset.Binary.size() + padding));
    PutU32(glb.BinaryHead, kBinaryChunk);
    glb.Tail.assign(padding, '\0');
  }
  return glb;
}

}  // namespace

std::string GlbBytes(const TAsset& asset) {
  if (!asset.Held()) throw std::logic_error("a .glb in memory from an asset that does not hold its buffer");
  TGlbPieces glb = LayOutGlb(asset, "(memory)");
  std::string bytes = glb.Head + glb.Json + glb.BinaryHead;
  bytes.append(asset.Binary.view());
  return bytes + glb.Tail;
}

namespace {

// Room in the JSON for the bounds that a position accessor gets once its
// mesh is filled: "min" and "max" of three floats, each printed in at most
// 24 characters.
constexpr size_t kBoundsRoom = 200;

// The buffer written to its file while the meshes make their data: a
// .glb's binary chunk (after room for the JSON, which is written last,
// padded with blanks to that room) or a .gltf's buffer file. The asset holds
// only the data before the meshes; theirs arrives in pieces.
class TStreamedBuffer : public TBufferSink {
 public:
  TStreamedBuffer(TOutputFiles& files, std::string fileName, bool glb, size_t blockBytes)
      : files_(files), fileName_(std::move(fileName)), glb_(glb), blockBytes_(blockBytes) {}

  size_t BlockBytes() const override { return blockBytes_; }

  void LaidOut(const TAsset& asset) override {
    if (glb_) {
      size_t later = 0;
      for (const TAccessor& accessor : asset.Accessors) later += accessor.BoundsLater;
      jsonRoom_ = (WriteGltfJson(asset, {}).size() + later * kBoundsRoom + 3) & ~size_t{3};
      start_ = 20 + jsonRoom_ + 8;
      const uint64_t total = start_ + asset.ByteLength() + 3;
      if (total > kMaxGlbBytes)
        throw TException(FormatMessage("Cannot create file %s", fileName_) + ": larger than a .glb file can be (4 GiB)");
    } else if (asset.ByteLength() == 0) {
      return;  // no buffer, no buffer file
    }
    file_ = &files_.Open(fileName_);
  }

  // The file system takes one write of a file at a time: the threads wait
  // for their turn here, asleep, rather than spinning on the file's lock in
  // the kernel (measured on a 250 MB .glb: the same wall time, with 0.65 s
  // of processor time instead of 1.0 to 1.3 s).
  void Filled(size_t offset, std::string_view bytes) override {
    std::lock_guard<std::mutex> hold(writing_);
    file_->Write(start_ + offset, bytes);
  }

  // Writes what the meshes did not (the data before theirs; for a .glb the
  // header, the JSON and the chunk headers), then syncs the file.
  void Finish(const TAsset& asset) {
    if (!file_) {
      if (!glb_) return;
      LaidOut(asset);  // a model without meshes: nothing was laid out
    }
    file_->Write(start_, asset.Binary.view());
    const size_t length = asset.ByteLength();
    if (glb_) {
      std::string json = WriteGltfJson(asset, {});
      if (json.size() > jsonRoom_)
        throw TException(FormatMessage("Cannot create file %s", fileName_) + ": the JSON outgrew its room");
      json.append(jsonRoom_ - json.size(), ' ');
      const size_t padding = (4 - length % 4) % 4;
      const uint64_t total = start_ + (length == 0 ? 0 : length + padding) - (length == 0 ? 8 : 0);
      std::string head;
      PutU32(head, kGlbMagic);
      PutU32(head, 2);
      PutU32(head, static_cast<uint32_t>(total));
      PutU32(head, static_cast<uint32_t>(jsonRoom_));
      PutU32(head, kJsonChunk);
      file_->Write(0, head);
      file_->Write(20, json);
      if (length != 0) {
        std::string binaryHead;
        PutU32(binaryHead, static_cast<uint32_t>(length + padding));
        PutU32(binaryHead, kBinaryChunk);
        file_->Write(20 + jsonRoom_, binaryHead);
        file_->Write(start_ + length, std::string(padding, '\0'));
      }
    }
    files_.Finish(*file_);
  }

 private:
  TOutputFiles& files_;
  std::string fileName_;
  bool glb_;
  size_t blockBytes_;
  TOutputFiles::TFile* file_ = nullptr;
  size_t jsonRoom_ = 0;
  size_t start_ = 0;  // where the buffer begins in the file
  std::mutex writing_;
};

}  // namespace

void SaveGltfToFile(const TAll3dsMesh& model, const std::string& fileName, const TGltfOptions& options,
                    std::vector<std::string>* warnings) {
  const bool binary = EndsWith(fileName, ".glb");
  if (!binary && !EndsWith(fileName, ".gltf"))
    throw TException(FormatMessage("Cannot create file %s", fileName) + ": not a .glb or .gltf name");
  const std::string path = ToPlatformPath(fileName);
  const std::string stem = binary ? path : path.substr(0, path.size() - 5);
  const std::string bufferFile = stem + ".glbuf";

  // The buffer goes to its file while the meshes are filled; a .gltf's
  // pictures and JSON follow, and the .gltf is renamed into place last.
  TOutputFiles files;
  TStreamedBuffer buffer(files, binary ? fileName : bufferFile, binary, options.BlockBytes);
  TAsset asset = BuildAsset(model, options, binary, warnings, &buffer);
  buffer.Finish(asset);
  std::vector<std::string> pictures;
  if (!binary) {
    for (size_t i = 0; i < asset.Images.size(); ++i) {
      TImage& image = asset.Images[i];
      const std::string imageFile = stem + "-" + std::to_string(i) + image.Extension;
      pictures.push_back(BaseName(imageFile));
      image.Uri = UriOf(pictures.back());
      files.Add(imageFile, {image.Bytes});
    }
    files.Add(fileName, {WriteGltfJson(asset, asset.ByteLength() == 0 ? std::string() : UriOf(BaseName(bufferFile)))});
  }
  // The pictures an earlier .gltf of this name had beside it, read before
  // it is replaced; those the new one does not name go afterwards.
  const std::vector<std::string> previous = binary ? std::vector<std::string>{} : PictureNamesOf(path);
  files.Commit();
  if (!binary) {
    const size_t slash = stem.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : stem.substr(0, slash + 1);
    RemoveStalePictures(folder, BaseName(stem), previous, pictures);
  }
}

}  // namespace gltf

}  // namespace ketrel2
