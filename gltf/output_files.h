// Files that make up one output and appear together: each is written in
// full to a temporary name in its target's folder (hidden, e.g.
// ".scene.gltf.a1B2c3"), synced, and only when every one is written are they
// renamed into place in the order they were added, so that the last one (the
// .gltf that points at the others) appears after what it names. A failure
// before that leaves every target as it was; the temporary files are
// removed when the set is destroyed without a commit, and by a program that
// asked for it (RemoveTemporaryFileOnSignals) when a signal ends it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TSignalSafeTemporary;

namespace gltf {

class TOutputFiles {
 public:
  TOutputFiles();
  ~TOutputFiles();
  TOutputFiles(const TOutputFiles&) = delete;
  TOutputFiles& operator=(const TOutputFiles&) = delete;

  // Writes the pieces, one after the other, to a temporary file for
  // `fileName` ("\" taken as "/"). Raises "Cannot create file %s: REASON"
  // with `fileName`.
  void Add(const std::string& fileName, const std::vector<std::string_view>& pieces);
  // Renames every file into place, in the order added. Raises as Add does.
  void Commit();

 private:
  struct TPending {
    std::string FileName;
    std::string Path;
    std::unique_ptr<TSignalSafeTemporary> Temporary;
  };
  std::vector<TPending> pending_;
};

}  // namespace gltf
