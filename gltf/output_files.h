// Files that make up one output and appear together: each is written in
// full to a temporary file in its target's folder (unnamed where the file
// system allows it, else hidden, e.g. ".scene.gltf.a1B2c3"), synced, and
// only when every one is written are they put into place in the order they
// were added, so that the last one (the .gltf that points at the others)
// appears after what it names. A failure before that leaves every target as
// it was; the temporary files are removed when the set is destroyed without
// a commit, by a program that asked for it (RemoveTemporaryFileOnSignals)
// when a signal ends it, and unnamed ones go with any end of the program,
// SIGKILL included.
//
// A file may also be written piece by piece at chosen offsets, from several
// threads at once (Open, Write, Finish): each piece is handed to the disk as
// soon as it is written, so that the sync at the end waits for little more
// than the last pieces.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ketrel2/io/signal_cleanup.h"  // TSignalSafeTemporary, TTemporaryKind

namespace ketrel2 {

namespace gltf {

class TOutputFiles {
 public:
  // One file of the set, open while it is written.
  class TFile {
   public:
    // Writes `bytes` at `offset`; safe to call from several threads for
    // pieces that do not overlap. A failure is kept and raised by Finish.
    void Write(size_t offset, std::string_view bytes);

   private:
    friend class TOutputFiles;
    std::string FileName;
    int Descriptor = -1;
    std::atomic<int> Error{0};
  };

  explicit TOutputFiles(TTemporaryKind kind = TTemporaryKind::Unnamed) : kind_(kind) {}
  ~TOutputFiles();
  TOutputFiles(const TOutputFiles&) = delete;
  TOutputFiles& operator=(const TOutputFiles&) = delete;

  // Writes the pieces, one after the other, to a temporary file for
  // `fileName` ("\" taken as "/"). Raises "Cannot create file %s: REASON"
  // with `fileName`.
  void Add(const std::string& fileName, const std::vector<std::string_view>& pieces);
  // A temporary file for `fileName`, to be written with TFile::Write and
  // closed with Finish. Raises as Add does.
  TFile& Open(const std::string& fileName);
  // Syncs and closes the file; raises the first failure of its writes.
  void Finish(TFile& file);
  // Renames every file into place, in the order added. Raises as Add does.
  void Commit();

 private:
  struct TPending {
    std::string FileName;
    std::string Path;
    std::unique_ptr<TSignalSafeTemporary> Temporary;
    std::unique_ptr<TFile> File;
  };
  TTemporaryKind kind_;
  std::vector<TPending> pending_;
};

}  // namespace gltf

}  // namespace ketrel2
