/*
 * Moves pictures held in memory by a model's materials into files beside the output. One pass over
 * the materials writes a picture when it is first met, remembers its file name under the picture's
 * address, and gives that name to each material that uses it. The names and the count then form
 * the line returned to the user.
 */
#include "apps/convert/embedded_pictures.h"

#include <map>
#include <memory>

#include "ketrel2/io/stream.h"
#include "ketrel2/model/model.h"
#include "ketrel2/model/texture_builder.h"

namespace ketrel2 {

namespace {

// "folder/name" of `out` without its extension, and the name alone.
std::string StemOf(const std::string& out) {
  const size_t slash = out.find_last_of("/\\");
  const size_t dot = out.rfind('.');
  // A dot before the last slash belongs to a folder: "v1.2/model" stays whole, while
  // "v1.2/model.txt" gives "v1.2/model".
  return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? out : out.substr(0, dot);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension the picture's bytes call for: JPEG stays JPEG, PNG stays
// PNG; anything else is named by its first bytes, PNG by default.
const char* ExtensionOf(const TEmbeddedPicture& picture) {
  if (picture.MimeType == "image/jpeg") return ".jpg";
  if (picture.MimeType == "image/png") return ".png";
  if (picture.Bytes.size() >= 3 && static_cast<unsigned char>(picture.Bytes[0]) == 0xFF &&
      static_cast<unsigned char>(picture.Bytes[1]) == 0xD8 && static_cast<unsigned char>(picture.Bytes[2]) == 0xFF)
    return ".jpg";
  return ".png";
}

}  // namespace

std::vector<std::string> WriteEmbeddedPicturesBeside(TAll3dsMesh& model, const std::string& out) {
  const std::string stem = StemOf(out);
  std::map<const TEmbeddedPicture*, std::string> written;  // picture -> the name the materials give
  std::string first, last;
  for (T3dsMaterial* material : model.Materials) {
    if (material == nullptr || !material->HasTexture || !material->TexturePicture) continue;
    const TEmbeddedPicture& picture = *material->TexturePicture;
    // Sharing is told by address, so equal bytes in two separate objects give two files.
    auto [it, inserted] = written.try_emplace(&picture);
    if (inserted) {
      // The new entry is already counted, hence the minus 1: for "a/m.3ds" the first PNG becomes
      // "a/m-0.png".
      const std::string file = stem + "-" + std::to_string(written.size() - 1) + ExtensionOf(picture);
      WriteFileSafely(file, picture.Bytes);
      it->second = BaseName(file);
      if (first.empty()) first = file;
      last = file;
    }
    material->TextureName = it->second;
    // This may free the picture, so `picture` must not be used below.
    material->TexturePicture.reset();
  }
  if (written.empty()) return {};
  const std::string files = written.size() == 1 ? first : first + " ... " + last;
  return {"the " + std::to_string(written.size()) + " picture" + (written.size() == 1 ? "" : "s") +
          " held inside the input are written beside the output (" + files + "), which its materials name"};
}

}  // namespace ketrel2
