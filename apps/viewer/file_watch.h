// Watching one file for changes on disk, without blocking: Changed() says
// whether the file was written (closed after writing), replaced (a new
// file moved or created under its name) or touched since the last call.
// On Linux through inotify on the file's folder (editors and safe writes
// replace a file rather than write it in place, which a watch on the file
// itself would lose), on Windows through ReadDirectoryChangesW on the
// folder; elsewhere by comparing the file's time and size.
#pragma once

#include <cstdint>
#include <string>

namespace ketrel2 {

class TFileWatch {
 public:
  TFileWatch() = default;
  ~TFileWatch();
  TFileWatch(const TFileWatch&) = delete;
  TFileWatch& operator=(const TFileWatch&) = delete;

  // Starts watching `fileName` (stops watching what was watched before).
  // False with `error` set when the file's folder cannot be watched.
  bool Watch(const std::string& fileName, std::string& error);
  void Stop();
  // True once for every batch of changes since the last call.
  bool Changed();

 private:
  std::string folder_, name_;
  int descriptor_ = -1;  // inotify
  int watch_ = -1;
  struct TFolderChanges;            // Windows: the folder's handle and pending read
  TFolderChanges* folderChanges_ = nullptr;
  // The fallback's last look: time and size of the file.
  std::int64_t lastTime_ = 0;
  std::int64_t lastSize_ = -1;
};

}  // namespace ketrel2
