// Temporary files that must not outlive a program killed by a signal. A
// writer registers its temporary files while they exist; a program that has
// called RemoveTemporaryFileOnSignals has handlers for SIGINT, SIGTERM and
// SIGHUP that unlink every registered file (unlink of paths prepared
// beforehand: async-signal-safe) and then end the program by the same
// signal, as if there were no handler. In a program without the handlers
// the registration costs nothing and does nothing.
#pragma once

#include <string>

namespace ketrel2 {

// Installs the handlers (once; later calls change nothing). Signals that the
// program ignores stay ignored.
void RemoveTemporaryFileOnSignals();

// One temporary file, registered while it lives (several may live at once,
// as for a .gltf and the files beside it). The file is created inside
// Create, with the signals blocked, so that a signal finds either no file
// or a registered one; RenameTo, Remove and the destructor end the
// registration the same way.
class TSignalSafeTemporary {
 public:
  TSignalSafeTemporary() = default;
  ~TSignalSafeTemporary();
  TSignalSafeTemporary(const TSignalSafeTemporary&) = delete;
  TSignalSafeTemporary& operator=(const TSignalSafeTemporary&) = delete;

  // mkstemp on `pattern` (ending in "XXXXXX"): returns the open descriptor,
  // or -1 with errno set. The file is registered for removal on a signal.
  int Create(const std::string& pattern);
  // The file's path (valid after a successful Create).
  const char* Path() const { return path_.c_str(); }
  // Renames the file to `target`; on success it is no longer temporary and
  // stays. Returns 0, or the errno of the failed rename.
  int RenameTo(const std::string& target);
  // Removes the file now (if it still is temporary).
  void Remove();

 private:
  void Unregister();

  std::string path_;
  bool registered_ = false;
};

}  // namespace ketrel2
