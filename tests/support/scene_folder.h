// A working folder of its own for tests that run the scene: a fresh
// temporary folder holding "meshes/test.txt" with the given text, made the
// current directory while the object lives.
#pragma once

#include <filesystem>
#include <string>

namespace ketrel2 {

class TSceneFolder {
 public:
  explicit TSceneFolder(const std::string& modelText = "An empty model\n");
  ~TSceneFolder();
  TSceneFolder(const TSceneFolder&) = delete;
  TSceneFolder& operator=(const TSceneFolder&) = delete;

  const std::filesystem::path& Path() const { return folder_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

}  // namespace ketrel2
