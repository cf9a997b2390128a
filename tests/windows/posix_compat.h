// What the shared tests take from POSIX, for their Windows build: it is
// included ahead of every test source there (tests/windows/CMakeLists.txt),
// so the tests themselves stay as they are. Scratch folders (mkdtemp),
// folders with a mode (mkdir), environment settings (setenv, unsetenv),
// anonymous pipes (pipe) and the mathematical constants (M_PI).
#pragma once

#ifndef _WIN32
#error "posix_compat.h is for the Windows build of the tests only"
#endif

#define _USE_MATH_DEFINES
#include <cmath>

#include <direct.h>    // _mkdir
#include <fcntl.h>     // _O_BINARY
#include <io.h>        // _pipe, _mktemp_s
#include <process.h>   // _getpid
#include <stdlib.h>    // _putenv_s
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

inline int mkdir(const char* path, unsigned mode) {
  (void)mode;
  return ::_mkdir(path);
}

// Replaces the trailing "XXXXXX" with letters and makes the folder.
inline char* mkdtemp(char* pattern) {
  const size_t length = std::strlen(pattern) + 1;
  if (::_mktemp_s(pattern, length) != 0 || ::_mkdir(pattern) != 0) return nullptr;
  return pattern;
}

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name)) return 0;
  return ::_putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return ::_putenv_s(name, "") == 0 ? 0 : -1; }

inline int pipe(int ends[2]) { return ::_pipe(ends, 65536, _O_BINARY); }

// No FIFOs on Windows: the tests of reading them are left out of the
// Windows runs (tools/test-windows.sh), this only lets their file build.
inline int mkfifo(const char* path, unsigned mode) {
  (void)path;
  (void)mode;
  errno = ENOSYS;
  return -1;
}

#include <malloc.h>  // _msize
inline size_t malloc_usable_size(void* block) { return block ? ::_msize(block) : 0; }
