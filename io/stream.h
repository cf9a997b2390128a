// Byte streams for the loaders: a read-only file opened by name, and a
// stream over bytes already in memory (tests, fuzzing). Reads past the end
// deliver what is left, possibly nothing, and raise no error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace ketrel2 {

class TSignalSafeTemporary;
// How a safe write makes its temporary file (signal_cleanup.h).
enum class TTemporaryKind : int;

class TStream {
 public:
  virtual ~TStream() = default;
  // Copies up to `count` bytes from the current position; returns how many.
  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual int64_t Position() const = 0;
  // Positions beyond the size are allowed; reads there deliver nothing.
  virtual void SetPosition(int64_t position) = 0;
  virtual int64_t Size() const = 0;
  // Copies up to `count` bytes from `position` on into `buffer`, leaving the
  // current position alone, and sets `got` to how many; several threads may
  // do so at once. False when the stream cannot read that way (it is then
  // read in turn, through Read).
  virtual bool ReadAt(int64_t position, void* buffer, size_t count, size_t& got) const;

  // Everything from the current position to the end, as one string.
  std::string ReadRest();
};

// A file opened read-only by name. "\" in the name is taken as "/". When no
// file of that exact name exists, the one whose path matches it without
// regard to ASCII letter case (component by component) is opened instead,
// so names written on a case-blind file system still find their files.
// Failure raises "Cannot open file %s" with the name as given.
//
// A regular file is read where it lies, its size taken from the file
// system. What is not a regular file (a pipe such as /dev/stdin, a FIFO, a
// device) is read to its end when it is opened, at most 1 GiB, and served
// from memory; a FIFO without a writer does not block the open. Such a file
// that gives no data, or too much, raises "Cannot read file %s: ..." (an
// empty pipe would otherwise load as an empty model). The buffer never grows
// beyond that limit. On Windows a named pipe (\\.\pipe\model.txt) is read
// the same way.
class TFileStream : public TStream {
 public:
  // What a head check is given: the first kHeadBytes of the file, or all of
  // it when it is shorter.
  static constexpr size_t kHeadBytes = 64 * 1024;
  // Looks at a file's first bytes and raises an error to refuse the file.
  using THeadCheck = std::function<void(std::string_view head)>;

  explicit TFileStream(const std::string& fileName);
  // Opens the file and runs `check` on its first bytes before anything more
  // is read, so that a pipe or device whose content is refused (zeros, noise)
  // is read no further than its head.
  TFileStream(const std::string& fileName, const THeadCheck& check);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  int64_t Position() const override { return position_; }
  void SetPosition(int64_t position) override { position_ = position < 0 ? 0 : position; }
  int64_t Size() const override { return size_; }
  bool ReadAt(int64_t position, void* buffer, size_t count, size_t& got) const override;

 private:
  void Open(const std::string& fileName, const THeadCheck* check);
  void ReadToEnd(const std::string& fileName, const THeadCheck* check);
  // Runs the check; a refusal closes the file before it goes on.
  void RunHeadCheck(const THeadCheck& check, std::string_view head);

  int fd_ = -1;
  int64_t position_ = 0;
  int64_t size_ = 0;
  bool unseekable_ = false;  // a pipe, FIFO or device, read whole into bytes_
  std::string bytes_;
};

// A file created anew for reading and writing: an earlier file of that name
// is emptied. While the stream is open no other process may hold the file
// the same way (an exclusive lock taken before the file is emptied, so a
// file that another run holds keeps its contents). Writes go to the current
// position. Failure raises "Cannot create file %s" with the name as given.
class TWriteFileStream : public TStream {
 public:
  explicit TWriteFileStream(const std::string& fileName);
  ~TWriteFileStream() override;
  TWriteFileStream(const TWriteFileStream&) = delete;
  TWriteFileStream& operator=(const TWriteFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  // Writes all `count` bytes at the current position; returns how many were
  // written (fewer only when the file system refuses).
  size_t Write(const void* buffer, size_t count);
  int64_t Position() const override { return position_; }
  void SetPosition(int64_t position) override { position_ = position < 0 ? 0 : position; }
  int64_t Size() const override;

 private:
  int fd_ = -1;
  int64_t position_ = 0;
};

// "Cannot create file NAME: REASON", REASON being strerror(error).
std::string CannotCreateFileMessage(const std::string& fileName, int error);

// Creates the temporary file that a safe write of `path` (already in "/"
// form) goes through, in the same folder so that the rename stays on one
// file system: unnamed while it is written where the file system allows it,
// else hidden ("dir/.model.bin.a1B2c3") and registered for removal should a
// signal end the program; either way with the permissions a newly created
// file would get. The descriptor stays owned by `temporary`. Returns it, or
// -1 with errno set (and no file left).
int CreateTemporaryBeside(const std::string& path, TSignalSafeTemporary& temporary);
int CreateTemporaryBeside(const std::string& path, TSignalSafeTemporary& temporary, TTemporaryKind kind);

// Writes `bytes` as the file `fileName` ("\\" in the name taken as "/")
// through a temporary file in the same folder that is then renamed to it, so
// a failed write, or a program killed while it writes, leaves no partial
// file and an existing file stays as it was. The file gets the permissions
// of a newly created one. Raises "Cannot create file %s" with the reason
// appended on any failure.
void WriteFileSafely(const std::string& fileName, std::string_view bytes);
// The same with the temporary file made the given way.
void WriteFileSafely(const std::string& fileName, std::string_view bytes, TTemporaryKind kind);

// A stream over a copy of the given bytes.
class TMemoryStream : public TStream {
 public:
  explicit TMemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t Read(void* buffer, size_t count) override;
  int64_t Position() const override { return position_; }
  void SetPosition(int64_t position) override { position_ = position < 0 ? 0 : position; }
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  bool ReadAt(int64_t position, void* buffer, size_t count, size_t& got) const override;

 private:
  std::string bytes_;
  int64_t position_ = 0;
};

// Raises "%s is empty" with `name` when the stream holds no bytes from its
// position on: an empty file is never a model or a skeleton, and loading it
// as one would report a success that read nothing.
void RequireBytes(const TStream& stream, const std::string& name);

// The system's file names use "\" between folders; Linux wants "/".
std::string ToPlatformPath(std::string_view name);

// The last four characters of a file name (the whole name when it is
// shorter) with ASCII letters in lower case: what a loader is chosen by
// (".3ds", ".txt", ".bin", ".bvh").
std::string FileExtension(std::string_view fileName);

// The path of an existing file that matches `name` ("\" read as "/"): the
// name itself when it exists, else the first match found by comparing each
// component without regard to ASCII case. Empty when there is none.
std::string FindFileIgnoringCase(std::string_view name);

}  // namespace ketrel2
