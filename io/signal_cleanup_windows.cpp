// Removal of the registered temporary files when Ctrl+C, Ctrl+Break or the
// closing of the console (or the end of the session) ends the program, for
// Windows: a console control handler does what the signal handlers do on
// other systems. The handler runs on a thread of its own, so the list of
// registered files is guarded by a lock instead of blocked signals.
#ifdef _WIN32

#include "ketrel2/io/signal_cleanup.h"

#include "ketrel2/io/windows_api.h"  // SetConsoleCtrlHandler, CreateFileA, MoveFileExA, DeleteFileA
#include <fcntl.h>    // _O_RDWR, _O_BINARY, _O_NOINHERIT
#include <io.h>       // _open_osfhandle

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <random>
#include <vector>

namespace ketrel2 {

namespace {

// The registered paths and their lock. Never freed, so that they outlive
// every object that registers and a handler that runs while the program
// ends.
std::mutex& RegistryLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}
std::vector<const char*>& Registered() {
  static std::vector<const char*>* paths = new std::vector<const char*>();
  return *paths;
}

BOOL WINAPI RemoveOnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      // The lock is kept: no file is registered or renamed after this, and
      // the next handler (the system's) ends the process.
      RegistryLock().lock();
      for (const char* path : Registered()) ::DeleteFileA(path);
      return FALSE;
    }
    default: return FALSE;
  }
}

int ErrnoFromLastError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
  }
}

}  // namespace

void RemoveTemporaryFileOnSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ::SetConsoleCtrlHandler(RemoveOnConsoleEvent, TRUE);
}

TSignalSafeTemporary::~TSignalSafeTemporary() { Remove(); }

// Windows has no unnamed files: every temporary file is a hidden one beside
// its target (".NAME.XXXXXX"), registered from the start, whichever kind is
// asked for.
int TSignalSafeTemporary::Create(const std::string& target, TTemporaryKind kind) {
  (void)kind;
  Remove();
  target_ = target;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const size_t slash = target.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::string prefix = target.substr(0, base) + "." + target.substr(base) + ".";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<size_t> letter(0, sizeof(kLetters) - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) name += kLetters[letter(random)];
    std::lock_guard<std::mutex> hold(RegistryLock());
    // Shared for deletion, so that the console handler can remove the file
    // while it is still open.
    HANDLE handle = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      errno = ErrnoFromLastError(error);
      return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
      ::CloseHandle(handle);
      ::DeleteFileA(name.c_str());
      errno = EMFILE;
      return -1;
    }
    path_ = name;
    fd_ = fd;
    Registered().push_back(path_.c_str());
    registered_ = true;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int TSignalSafeTemporary::LinkHidden() { return 0; }  // every file has its hidden name from the start

int TSignalSafeTemporary::Close() {
  if (fd_ < 0) return 0;
  const int error = ::_close(fd_) != 0 ? errno : 0;
  fd_ = -1;
  return error;
}

int TSignalSafeTemporary::RenameTo(const std::string& target) {
  if (!registered_) return ENOENT;
  // The caller synced the file before this: its data is on the disk. A file
  // still open cannot be moved over another on Windows.
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  std::lock_guard<std::mutex> hold(RegistryLock());
  // Replaces an existing target in one step, and returns only once the
  // new name is on the disk.
  if (!::MoveFileExA(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return ErrnoFromLastError(::GetLastError());
  Unregister();
  return 0;
}

void TSignalSafeTemporary::Remove() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  if (!registered_) return;
  std::lock_guard<std::mutex> hold(RegistryLock());
  ::DeleteFileA(path_.c_str());
  Unregister();
}

// Called with the registry locked.
void TSignalSafeTemporary::Unregister() {
  std::vector<const char*>& paths = Registered();
  paths.erase(std::remove(paths.begin(), paths.end(), path_.c_str()), paths.end());
  registered_ = false;
  path_.clear();
}

}  // namespace ketrel2

#endif  // _WIN32
