// Temporary files beside their targets, written with write(2) in full and
// synced before any rename.
#include "gltf/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/signal_cleanup.h"
#include "platform/stream.h"

namespace gltf {

namespace {

[[noreturn]] void Fail(const std::string& fileName, int error) {
  throw TException(FormatMessage("Cannot create file %s", fileName) + ": " + std::strerror(error));
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TOutputFiles::TOutputFiles() = default;

// Each temporary that is not yet renamed is removed by its own destructor.
TOutputFiles::~TOutputFiles() = default;

void TOutputFiles::Add(const std::string& fileName, const std::vector<std::string_view>& pieces) {
  std::string path = ToPlatformPath(fileName);
  size_t slash = path.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  auto temporary = std::make_unique<TSignalSafeTemporary>();
  int fd = temporary->Create(path.substr(0, base) + "." + path.substr(base) + ".XXXXXX");
  if (fd < 0) Fail(fileName, errno);
  pending_.push_back({fileName, path, std::move(temporary)});

  // mkstemp creates the file for its owner only; give it the permissions
  // that a newly created file would get.
  mode_t mask = ::umask(0);
  ::umask(mask);
  int error = 0;
  if (::fchmod(fd, 0666 & ~mask) != 0) error = errno;
  for (std::string_view piece : pieces)
    if (!error && !WriteAll(fd, piece)) error = errno;
  if (!error && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (error) Fail(fileName, error);
}

void TOutputFiles::Commit() {
  for (TPending& file : pending_)
    if (int error = file.Temporary->RenameTo(file.Path)) Fail(file.FileName, error);
}

}  // namespace gltf
