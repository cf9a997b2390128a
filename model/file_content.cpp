// Telling a file's kind by its first bytes, and loading it as that kind.
#include "ketrel2/model/file_content.h"

#include <array>
#include <cstdint>
#include <cstring>  // std::memchr

#include "ketrel2/io/ascii.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/model/model.h"
#include "ketrel2/model/text_loader.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace {

// The blank after the colon is part of the match, so "Meshes:3" does not count as a section line.
constexpr std::array<std::string_view, 5> kTextSections = {"Meshes: ", "Materials: ", "Bones: ", "Frames: ",
                                                           "Frame: "};

// Without the cast, bytes from 0x80 up would be negative where char is signed and would pass as
// blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool BeginsBvh(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  // Kept in lower case because it is compared with the lower-cased start of the text.
  constexpr std::string_view kKeyword = "hierarchy";
  if (text.size() < kKeyword.size()) return false;
  return AsciiLowerCase(text.substr(0, kKeyword.size())) == kKeyword;
}

bool HoldsTextSection(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    // Either character ends a line, so CR LF gives an empty line in between, which matches no
    // section. A last line without an end runs to the end of the text.
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    for (std::string_view section : kTextSections)
      if (line.starts_with(section)) return true;
    start = end + 1;
  }
  return false;
}

// The words after "read as" in the warning about a name that disagrees with the content.
const char* ReadAs(TFileKind kind) {
  switch (kind) {
    case TFileKind::Model3ds:
      return "3DS";
    case TFileKind::BinaryModel:
      return "a binary model";
    case TFileKind::TextModel:
      return "a text model";
    case TFileKind::Bvh:
      return "BVH";
    case TFileKind::Gltf:
      return "glTF";
    case TFileKind::Unknown:
      break;
  }
  return "nothing";
}

// GLB's magic, or a JSON object with an "asset" member in the head.
bool BeginsGltf(std::string_view head) {
  if (head.starts_with("glTF")) return true;
  std::string_view text = head;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  // The whole head is searched, not only the outermost object's members; an "asset" that comes
  // after the head is not seen.
  return text.starts_with("{") && text.find("\"asset\"") != std::string_view::npos;
}

// Bounded by both NumMeshes and the list's size, so a count above the size reads nothing past the
// end, and meshes past the count are ignored.
bool HasTriangles(const TAll3dsMesh& model) {
  for (int32_t i = 0; i < model.NumMeshes && static_cast<size_t>(i) < model.Meshes.size(); ++i)
    if (model.Meshes[static_cast<size_t>(i)] && model.Meshes[static_cast<size_t>(i)]->NumIndices > 0) return true;
  return false;
}

// One rotation or translation key on one bone is enough.
bool HasKeys(const TSkeleton& skeleton) {
  for (const T3dsBone* bone : skeleton.Bones)
    if (bone && (bone->NumRotateKeys > 0 || bone->NumTranslateKeys > 0)) return true;
  return false;
}

// The skeleton a skeleton file gives: the model's one skeleton.
TSkeleton* NewSkeleton(TAll3dsMesh& model, const std::string& fileName) {
  // The model owns the skeleton; callers get a plain pointer to fill. NumSkeletons is set from the
  // list so that the two agree.
  TSkeleton* skeleton = model.CreateSkeleton();
  skeleton->FileName = fileName;
  model.Skeletons.push_back(skeleton);
  model.NumSkeletons = static_cast<int32_t>(model.Skeletons.size());
  return skeleton;
}

}  // namespace

// The tests run from the most specific to the loosest: fixed magics first, then glTF, then the two
// kinds of text. The first match wins, so changing their order changes the result for content that
// fits several.
TFileKind KindOfContent(std::string_view head) {
  if (head.size() >= 2 && head[0] == '\x4D' && head[1] == '\x4D') {
    // Too short to hold the length field, so the id alone decides.
    if (head.size() < 6) return TFileKind::Model3ds;
    // The length is little-endian: bytes 10 00 00 00 (hex) give 16, which passes. "MM" followed by
    // four zero bytes gives 0, falls through to the tests below and ends as Unknown, since the
    // text stops at the first NUL.
    const uint32_t length = static_cast<uint32_t>(static_cast<unsigned char>(head[2])) |
                            static_cast<uint32_t>(static_cast<unsigned char>(head[3])) << 8 |
                            static_cast<uint32_t>(static_cast<unsigned char>(head[4])) << 16 |
                            static_cast<uint32_t>(static_cast<unsigned char>(head[5])) << 24;
    if (length >= 6) return TFileKind::Model3ds;
  }
  if (head.starts_with("qmb")) return TFileKind::BinaryModel;
  if (BeginsGltf(head)) return TFileKind::Gltf;
  // A NUL ends the text, as the text loaders read it.
  const void* nul = std::memchr(head.data(), 0, head.size());
  const std::string_view text =
      nul ? head.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - head.data())) : head;
  // Must come before the section test: a BVH file's motion part has a "Frames: " line, which would
  // make it a text model when it lies within the head.
  if (BeginsBvh(text)) return TFileKind::Bvh;
  if (HoldsTextSection(text)) return TFileKind::TextModel;
  return TFileKind::Unknown;
}

