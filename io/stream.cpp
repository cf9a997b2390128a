#include "ketrel2/io/stream.h"

#include <dirent.h>    // opendir, readdir
#include <fcntl.h>     // open
#include <sys/stat.h>  // fstat, fchmod, umask
#include <unistd.h>    // pread, pwrite, write, fsync, close
#ifdef _WIN32
#include "ketrel2/io/posix_files_windows.h"  // pread, pwrite, fsync, flock, ... over Win32 handles
#else
#include <sys/file.h>  // flock
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ketrel2/io/ascii.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/signal_cleanup.h"

namespace ketrel2 {

bool TStream::ReadAt(int64_t, void*, size_t, size_t& got) const {
  got = 0;
  return false;
}

std::string TStream::ReadRest() {
  int64_t remaining = Size() - Position();
  std::string out;
  if (remaining <= 0) return out;
  out.resize(static_cast<size_t>(remaining));
  size_t got = Read(out.data(), out.size());
  out.resize(got);
  return out;
}

void RequireBytes(const TStream& stream, const std::string& name) {
  if (stream.Size() <= stream.Position()) throw TException(FormatMessage("%s is empty", name));
}

std::string ToPlatformPath(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string FileExtension(std::string_view fileName) {
  return AsciiLowerCase(fileName.size() > 4 ? fileName.substr(fileName.size() - 4) : fileName);
}

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string FindFileIgnoringCase(std::string_view name) {
  std::string path = ToPlatformPath(name);
  if (path.empty()) return {};
#ifdef _WIN32
  // The file system is case-blind: every spelling of a name finds the file.
  // The spelling on disk is taken, so that names differing only in case
  // give one path, as they do where the walk below is needed.
  constexpr bool kCaseBlind = true;
#else
  constexpr bool kCaseBlind = false;
#endif
  if (!kCaseBlind && Exists(path)) return path;
  // Walk the components, taking each one as written when it exists and
  // otherwise a directory entry that equals it when ASCII case is folded.
  std::string resolved;
  size_t start = 0;
  if (path[0] == '/') {
    resolved = "/";
    start = 1;
  }
#ifdef _WIN32
  // A drive ("C:/", or "C:" for its current folder) or a share
  // ("//server/share/") is in no folder's list: taken as written.
  if (path.size() >= 2 && path[1] == ':') {
    start = path.size() > 2 && path[2] == '/' ? 3 : 2;
    resolved = path.substr(0, start);
  } else if (path.compare(0, 2, "//") == 0) {
    const size_t server = path.find('/', 2);
    const size_t share = server == std::string::npos ? std::string::npos : path.find('/', server + 1);
    start = share == std::string::npos ? path.size() : share + 1;
    resolved = path.substr(0, start);
  }
#endif
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(start, slash - start);
    start = slash + 1;
    if (component.empty()) {
      if (slash == path.size()) break;
      continue;
    }
    std::string candidate = resolved + component;
    const bool exists = Exists(candidate);
    if (!exists || (kCaseBlind && component != "." && component != "..")) {
      // Of several entries that differ only in case, the first in byte
      // order is taken, so the choice does not depend on the directory's
      // own order.
      DIR* dir = ::opendir(resolved.empty() ? "." : resolved.c_str());
      if (!dir && !exists) return {};
      std::string best;
      while (dirent* entry = dir ? ::readdir(dir) : nullptr) {
        if (AsciiSameText(entry->d_name, component) && (best.empty() || best > entry->d_name)) best = entry->d_name;
      }
      if (dir) ::closedir(dir);
      // A drive ("C:") or a share is in no folder's list: taken as written.
      if (best.empty() && !exists) return {};
      if (!best.empty()) candidate = resolved + best;
    }
    resolved = candidate;
    if (slash < path.size()) resolved += '/';
  }
  return Exists(resolved) ? resolved : std::string();
}

namespace {

// The count of one read(2) or write(2): the C runtime of Windows takes an
// unsigned int there, so one call moves at most 1 GiB (the loops go on).
#ifdef _WIN32
using TIoCount = unsigned;
#else
using TIoCount = size_t;
#endif
TIoCount IoCount(size_t count) { return static_cast<TIoCount>(std::min<size_t>(count, size_t{1} << 30)); }

// What a pipe, FIFO or device may deliver: its bytes are held in memory,
// and an endless source (a device that never ends) must not take it all.
constexpr int64_t kMaxUnseekableBytes = int64_t{1} << 30;

}  // namespace

TFileStream::TFileStream(const std::string& fileName) { Open(fileName, nullptr); }

TFileStream::TFileStream(const std::string& fileName, const THeadCheck& check) { Open(fileName, &check); }

void TFileStream::Open(const std::string& fileName, const THeadCheck* check) {
  std::string path = FindFileIgnoringCase(fileName);
  // Without a writer, a FIFO would block the open until one comes; opened
  // without blocking it is open at once, and blocking is switched on again
  // for the reads.
  if (!path.empty()) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info;
  int flags = fd_ >= 0 ? ::fcntl(fd_, F_GETFL) : -1;
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode) || flags < 0 ||
      ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw TException(FormatMessage("Cannot open file %s", fileName));
  }
  if (S_ISREG(info.st_mode)) {
    size_ = static_cast<int64_t>(info.st_size);
    if (check) {
      std::string head(static_cast<size_t>(std::min<int64_t>(size_, static_cast<int64_t>(kHeadBytes))), '\0');
      head.resize(Read(head.data(), head.size()));
      position_ = 0;
      RunHeadCheck(*check, head);
    }
    return;
  }
  // A pipe, FIFO or device has no size of its own and cannot be read at a
  // position: it is read to its end now, and the stream serves the bytes.
  ReadToEnd(fileName, check);
  ::close(fd_);
  fd_ = -1;
}

