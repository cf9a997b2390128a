// The few POSIX file calls the reading layer and the safe writes are built
// on, for Windows: positioned reads and writes, syncing, an exclusive lock
// and the descriptor flags, over the C runtime's descriptors and the Win32
// file handles behind them (posix_files_windows.cpp). Only for Windows
// builds; each call keeps the POSIX contract (-1 with errno set on failure).
#pragma once

#ifndef _WIN32
#error "posix_files_windows.h is for Windows builds only"
#endif

#include <fcntl.h>  // _O_BINARY, _O_NOINHERIT
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Descriptors are never inherited by child processes and always carry
// bytes as they are (no text-mode translation of line ends).
#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#endif
// Opening never blocks on Windows (there are no FIFOs that wait for a
// writer), so the flag means nothing.
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif

// Reads up to `count` bytes at `offset`, leaving the descriptor's own
// position alone; 0 at the end of the file.
ssize_t pread(int fd, void* buffer, size_t count, int64_t offset);
// Writes up to `count` bytes at `offset`; several threads may write
// different ranges of one file at once.
ssize_t pwrite(int fd, const void* buffer, size_t count, int64_t offset);
// Writes the file's data and metadata through to the disk.
int fsync(int fd);

// An exclusive lock on the whole file, taken without waiting (LOCK_NB): the
// only use the system makes of flock(2).
#ifndef LOCK_EX
#define LOCK_EX 2
#define LOCK_NB 4
#endif
int flock(int fd, int operation);

// Descriptor flags: there is nothing to read or switch on Windows; fails
// only for a descriptor that is not open.
#ifndef F_GETFL
#define F_GETFL 3
#define F_SETFL 4
#endif
int fcntl(int fd, int command, int argument = 0);

// stat without following a link: a symbolic link or junction (a reparse
// point) is reported as neither a file nor a folder.
int lstat(const char* path, struct stat* info);

// Windows files carry no POSIX permission bits beyond read-only, which a
// new file never has; fails only for a descriptor that is not open.
int fchmod(int fd, unsigned mode);
