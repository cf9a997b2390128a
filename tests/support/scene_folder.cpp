/*
 * Creates a uniquely named temporary folder, writes the model text into it and makes it the
 * current directory; destruction goes back and deletes it.
 */
#include "tests/support/scene_folder.h"

#include <stdlib.h>  // mkdtemp

#include <fstream>
#include <stdexcept>

namespace ketrel2 {

TSceneFolder::TSceneFolder(const std::string& modelText) : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ketrel2-scene-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  std::filesystem::create_directories(folder_ / "meshes");
  std::filesystem::create_directories(folder_ / "textures");
  std::ofstream(folder_ / "meshes" / "test.txt", std::ios::binary) << modelText;
  std::filesystem::current_path(folder_);
}

TSceneFolder::~TSceneFolder() {
  std::error_code ignored;
  // Leaves the folder before deleting it; errors are ignored so that the destructor does not
  // throw.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace ketrel2
