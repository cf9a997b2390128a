// Loading a model or skeleton file by what it holds rather than by its name:
// the 3DS main chunk (0x4D4D), the binary model's "qmb" magic, a BVH file's
// HIERARCHY, a text model's section lines, glTF's "glTF" magic or JSON
// with an "asset" member. This is what the programs use;
// TAll3dsMesh::LoadFromFile keeps choosing by extension.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ketrel2 {

class TAll3dsMesh;
class TSkeleton;
class TStream;

enum class TFileKind {
  Unknown,
  Model3ds,     // the 3DS chunk format
  BinaryModel,  // the compact binary format
  TextModel,    // the text format: a model, or the bone section alone
  Bvh,          // a BVH motion capture
  Gltf,         // glTF 2.0, binary (.glb) or JSON (.gltf)
};

// The kind of a file's content, from its first bytes (up to
// TFileStream::kHeadBytes of them):
// - 3DS: it begins with the main chunk's id 0x4D4D (and, when the header is
//   there, a length of at least 6);
// - binary model: it begins with "qmb";
// - BVH: its first line that is not blank begins with HIERARCHY (any letter
//   case, blanks and a UTF-8 byte order mark before it allowed);
// - text model: a line of the text (which ends at the first NUL) begins with
//   "Meshes: ", "Materials: ", "Bones: ", "Frames: " or "Frame: ";
// - glTF: it begins with the GLB magic "glTF", or it is a JSON object (after
//   blanks and a UTF-8 byte order mark) with an "asset" member among its
//   first bytes.
// Anything else (zeros, noise, other text) is Unknown.
TFileKind KindOfContent(std::string_view head);

// The kind that a name's extension stands for, as the loaders choose by it
// (".3ds", ".bin", ".txt", ".bvh", and ".glb", ".gltf" for glTF; any letter
// case); Unknown for any other.
TFileKind KindOfName(std::string_view fileName);

// "a 3DS model", "a binary model", "a text model", "a BVH motion capture",
// "a glTF model".
const char* KindDescription(TFileKind kind);

// What a file gave.
struct TLoadedFile {
  TFileKind Kind = TFileKind::Unknown;
  // The skeleton the file is, owned by the model: a BVH file, a text file
  // read as a skeleton, or a text file whose bones come with no triangles.
  // Null when the file is a model (whose own skeletons are in the model).
  TSkeleton* Skeleton = nullptr;
  // What the load noticed that did not stop it, one sentence each, the file
  // name first: a name that disagrees with the content, the loaders' own
  // warnings, a model without triangles, a skeleton without key frames.
  std::vector<std::string> Warnings;
};

// Reads a glTF file's stream into the model, its warnings into the model's
// Warnings: the model library has no glTF reader of its own; the glTF
// reader's library gives one (gltf::GltfContentLoader).
using TGltfContentLoader = std::function<void(TAll3dsMesh& model, TStream& stream, const std::string& fileName)>;

// Opens the file, tells its kind from its content and loads it into the
// empty `model`; a skeleton file becomes the model's one skeleton (in
// Skeletons), so that it shows as a model without meshes. With `asSkeleton`, a
// text file gives the skeleton of its bone section. Raises the loaders'
// errors, "FILE is empty", "FILE is not a model or skeleton file" (decided
// from the first bytes, so a pipe or device of zeros or noise is read no
// further), and with `asSkeleton` "FILE holds a 3DS model, not a skeleton".
// A glTF file is read through `gltf`; without one it raises "FILE holds a
// glTF model, which this program does not read".
TLoadedFile LoadModelOrSkeleton(TAll3dsMesh& model, const std::string& fileName, bool asSkeleton = false,
                                const TGltfContentLoader& gltf = {});

}  // namespace ketrel2
