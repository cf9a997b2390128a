// The file watch: inotify where there is one, else the file's time and size.
#include "apps/viewer/file_watch.h"

#include <cerrno>
#include <cstring>     // std::strerror, std::memcpy
#include <filesystem>  // the fallback's look at the file

#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>  // read, close
#define KETREL_HAS_INOTIFY 1
#endif

namespace ketrel2 {

namespace {

void SplitPath(const std::string& fileName, std::string& folder, std::string& name) {
  const size_t slash = fileName.find_last_of('/');
  folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : fileName.substr(0, slash));
  name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

}  // namespace

TFileWatch::~TFileWatch() { Stop(); }

void TFileWatch::Stop() {
#if KETREL_HAS_INOTIFY
  if (descriptor_ >= 0) close(descriptor_);
#endif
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
  watch_ = inotify_add_watch(descriptor_, folder_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB);
  if (watch_ < 0) {
    error = "cannot watch " + folder_ + ": " + std::strerror(errno);
    Stop();
    return false;
  }
  return true;
#else
  (void)error;
  Changed();  // the first look
  return true;
#endif
}

bool TFileWatch::Changed() {
#if KETREL_HAS_INOTIFY
  if (descriptor_ < 0) return false;
  bool changed = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(descriptor_, buffer, sizeof buffer);
    if (got <= 0) break;  // EAGAIN: nothing more waiting
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      if (event.len > 0 && name_ == name) changed = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
  return changed;
#else
  std::error_code failed;
  const std::filesystem::path path = std::filesystem::path(folder_) / name_;
  const auto size = std::filesystem::file_size(path, failed);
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
