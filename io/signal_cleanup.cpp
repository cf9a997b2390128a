// Temporary files without a name while they are written (O_TMPFILE), else
// hidden ones removed when SIGINT, SIGTERM or SIGHUP ends the program.
#include "ketrel2/io/signal_cleanup.h"

#ifndef _WIN32  // Windows: signal_cleanup_windows.cpp

#include <fcntl.h>       // open, O_TMPFILE, linkat
#include <signal.h>
#include <stdlib.h>      // mkstemp
#include <sys/random.h>  // getrandom
#include <sys/stat.h>    // fchmod, umask
#include <unistd.h>      // unlink, close

#include <algorithm>
#include <cerrno>
#include <cstdio>  // rename
#include <mutex>
#include <vector>

namespace ketrel2 {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The registered paths, read by the handler. Each points into its
// registering object's string, which does not change while it is
// registered. The list only changes with the handled signals blocked, so
// the handler never sees it half changed; it is never freed, so that it
// outlives every object that registers. It is made before the handlers are
// installed, so the handler itself never allocates nor runs a static's
// initialisation (neither is safe in a signal handler: the signal may have
// come in the middle of an allocation).
std::vector<const char*>* gRegistered = nullptr;

std::vector<const char*>& Registered() {
  if (gRegistered == nullptr) gRegistered = new std::vector<const char*>();
  return *gRegistered;
}

// Held by every change of the list, so that threads writing files at once
// do not change it together. The handler takes no lock: a program that
// writes from several threads keeps the handled signals blocked in all of
// them (the signals then never reach the handler while the list changes).
std::mutex& RegistryLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

// The process's umask, read once: reading it means setting it for a
// moment, which threads creating files at the same time would see.
// RemoveTemporaryFileOnSignals reads it, before a program starts threads.
mode_t CurrentUmask() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return mask;
}

void Register(const char* path) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  Registered().push_back(path);
}

extern "C" void RemoveAndDie(int signal) {
  if (gRegistered != nullptr)
    for (const char* path : *gRegistered) ::unlink(path);
  // The handler was installed with SA_RESETHAND: the signal's action is the
  // default again, and the raised signal, held until the handler returns,
  // ends the program as the original one would have.
  ::raise(signal);
}

// Blocks the handled signals for the life of the object.
class TSignalsBlocked {
 public:
  TSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~TSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  TSignalsBlocked(const TSignalsBlocked&) = delete;
  TSignalsBlocked& operator=(const TSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

std::string FolderOf(const std::string& target) {
  const size_t slash = target.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : target.substr(0, slash);
}

// "dir/.name." in front of the random part of a hidden name.
std::string HiddenPrefix(const std::string& target) {
  const size_t slash = target.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, base) + "." + target.substr(base) + ".";
}

// Six letters or digits, as mkstemp chooses them.
std::string RandomSuffix() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter * 40503u;
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string suffix;
  for (unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
  return suffix;
}

// An unnamed file is given a name through its /proc/self/fd link (linkat
// with AT_EMPTY_PATH would need a capability); without /proc there is no
// way to name it, so such a system gets hidden files.
bool CanLinkUnnamed() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

}  // namespace

void RemoveTemporaryFileOnSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  Registered();
  CurrentUmask();
  for (int s : kSignals) {
    struct sigaction current {};
    if (::sigaction(s, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveAndDie;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);  // one cleanup at a time
    action.sa_flags = SA_RESETHAND;
    ::sigaction(s, &action, nullptr);
  }
}

TSignalSafeTemporary::~TSignalSafeTemporary() { Remove(); }

int TSignalSafeTemporary::Create(const std::string& target, TTemporaryKind kind) {
  Remove();
  target_ = target;
  if (kind == TTemporaryKind::Unnamed && CanLinkUnnamed()) {
    // The mode is filtered by the umask, as for any new file.
    const int fd = ::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      return fd;
    }
    // Any failure (no O_TMPFILE in this kernel or file system, a folder
    // that is missing or not writable) gets the hidden file's way, whose
    // errno is the one reported.
  }
  std::string name = HiddenPrefix(target) + "XXXXXX";
  TSignalsBlocked blocked;
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return -1;
  path_ = name;
  fd_ = fd;
  Register(path_.c_str());
  registered_ = true;
  // mkstemp makes the file its owner's only; give it a new file's mode.
  if (::fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
    const int error = errno;
    Remove();
    errno = error;
    return -1;
  }
  return fd;
}

// Called with the signals blocked, for an unnamed file.
int TSignalSafeTemporary::LinkHidden() {
  const std::string link = "/proc/self/fd/" + std::to_string(fd_);
  const std::string prefix = HiddenPrefix(target_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + RandomSuffix();
    if (::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      path_ = std::move(name);
      Register(path_.c_str());
      registered_ = true;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int TSignalSafeTemporary::Close() {
  if (fd_ < 0) return 0;
  int error = 0;
  if (!registered_) {
    TSignalsBlocked blocked;
    error = LinkHidden();
  }
  if (::close(fd_) != 0 && !error) error = errno;
  fd_ = -1;
  return error;
}

int TSignalSafeTemporary::RenameTo(const std::string& target) {
  if (fd_ < 0 && !registered_) return ENOENT;
  {
    TSignalsBlocked blocked;
    if (!registered_) {
      if (int error = LinkHidden()) return error;
    }
    if (std::rename(path_.c_str(), target.c_str()) != 0) return errno;
    Unregister();
  }
  // The caller synced the file before this: its data is on the disk, and a
  // failure to close can lose nothing of it.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return 0;
}

void TSignalSafeTemporary::Remove() {
  if (registered_) {
    TSignalsBlocked blocked;
    ::unlink(path_.c_str());
    Unregister();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Called with the signals blocked.
void TSignalSafeTemporary::Unregister() {
  {
    std::lock_guard<std::mutex> hold(RegistryLock());
    std::vector<const char*>& paths = Registered();
    paths.erase(std::remove(paths.begin(), paths.end(), path_.c_str()), paths.end());
  }
  registered_ = false;
  path_.clear();
}

}  // namespace ketrel2

#endif  // !_WIN32
