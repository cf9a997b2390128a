// POSIX file calls over Win32 handles, for Windows builds.
#ifdef _WIN32

#include "ketrel2/io/posix_files_windows.h"

#include "ketrel2/io/windows_api.h"  // ReadFile, WriteFile, LockFileEx, FlushFileBuffers
#include <io.h>       // _get_osfhandle

#include <cerrno>

namespace {

// Gives Windows builds the POSIX calls for positioned reads and writes, flushing, locking and file
// status. The calls on a descriptor first turn it into its Win32 handle and fail with EBADF if
// there is none. Failures follow the POSIX convention of -1 with errno set, mostly by translating
// the last Win32 error, which must be read before another system call replaces it.
int ErrnoFromLastError() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_HANDLE: return EBADF;
    default: return EIO;
  }
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

OVERLAPPED At(int64_t offset) {
  OVERLAPPED at{};
  // The 64-bit offset travels as two halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return at;
}

// One call moves at most 1 GiB; the callers loop.
DWORD Chunk(size_t count) { return count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count); }

}  // namespace

ssize_t pread(int fd, void* buffer, size_t count, int64_t offset) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at = At(offset);
  DWORD got = 0;
  if (!::ReadFile(handle, buffer, Chunk(count), &got, &at)) {
    // With an offset given, reading at or past the end is reported as an error; POSIX callers
    // expect a count of 0 there.
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = ErrnoFromLastError();
    return -1;
  }
  return static_cast<ssize_t>(got);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, int64_t offset) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at = At(offset);
  DWORD put = 0;
  if (!::WriteFile(handle, buffer, Chunk(count), &put, &at)) {
    errno = ErrnoFromLastError();
    return -1;
  }
  // May be less than count, since Chunk caps one call, so callers must advance by the result and
  // call again.
  return static_cast<ssize_t>(put);
}

int fsync(int fd) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  if (!::FlushFileBuffers(handle)) {
    errno = ErrnoFromLastError();
    return -1;
  }
  return 0;
}

int flock(int fd, int operation) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED whole{};
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK;
  // Without this flag LockFileEx waits until the lock is granted.
  if (operation & LOCK_NB) flags |= LOCKFILE_FAIL_IMMEDIATELY;
  // Starting at offset 0 with both length halves at their maximum, the range covers the file
  // however far it grows.
  if (!::LockFileEx(handle, flags, 0, MAXDWORD, MAXDWORD, &whole)) {
    errno = EWOULDBLOCK;
    return -1;
  }
  return 0;
}

int fcntl(int fd, int command, int argument) {
  (void)command;
  (void)argument;
  // Only the descriptor is checked; the command and its argument have no effect here.
  if (HandleOf(fd) == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  return 0;
}

int lstat(const char* path, struct stat* info) {
  // Looks at the path itself without following a link, whereas stat below follows it.
  const DWORD attributes = ::GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    errno = ErrnoFromLastError();
    return -1;
  }
  if (::stat(path, info) != 0) return -1;
  // A mode of 0 matches no file type, so links and other reparse points pass neither as a regular
  // file nor as a directory.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) info->st_mode = 0;
  return 0;
}

int fchmod(int fd, unsigned mode) {
  (void)mode;
  // The mode is ignored: a valid descriptor reports success with the file's permissions unchanged.
  if (HandleOf(fd) == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  return 0;
}

#endif  // _WIN32