TFileKind KindOfName(std::string_view fileName) {
  const std::string extension = FileExtension(fileName);
  // The extension is compared without its dot here, so the end of the whole name is tested too:
  // "a.gltf" is glTF, "agltf" is not.
  if (extension == ".glb" || (extension == "gltf" && AsciiLowerCase(fileName).ends_with(".gltf"))) return TFileKind::Gltf;
  if (extension == ".3ds") return TFileKind::Model3ds;
  if (extension == ".bin") return TFileKind::BinaryModel;
  if (extension == ".txt") return TFileKind::TextModel;
  if (extension == ".bvh") return TFileKind::Bvh;
  return TFileKind::Unknown;
}

const char* KindDescription(TFileKind kind) {
  switch (kind) {
    case TFileKind::Model3ds:
      return "a 3DS model";
    case TFileKind::BinaryModel:
      return "a binary model";
    case TFileKind::TextModel:
      return "a text model";
    case TFileKind::Bvh:
      return "a BVH motion capture";
    case TFileKind::Gltf:
      return "a glTF model";
    case TFileKind::Unknown:
      break;
  }
  return "no model or skeleton";
}

TLoadedFile LoadModelOrSkeleton(TAll3dsMesh& model, const std::string& fileName, bool asSkeleton,
                                const TGltfContentLoader& gltf) {
  TLoadedFile loaded;
  // Judges the first bytes before any loader runs. It stores the kind in `loaded`, which
  // everything below relies on, and its exceptions leave `model` untouched.
  TFileStream stream(fileName, [&](std::string_view head) {
    if (head.empty()) throw TException(FormatMessage("%s is empty", fileName));
    loaded.Kind = KindOfContent(head);
    if (loaded.Kind == TFileKind::Unknown) throw TException(FormatMessage("%s is not a model or skeleton file", fileName));
  });
  const TFileKind named = KindOfName(fileName);
  // The content wins over the name, and a mismatch is only a warning: a "qmb" file named "a.3ds"
  // loads as a binary model. A name with an extension not known here gives no warning.
  if (named != TFileKind::Unknown && named != loaded.Kind)
    loaded.Warnings.push_back(fileName + " is named " + FileExtension(fileName) + " but holds " +
                              KindDescription(loaded.Kind) + "; read as " + ReadAs(loaded.Kind));

  switch (loaded.Kind) {
    case TFileKind::Model3ds:
    case TFileKind::BinaryModel:
      // Refused before the model is changed.
      if (asSkeleton)
        throw TException(fileName + " holds " + KindDescription(loaded.Kind) + ", not a skeleton");
      model.FileName = fileName;
      if (loaded.Kind == TFileKind::Model3ds)
        model.Load3dsFromStream(stream);
      else
        model.LoadBinFromStream(stream);
      break;
    case TFileKind::TextModel:
      if (asSkeleton) {
        // Set before the load, so the skeleton already belongs to the model if the loader raises
        // an error.
        loaded.Skeleton = NewSkeleton(model, fileName);
        loaded.Skeleton->LoadTextFromStream(stream);
        break;
      }
      model.FileName = fileName;
      // Unlike the branch above, this reads the meshes as well as the bones, and the result counts
      // as a model unless the test below finds bones alone.
      LoadTextModelWithSkeleton(model, stream, fileName);
      // Bones without triangles: the file is a skeleton.
      if (!HasTriangles(model) && !model.Skeletons.empty() && model.Skeletons[0]->NumBones > 0)
        loaded.Skeleton = model.Skeletons[0];
      break;
    case TFileKind::Bvh:
      // `asSkeleton` is not consulted, because a BVH file gives a skeleton either way.
      loaded.Skeleton = NewSkeleton(model, fileName);
      loaded.Skeleton->LoadBvhFromStream(stream);
      break;
    case TFileKind::Gltf:
      if (asSkeleton) throw TException(fileName + " holds a glTF model, not a skeleton");
      // Calling an empty std::function would raise std::bad_function_call, which does not name the
      // file.
      if (!gltf) throw TException(fileName + " holds a glTF model, which this program does not read");
      model.FileName = fileName;
      gltf(model, stream, fileName);
      break;
    // Not reached with an Unknown kind, which the check of the first bytes has already turned into
    // an error.
    case TFileKind::Unknown:
      break;
  }
  // The loaders' own warnings: the model's, then its skeletons' (a text
  // model's bone section, a skeleton file's one skeleton).
  for (const std::string& warning : model.Warnings) loaded.Warnings.push_back(fileName + ": " + warning);
  for (const TSkeleton* skeleton : model.Skeletons)
    for (const std::string& warning : skeleton->Warnings) loaded.Warnings.push_back(fileName + ": " + warning);
  // A skeleton is judged by its keys and a model by its triangles, so a file of bones alone is not
  // reported as having no meshes. Both findings are warnings, and the load still succeeds.
  if (loaded.Skeleton) {
    if (!HasKeys(*loaded.Skeleton)) loaded.Warnings.push_back(fileName + " holds no key frames");
  } else if (!HasTriangles(model)) {
    // Also given when meshes exist but none that NumMeshes counts has a triangle.
    loaded.Warnings.push_back(fileName + " holds no meshes");
  }
  return loaded;
}

}  // namespace ketrel2
