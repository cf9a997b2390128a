// Removal of the registered temporary files when SIGINT, SIGTERM or SIGHUP
// ends the program.
#include "ketrel2/io/signal_cleanup.h"

#include <signal.h>
#include <stdlib.h>  // mkstemp
#include <unistd.h>  // unlink

#include <cerrno>
#include <algorithm>
#include <cstdio>  // rename
#include <vector>

namespace ketrel2 {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The registered paths, read by the handler. Each points into its
// registering object's string, which does not change while it is
// registered. The list only changes with the handled signals blocked, so
// the handler never sees it half changed; it is never freed, so that it
// outlives every object that registers.
std::vector<const char*>& Registered() {
  static std::vector<const char*>* paths = new std::vector<const char*>();
  return *paths;
}

extern "C" void RemoveAndDie(int signal) {
  for (const char* path : Registered()) ::unlink(path);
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

}  // namespace

void RemoveTemporaryFileOnSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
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

int TSignalSafeTemporary::Create(const std::string& pattern) {
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  TSignalsBlocked blocked;
  int fd = ::mkstemp(name.data());
  if (fd < 0) return -1;
  path_.assign(name.data());
  Registered().push_back(path_.c_str());
  registered_ = true;
  return fd;
}

int TSignalSafeTemporary::RenameTo(const std::string& target) {
  if (!registered_) return ENOENT;
  TSignalsBlocked blocked;
  if (std::rename(path_.c_str(), target.c_str()) != 0) return errno;
  Unregister();
  return 0;
}

void TSignalSafeTemporary::Remove() {
  if (!registered_) return;
  TSignalsBlocked blocked;
  ::unlink(path_.c_str());
  Unregister();
}

// Called with the signals blocked.
void TSignalSafeTemporary::Unregister() {
  std::vector<const char*>& paths = Registered();
  paths.erase(std::remove(paths.begin(), paths.end(), path_.c_str()), paths.end());
  registered_ = false;
}

}  // namespace ketrel2
