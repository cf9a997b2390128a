// Temporary files that must not outlive the program that writes them.
//
// Where the file system allows it (Linux, O_TMPFILE), a temporary file has
// no name while it is written: a program that is killed (SIGKILL, a power
// cut) leaves nothing behind. Only once the file is complete is it linked
// under a hidden name beside its target and renamed over the target, with
// the handled signals blocked. Elsewhere the file is a hidden one beside its
// target from the start (".NAME.XXXXXX"), registered for removal: a program
// that has called RemoveTemporaryFileOnSignals has handlers for SIGINT,
// SIGTERM and SIGHUP that unlink every registered file (unlink of paths
// prepared beforehand: async-signal-safe) and then end the program by the
// same signal, as if there were no handler. In a program without the
// handlers the registration costs nothing and does nothing.
#pragma once

#include <string>

namespace ketrel2 {

// Installs the handlers (once; later calls change nothing). Signals that the
// program ignores stay ignored.
void RemoveTemporaryFileOnSignals();

// How a temporary file is made.
enum class TTemporaryKind : int {
  Unnamed,  // O_TMPFILE where the folder's file system has it, else Hidden
  Hidden,   // a hidden file beside the target from the start
};

// One temporary file for one target, owning its descriptor (several may
// live at once, as for a .gltf and the files beside it). Every step that
// gives the file a name or takes it away runs with the handled signals
// blocked, so that a signal finds either no named file or a registered one.
class TSignalSafeTemporary {
 public:
  TSignalSafeTemporary() = default;
  ~TSignalSafeTemporary();
  TSignalSafeTemporary(const TSignalSafeTemporary&) = delete;
  TSignalSafeTemporary& operator=(const TSignalSafeTemporary&) = delete;

  // Creates the file in the folder of `target` ("/" form), with the
  // permissions a newly created file would get. Returns the open descriptor
  // (owned by this object), or -1 with errno set and nothing left.
  int Create(const std::string& target, TTemporaryKind kind = TTemporaryKind::Unnamed);
  int Descriptor() const { return fd_; }
  // True while the file has no name in any folder.
  bool Unnamed() const { return fd_ >= 0 && !registered_; }
  // The hidden name, once the file has one ("" while it is unnamed).
  const char* Path() const { return path_.c_str(); }
  // Closes the descriptor; an unnamed file is first linked under its hidden
  // name, so that it lives on until RenameTo. Returns 0 or an errno.
  int Close();
  // Puts the file in place as `target`: an unnamed one is linked under a
  // hidden name and that is renamed; on success it is no longer temporary
  // and its descriptor is closed. Returns 0, or the errno of the failed step
  // (the file stays temporary).
  int RenameTo(const std::string& target);
  // Removes the file now (if it still is temporary) and closes it.
  void Remove();

 private:
  int LinkHidden();
  void Unregister();

  std::string target_;
  std::string path_;
  int fd_ = -1;
  bool registered_ = false;
};

}  // namespace ketrel2
