// Temporary files for their targets (unnamed until the commit where the
// file system allows it), written with pwrite(2) in full and synced before
// any rename.
#include "ketrel2/gltf/output_files.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include "ketrel2/io/posix_files_windows.h"  // pwrite, fsync over Win32 handles
#endif

#include <algorithm>
#include <cerrno>

#include "ketrel2/io/errors.h"
#include "ketrel2/io/signal_cleanup.h"
#include "ketrel2/io/stream.h"

namespace ketrel2 {

namespace gltf {

namespace {

[[noreturn]] void Fail(const std::string& fileName, int error) {
  throw TException(CannotCreateFileMessage(fileName, error));
}

// Pieces are written and handed to the disk in steps of this size.
constexpr size_t kStep = size_t{16} << 20;

// Unnamed files held open at once, well below the usual limit of 1,024
// descriptors.
constexpr size_t kMaxUnnamedOpen = 256;

}  // namespace

void TOutputFiles::TFile::Write(size_t offset, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0 && Error.load() == 0) {
    const size_t length = std::min(left, kStep);
    ssize_t n = ::pwrite(Descriptor, p, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : EIO;
      int none = 0;
      Error.compare_exchange_strong(none, error);
      return;
    }
    // Starts the write-back of this step without waiting for it; the fsync
    // in Finish is what makes the file durable.
#ifndef _WIN32
    ::sync_file_range(Descriptor, static_cast<off_t>(offset), n, SYNC_FILE_RANGE_WRITE);
#endif
    p += n;
    offset += static_cast<size_t>(n);
    left -= static_cast<size_t>(n);
  }
}

// Each temporary that is not yet renamed is removed (and closed) by its own
// destructor.
TOutputFiles::~TOutputFiles() = default;

TOutputFiles::TFile& TOutputFiles::Open(const std::string& fileName) {
  std::string path = ToPlatformPath(fileName);
  auto temporary = std::make_unique<TSignalSafeTemporary>();
  const int fd = CreateTemporaryBeside(path, *temporary, kind_);
  if (fd < 0) Fail(fileName, errno);
  auto file = std::make_unique<TFile>();
  file->FileName = fileName;
  file->Descriptor = fd;
  TFile& result = *file;
  pending_.push_back({fileName, path, std::move(temporary), std::move(file)});
  return result;
}

void TOutputFiles::Finish(TFile& file) {
  int error = file.Error.load();
  if (!error && ::fsync(file.Descriptor) != 0) error = errno;
  TPending* pending = nullptr;
  for (TPending& p : pending_)
    if (p.File.get() == &file) pending = &p;
  // An unnamed file lives only as long as its descriptor, so it stays open
  // until Commit; past a few hundred of them (a model with many pictures)
  // the rest are named and closed now, to stay within the open-file limit.
  size_t open = 0;
  for (const TPending& p : pending_)
    if (p.Temporary->Unnamed()) ++open;
  if (!error && pending != nullptr && (!pending->Temporary->Unnamed() || open > kMaxUnnamedOpen))
    error = pending->Temporary->Close();
  file.Descriptor = -1;
  if (error) Fail(file.FileName, error);
}

void TOutputFiles::Add(const std::string& fileName, const std::vector<std::string_view>& pieces) {
  TFile& file = Open(fileName);
  size_t offset = 0;
  for (std::string_view piece : pieces) {
    file.Write(offset, piece);
    offset += piece.size();
  }
  Finish(file);
}

void TOutputFiles::Commit() {
  for (TPending& file : pending_)
    if (int error = file.Temporary->RenameTo(file.Path)) Fail(file.FileName, error);
}

}  // namespace gltf

}  // namespace ketrel2
