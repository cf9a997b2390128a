// Picture look-up for tools: a few candidate paths per folder, each
// resolved with the reading layer's case-tolerant search.
#include "ketrel2/io/texture_search.h"

#include <sys/stat.h>  // stat, S_ISREG

#include "ketrel2/io/stream.h"

namespace ketrel2 {

namespace {

std::string WithSlash(std::string folder) {
  if (folder.empty()) return "./";
  if (folder.back() != '/') folder += '/';
  return folder;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string FindRegular(const std::string& path) {
  std::string found = FindFileIgnoringCase(path);
  return IsRegularFile(found) ? found : std::string();
}

}  // namespace

std::vector<std::string> TextureFoldersFor(const std::string& modelFile, const std::vector<std::string>& extraFolders) {
  const std::string model = ToPlatformPath(modelFile);
  const size_t slash = model.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string("./") : model.substr(0, slash + 1);
  // The demo's own layout keeps models in meshes/ and their pictures in a
  // textures/ folder beside it, so that folder is tried after the model's.
  std::vector<std::string> folders{folder, folder + "textures/", folder + "../textures/"};
  for (const std::string& extra : extraFolders) folders.push_back(WithSlash(ToPlatformPath(extra)));
  return folders;
}

std::string FindTextureFile(const std::vector<std::string>& folders, const std::string& name) {
  std::string path = ToPlatformPath(name);
  // A drive letter ("C:/maps/wood.jpg") means nothing here; the name's last
  // component may still be found in the folders below.
  if (path.empty()) return {};
  if (path[0] == '/') {
    if (std::string found = FindRegular(path); !found.empty()) return found;
  }
  const size_t slash = path.rfind('/');
  const std::string baseName = slash == std::string::npos ? path : path.substr(slash + 1);
  const bool relative = path[0] != '/' && path.find(':') == std::string::npos;
  for (const std::string& folder : folders) {
    const std::string base = WithSlash(folder);
    if (relative) {
      if (std::string found = FindRegular(base + path); !found.empty()) return found;
    }
    if (!baseName.empty() && baseName != path) {
      if (std::string found = FindRegular(base + baseName); !found.empty()) return found;
    }
  }
  return {};
}

}  // namespace ketrel2
