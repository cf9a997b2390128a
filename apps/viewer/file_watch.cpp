// The file watch: inotify where there is one, ReadDirectoryChangesW on
// Windows, else the file's time and size.
#include "apps/viewer/file_watch.h"

#include <cerrno>
#include <cstring>     // std::strerror, std::memcpy
#include <filesystem>  // the fallback's look at the file

#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>  // read, close
// Left undefined elsewhere, where #if takes the name as 0, so one test picks the branch in each
// method.
#define KETREL_HAS_INOTIFY 1
#elif defined(_WIN32)
#include "ketrel2/io/windows_api.h"  // ReadDirectoryChangesW
#include <cwctype>
#endif

namespace ketrel2 {

namespace {

void SplitPath(const std::string& fileName, std::string& folder, std::string& name) {
#ifdef _WIN32
  const size_t slash = fileName.find_last_of("/\\");  // either separator
#else
  const size_t slash = fileName.find_last_of('/');
#endif
  // "a/b.obj" gives "a" and "b.obj"; a bare "b.obj" gives "."; "/b.obj" keeps "/", since an empty
  // folder name could not be opened.
  folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : fileName.substr(0, slash));
  name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

}  // namespace

#ifdef _WIN32
// One read of the folder's changes is always pending; Changed() looks
// whether it has completed, without waiting, and starts the next.
struct TFileWatch::TFolderChanges {
  HANDLE Folder = INVALID_HANDLE_VALUE;
  // The system writes to this and to Buffer while a read is pending, so the object must neither
  // move nor be freed before that read ends.
  OVERLAPPED Pending{};
  alignas(DWORD) unsigned char Buffer[16384];
  std::wstring Name;  // the watched file's name

  bool Start() {
    ::ResetEvent(Pending.hEvent);
    return ::ReadDirectoryChangesW(Folder, Buffer, sizeof Buffer, FALSE,
                                   FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                       FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_ATTRIBUTES,
                                   nullptr, &Pending, nullptr) != FALSE;
  }

