// Safe writes of the reading layer: the file appears whole or not at all,
// with a new file's permissions, and what a killed writer leaves behind:
// nothing for an unnamed temporary file, nothing after a handled signal for
// a hidden one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ketrel2/io/errors.h"
#include "ketrel2/io/signal_cleanup.h"
#include "ketrel2/io/stream.h"

using namespace ketrel2;

namespace {

namespace fs = std::filesystem;

// A folder of its own for each test.
class TWriteFolder {
 public:
  TWriteFolder() {
    std::string pattern = (fs::temp_directory_path() / "ketrel2-safe-write-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
  }
  ~TWriteFolder() { fs::remove_all(folder_); }

  std::string In(const std::string& name) const { return (folder_ / name).string(); }

  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  fs::path folder_;
};

class SafeWrite : public ::testing::TestWithParam<TTemporaryKind>, protected TWriteFolder {};
class KilledWriter : public ::testing::Test, protected TWriteFolder {};

std::string KindName(const ::testing::TestParamInfo<TTemporaryKind>& info) {
  return info.param == TTemporaryKind::Unnamed ? "Unnamed" : "Hidden";
}

TEST_P(SafeWrite, ReplacesTheFileWholeWithANewFilesPermissions) {
  const std::string target = In("out.bin");
  { std::ofstream(target) << "old"; }
  ::chmod(target.c_str(), 0600);
  const mode_t mask = ::umask(022);
  WriteFileSafely(target, std::string(100000, 'x'), GetParam());
  ::umask(mask);
  EXPECT_EQ(Contents(target), std::string(100000, 'x'));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(Listing(), std::vector<std::string>{"out.bin"});
}

TEST_P(SafeWrite, AFailedRenameLeavesTheOldTargetAndNoTemporary) {
  // A folder in the target's place: everything is written, then the rename
  // fails.
  const std::string target = In("taken");
  ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  try {
    WriteFileSafely(target, "bytes", GetParam());
    FAIL() << "no error";
  } catch (const TException& error) {
    EXPECT_EQ(std::string(error.what()), CannotCreateFileMessage(target, EISDIR));
  }
  EXPECT_EQ(Listing(), std::vector<std::string>{"taken"});
  EXPECT_TRUE(fs::is_directory(target));
}

TEST_P(SafeWrite, AMissingFolderIsReportedAndLeavesNothing) {
  const std::string target = In("missing/out.bin");
  EXPECT_THROW(WriteFileSafely(target, "bytes", GetParam()), TException);
  EXPECT_TRUE(Listing().empty());
}

INSTANTIATE_TEST_SUITE_P(BothKinds, SafeWrite,
                         ::testing::Values(TTemporaryKind::Unnamed, TTemporaryKind::Hidden), KindName);

// A child that has written part of a temporary file and waits, killed by
// `signal`. Returns the child's wait status.
int KillWhileWriting(const std::string& target, TTemporaryKind kind, int signal, bool handlers) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    // The signal's default action and an empty mask, whatever the test
    // program inherited: a shell's background job ignores SIGINT, for one,
    // and an ignored signal is left ignored by the clean-up.
    ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (handlers) RemoveTemporaryFileOnSignals();
    TSignalSafeTemporary temporary;
    const int fd = temporary.Create(target, kind);
    if (fd < 0) ::_exit(3);
    const std::string half(1 << 20, 'h');
    if (::write(fd, half.data(), half.size()) != static_cast<ssize_t>(half.size())) ::_exit(4);
    const char byte = temporary.Unnamed() ? 'u' : 'h';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(5);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  const bool started = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  ::kill(child, started ? signal : SIGKILL);
  // A child that outlives its signal by seconds is a failure, not a hang.
  int status = 0;
  for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; ++waited) {
    if (waited == 1000) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -2;
    }
    ::usleep(10000);
  }
  return started ? status : -1;
}

TEST_F(KilledWriter, SigkillWhileWritingAnUnnamedFileLeavesNothing) {
  const int status = KillWhileWriting(In("big.glb"), TTemporaryKind::Unnamed, SIGKILL, false);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_TRUE(Listing().empty()) << Listing()[0];
}

TEST_F(KilledWriter, AHandledSignalWhileWritingAHiddenFileRemovesIt) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    const int status = KillWhileWriting(In("big.glb"), TTemporaryKind::Hidden, signal, true);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_TRUE(Listing().empty()) << strsignal(signal) << ": " << Listing()[0];
  }
}

TEST_F(KilledWriter, AnUnnamedFileHasNoNameUntilItIsRenamedAndThenKeepsItsBytes) {
  const std::string target = In("scene.glbuf");
  TSignalSafeTemporary temporary;
  const int fd = temporary.Create(target, TTemporaryKind::Unnamed);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_TRUE(temporary.Unnamed());
  ASSERT_EQ(::write(fd, "abc", 3), 3);
  EXPECT_TRUE(Listing().empty());
  // Closed before its rename (as a writer with many files does): it gets a
  // hidden name beside the target, then the target's.
  ASSERT_EQ(temporary.Close(), 0);
  ASSERT_EQ(Listing().size(), 1u);
  EXPECT_EQ(Listing()[0].rfind(".scene.glbuf.", 0), 0u) << Listing()[0];
  ASSERT_EQ(temporary.RenameTo(target), 0);
  EXPECT_EQ(Listing(), std::vector<std::string>{"scene.glbuf"});
  EXPECT_EQ(Contents(target), "abc");
}

TEST_F(KilledWriter, ATemporaryThatIsNotRenamedGoesWithItsObject) {
  for (TTemporaryKind kind : {TTemporaryKind::Unnamed, TTemporaryKind::Hidden}) {
    for (bool closed : {false, true}) {
      {
        TSignalSafeTemporary temporary;
        ASSERT_GE(temporary.Create(In("out.gltf"), kind), 0);
        if (closed) {
          ASSERT_EQ(temporary.Close(), 0);
        }
      }
      EXPECT_TRUE(Listing().empty()) << (closed ? "closed: " : "open: ") << Listing()[0];
    }
  }
}

}  // namespace