void TFileStream::ReadToEnd(const std::string& fileName, const THeadCheck* check) {
  unseekable_ = true;
  std::string& bytes = bytes_;
  size_t used = 0;
  // One byte beyond the limit tells that the source has more than it.
  const size_t most = static_cast<size_t>(kMaxUnseekableBytes) + 1;
  bool checked = check == nullptr;
  while (true) {
    if (!checked && used >= kHeadBytes) {
      RunHeadCheck(*check, std::string_view(bytes.data(), kHeadBytes));
      checked = true;
    }
    if (bytes.size() - used < 65536 && bytes.size() < most)
      bytes.resize(std::min(most, std::max<size_t>(2 * bytes.size(), used + 65536)));
    ssize_t got = ::read(fd_, bytes.data() + used, IoCount(bytes.size() - used));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      ::close(fd_);
      fd_ = -1;
      throw TException(FormatMessage("Cannot read file %s", fileName) + ": " + std::strerror(error));
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
    if (static_cast<int64_t>(used) > kMaxUnseekableBytes) {
      ::close(fd_);
      fd_ = -1;
      throw TException(FormatMessage("Cannot read file %s", fileName) + ": it is not a regular file and gives more than " +
                       std::to_string(kMaxUnseekableBytes) + " bytes, the limit for pipes and devices");
    }
  }
  bytes.resize(used);
  bytes.shrink_to_fit();
  // An empty pipe is most likely a FIFO that no writer has opened (or one
  // that closed at once); loading it as an empty model would report a
  // success that read nothing.
  if (used == 0) {
    ::close(fd_);
    fd_ = -1;
    throw TException(FormatMessage("Cannot read file %s", fileName) +
                     ": it is not a regular file and gave no data (a pipe or FIFO without a writer?)");
  }
  if (!checked) RunHeadCheck(*check, std::string_view(bytes.data(), std::min(used, kHeadBytes)));
  size_ = static_cast<int64_t>(used);
}

void TFileStream::RunHeadCheck(const THeadCheck& check, std::string_view head) {
  try {
    check(head);
  } catch (...) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw;
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  size_t done = 0;
  ReadAt(position_, buffer, count, done);
  position_ += static_cast<int64_t>(done);
  return done;
}

bool TFileStream::ReadAt(int64_t position, void* buffer, size_t count, size_t& got) const {
  got = 0;
  if (position < 0 || position >= size_) return true;
  if (unseekable_) {
    got = std::min(count, static_cast<size_t>(size_ - position));
    std::memcpy(buffer, bytes_.data() + position, got);
    return true;
  }
  char* out = static_cast<char*>(buffer);
  while (got < count && position < size_) {
    ssize_t n = ::pread(fd_, out + got, count - got, position);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    position += n;
  }
  return true;
}

TWriteFileStream::TWriteFileStream(const std::string& fileName) {
  std::string path = ToPlatformPath(fileName);
  // Opened without truncating: the lock decides first whether this process
  // may have the file at all.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  struct stat info;
  bool ok = fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd_, LOCK_EX | LOCK_NB) == 0 &&
            ::ftruncate(fd_, 0) == 0;
  if (!ok) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw TException(FormatMessage("Cannot create file %s", fileName));
  }
}

TWriteFileStream::~TWriteFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TWriteFileStream::Size() const {
  struct stat info;
  if (::fstat(fd_, &info) != 0) return 0;
  return static_cast<int64_t>(info.st_size);
}

size_t TWriteFileStream::Read(void* buffer, size_t count) {
  size_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t got = ::pread(fd_, out + done, count - done, position_);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
    position_ += got;
  }
  return done;
}

size_t TWriteFileStream::Write(const void* buffer, size_t count) {
  size_t done = 0;
  const char* in = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t put = ::pwrite(fd_, in + done, count - done, position_);
    if (put <= 0) break;
    done += static_cast<size_t>(put);
    position_ += put;
  }
  return done;
}

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, IoCount(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string CannotCreateFileMessage(const std::string& fileName, int error) {
  return FormatMessage("Cannot create file %s", fileName) + ": " + std::strerror(error);
}

int CreateTemporaryBeside(const std::string& path, TSignalSafeTemporary& temporary) {
  return temporary.Create(path, TTemporaryKind::Unnamed);
}

int CreateTemporaryBeside(const std::string& path, TSignalSafeTemporary& temporary, TTemporaryKind kind) {
  return temporary.Create(path, kind);
}

void WriteFileSafely(const std::string& fileName, std::string_view bytes) {
  WriteFileSafely(fileName, bytes, TTemporaryKind::Unnamed);
}

void WriteFileSafely(const std::string& fileName, std::string_view bytes, TTemporaryKind kind) {
  const std::string path = ToPlatformPath(fileName);
  TSignalSafeTemporary temp;
  const int fd = CreateTemporaryBeside(path, temp, kind);
  if (fd < 0) throw TException(CannotCreateFileMessage(fileName, errno));
  int error = 0;
  if (!WriteAll(fd, bytes)) error = errno;
  if (!error && ::fsync(fd) != 0) error = errno;
  if (!error) error = temp.RenameTo(path);
  if (error) {
    temp.Remove();
    throw TException(CannotCreateFileMessage(fileName, error));
  }
}

bool TMemoryStream::ReadAt(int64_t position, void* buffer, size_t count, size_t& got) const {
  got = 0;
  if (position < 0 || position >= Size()) return true;
  got = std::min(count, static_cast<size_t>(Size() - position));
  std::memcpy(buffer, bytes_.data() + position, got);
  return true;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  if (position_ >= Size()) return 0;
  size_t available = static_cast<size_t>(Size() - position_);
  size_t n = std::min(count, available);
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

}  // namespace ketrel2