  // Cancelling only asks: the wait that follows keeps the memory alive until the read has really
  // ended. With nothing pending CancelIoEx fails and the wait is skipped.
  ~TFolderChanges() {
    if (Folder != INVALID_HANDLE_VALUE) {
      DWORD ignored = 0;
      if (::CancelIoEx(Folder, &Pending)) ::GetOverlappedResult(Folder, &Pending, &ignored, TRUE);
      ::CloseHandle(Folder);
    }
    if (Pending.hEvent) ::CloseHandle(Pending.hEvent);
  }
};

namespace {

// `a` comes from a change record, which has no terminating zero, so its length in characters is
// passed along.
bool SameFileName(const wchar_t* a, size_t length, const std::wstring& b) {
  if (length != b.size()) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;  // the file system is case-blind
  return true;
}

}  // namespace
#else
// Empty, but it completes the type for the delete in Stop(); the pointer stays null here.
struct TFileWatch::TFolderChanges {};
#endif

TFileWatch::~TFileWatch() { Stop(); }

// Can be called repeatedly, as every handle goes back to its "none" value. Closing the inotify
// descriptor drops its watch too.
void TFileWatch::Stop() {
#if KETREL_HAS_INOTIFY
  if (descriptor_ >= 0) close(descriptor_);
#endif
  delete folderChanges_;
  folderChanges_ = nullptr;
  descriptor_ = watch_ = -1;
  lastSize_ = -1;
}

bool TFileWatch::Watch(const std::string& fileName, std::string& error) {
  Stop();
  SplitPath(fileName, folder_, name_);
#if KETREL_HAS_INOTIFY
  descriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor_ < 0) {
    error = std::string("cannot watch files: ") + std::strerror(errno);
    return false;
  }
  // Plain writes are not asked for, so a file still being written is reported only once its writer
  // closes it.
  watch_ = inotify_add_watch(descriptor_, folder_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB);
  if (watch_ < 0) {
    error = "cannot watch " + folder_ + ": " + std::strerror(errno);
    Stop();
    return false;
  }
  return true;
#elif defined(_WIN32)
  auto changes = new TFolderChanges;
  // Stored before any step can fail, so that Stop() frees it on the error path.
  folderChanges_ = changes;
  const int length = ::MultiByteToWideChar(CP_ACP, 0, name_.c_str(), -1, nullptr, 0);
  // The length counts the terminating zero, which the second resize drops; a failed conversion
  // leaves an empty name.
  changes->Name.resize(length > 0 ? static_cast<size_t>(length) : 1);
  ::MultiByteToWideChar(CP_ACP, 0, name_.c_str(), -1, changes->Name.data(), length);
  changes->Name.resize(changes->Name.size() - 1);
  changes->Pending.hEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Backup semantics are what let CreateFile open a folder; the overlapped flag keeps the reads
  // from blocking.
  changes->Folder = ::CreateFileA(folder_.c_str(), FILE_LIST_DIRECTORY,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (!changes->Pending.hEvent || changes->Folder == INVALID_HANDLE_VALUE || !changes->Start()) {
    error = "cannot watch " + folder_ + " (error " + std::to_string(::GetLastError()) + ")";
    Stop();
    return false;
  }
  return true;
#else
  (void)error;
  // Records the present size and time, so a change made before the caller's first poll is still
  // noticed.
  Changed();  // the first look
  return true;
#endif
}

bool TFileWatch::Changed() {
#if KETREL_HAS_INOTIFY
  if (descriptor_ < 0) return false;
  bool changed = false;
  alignas(inotify_event) char buffer[4096];
  // Reads until the queue is empty, so several events for one save give a single true.
  for (;;) {
    const ssize_t got = read(descriptor_, buffer, sizeof buffer);
    if (got <= 0) break;  // EAGAIN: nothing more waiting
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      // Events on the folder itself carry no name. Names are zero-padded, hence the comparison as
      // a C string.
      if (event.len > 0 && name_ == name) changed = true;
      // `len` includes the padding: a 16-byte header with a 16-byte name puts the next event 32
      // bytes on.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
  return changed;
#elif defined(_WIN32)
  TFolderChanges* changes = folderChanges_;
  if (!changes) return false;
  DWORD got = 0;
  if (!::GetOverlappedResult(changes->Folder, &changes->Pending, &got, FALSE)) {
    if (::GetLastError() == ERROR_IO_INCOMPLETE) return false;  // nothing yet
    changes->Start();
    return false;
  }
  // No bytes: more changes came than the buffer held; the file may be
  // among them.
  bool changed = got == 0;
  for (DWORD at = 0; got > 0 && at + sizeof(FILE_NOTIFY_INFORMATION) <= got;) {
    const auto* entry = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(changes->Buffer + at);
    // A removal or a rename away leaves nothing under the name to load; a rename onto it does
    // count.
    if (entry->Action != FILE_ACTION_REMOVED && entry->Action != FILE_ACTION_RENAMED_OLD_NAME &&
        SameFileName(entry->FileName, entry->FileNameLength / sizeof(wchar_t), changes->Name))
      changed = true;
    if (entry->NextEntryOffset == 0) break;
    at += entry->NextEntryOffset;
  }
  // Only after the records are read, because the new read reuses Buffer.
  changes->Start();
  return changed;
#else
  std::error_code failed;
  const std::filesystem::path path = std::filesystem::path(folder_) / name_;
  const auto size = std::filesystem::file_size(path, failed);
  // -2 is a missing file, distinct from -1, no look yet. A 500-byte file that is deleted and
  // restored goes 500, -2, 500, and polls in between report both steps.
  const std::int64_t nowSize = failed ? -2 : static_cast<std::int64_t>(size);
  const auto time = std::filesystem::last_write_time(path, failed);
  const std::int64_t nowTime = failed ? 0 : static_cast<std::int64_t>(time.time_since_epoch().count());
  const bool changed = lastSize_ != -1 && (nowSize != lastSize_ || nowTime != lastTime_);
  lastSize_ = nowSize;
  lastTime_ = nowTime;
  return changed;
#endif
}

}  // namespace ketrel2
