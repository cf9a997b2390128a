// The application log: its name beside the executable, its line format, a
// fresh file per run, the lock against a second holder, and both lines in
// runs that fail.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "apps/demo/glwin.h"
#include "apps/demo/Logger.h"
#include "ketrel2/io/errors.h"
#include "support/shell_fixture.h"

using namespace ketrel2;

namespace {

// Binary mode keeps the \r\n line ends as they were written, so the pattern below can demand them.
// A file that cannot be opened gives an empty string, which Lines turns into an empty list.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The path ends in a slash, so tests append file names directly. Declare the folder before any log
// inside it: locals go in reverse order, so the log is closed before the folder is removed.
class TTempFolder {
 public:
  TTempFolder() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/ketrel2-log-XXXXXX";
    path_ = mkdtemp(pattern);
    path_ += "/";
  }
  ~TTempFolder() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// One line as written under the C locale; on Windows the time is in the
// user's long time format, which Wine's default gives as "3:04:05 PM".
#ifdef _WIN32
const std::regex kLine(R"(STATUS INFO : @ \d?\d:\d\d:\d\d(?: [AP]M)? MSG : ([^\r\n]*) IN : ([^\r\n]*)\r\n)");
#else
// Group 1 is the message and group 2 the place. Neither may contain \r or \n, so one match cannot
// run over into the next line.
const std::regex kLine(R"(STATUS INFO : @ \d\d:\d\d:\d\d MSG : ([^\r\n]*) IN : ([^\r\n]*)\r\n)");
#endif

// Splits a log into (message, place) pairs and fails the test if anything in it is not a
// well-formed line. The time is matched but not returned, since it changes from run to run.
std::vector<std::pair<std::string, std::string>> Lines(const std::string& content) {
  std::vector<std::pair<std::string, std::string>> lines;
  auto begin = std::sregex_iterator(content.begin(), content.end(), kLine);
  size_t covered = 0;
  for (auto match = begin; match != std::sregex_iterator(); ++match) {
    // The iterator silently skips text that does not match, so each match must start where the
    // last one ended. If the first line is "STATUS INFO : @ 14:03:07 MSG : one IN : here" with its
    // \r\n, 46 characters, the second must start at 46.
    EXPECT_EQ(static_cast<size_t>(match->position()), covered) << "unexpected text in the log: " << content;
    covered = static_cast<size_t>(match->position() + match->length());
    lines.emplace_back((*match)[1], (*match)[2]);
  }
  // Catches text after the last match, or a log with no match at all, where covered is still 0.
  EXPECT_EQ(covered, content.size()) << "unexpected text in the log: " << content;
  return lines;
}

using LinePairs = std::vector<std::pair<std::string, std::string>>;
const LinePairs kBothLines = {{"Starting Application", "Initialization"}, {"Terminating Application", "Finalization"}};

}  // namespace

TEST(LogFileName, DropsAThreeLetterExtensionElseAppendsToTheWholeName) {
  struct TCase {
    const char* exe;
    const char* log;
  };
  // Only a dot fourth from the end counts as an extension to replace: "/x/.exe" gives "/x/.log",
  // while ".c" and ".gz" are too short and the whole name stays.
  for (const TCase& c : {TCase{"/apps/demo.exe", "/apps/demo.log"}, TCase{"/apps/demo.bin", "/apps/demo.log"},
                         TCase{"/usr/local/bin/ketrel2-demo", "/usr/local/bin/ketrel2-demo.log"},
                         TCase{"C:\\apps\\demo.exe", "C:\\apps\\demo.log"}, TCase{"C:demo.exe", "C:demo.log"},
                         TCase{"/a.b/prog", "/a.b/prog.log"}, TCase{"/x/ab.c", "/x/ab.c.log"},
                         TCase{"/x/tool.tar.gz", "/x/tool.tar.gz.log"}, TCase{"/x/.exe", "/x/.log"},
                         TCase{"demo.exe", "demo.log"}}) {
    EXPECT_EQ(TLogger::LogFileName(c.exe), c.log) << c.exe;
  }
}

// The folder keeps its separator, so folder + name gives the path back. The same two strings serve
// all three calls, so the last one also shows that an old folder is cleared.
TEST(LogFileName, SplitsFolderAndNameAtTheLastSeparator) {
  std::string folder, name;
  TLogger::SplitExePath("/opt/k/bin/ketrel2-demo", folder, name);
  EXPECT_EQ(folder, "/opt/k/bin/");
  EXPECT_EQ(name, "ketrel2-demo");
  // The colon counts as a separator too, and here it comes after the last backslash, so it decides
  // the split.
  TLogger::SplitExePath("D:\\games\\k:demo.exe", folder, name);
  EXPECT_EQ(folder, "D:\\games\\k:");
  EXPECT_EQ(name, "demo.exe");
  TLogger::SplitExePath("bare", folder, name);
  EXPECT_EQ(folder, "");
  EXPECT_EQ(name, "bare");
}

TEST(Logger, LineFormat) {
  EXPECT_EQ(TLogger::FormatStatusLine("14:03:07", "Starting Application", "Initialization"),
            "STATUS INFO : @ 14:03:07 MSG : Starting Application IN : Initialization\r\n");
}

TEST(Logger, WritesLinesBesideTheExecutableAfterEachOther) {
  TTempFolder folder;
  {
    TLogger log(folder.Path() + "demo.exe");
    EXPECT_EQ(log.ExeName, "demo.exe");
    EXPECT_EQ(log.ExeFolder, folder.Path());
    log.WriteStatus("one", "here");
    log.WriteStatus("two words", "there");
    // Nothing is held back: the file already holds both lines.
    EXPECT_EQ(Lines(ReadFile(folder.Path() + "demo.log")), (LinePairs{{"one", "here"}, {"two words", "there"}}));
  }
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "demo.exe.log"));
}

TEST(Logger, EachRunStartsAFreshFile) {
  TTempFolder folder;
  std::string name = folder.Path() + "demo.log";
  // The unnamed stream closes at the end of this statement, before the log opens the file. The old
  // text is longer than the new line, so a log that overwrote without truncating would leave a
  // tail for Lines to report.
  std::ofstream(name) << "an earlier run's lines, longer than the new ones will be\r\n\r\n\r\n";
  {
    TLogger log(folder.Path() + "demo.bin");
    log.WriteStatus("new", "run");
  }
  EXPECT_EQ(Lines(ReadFile(name)), (LinePairs{{"new", "run"}}));
}

TEST(Logger, ASecondHolderIsRefusedAndTheFirstKeepsItsLines) {
  TTempFolder folder;
  std::string name = folder.Path() + "demo.log";
  TLogger first(folder.Path() + "demo.exe");
  first.WriteStatus("first", "run");
  try {
    // The refusal must come from the constructor; FAIL leaves the test if it does not.
    TLogger second(folder.Path() + "demo.exe");
    FAIL() << "a second log on the same file was opened";
  } catch (const TException& error) {
    EXPECT_STREQ(error.what(), ("Cannot create file " + name).c_str());
  }
  // Read while the first log is still open: the refused attempt must not have emptied the file.
  EXPECT_EQ(Lines(ReadFile(name)), (LinePairs{{"first", "run"}}));
}

TEST(Logger, UnwritableFolderRaisesCannotCreateFile) {
  // The first folder does not exist; the second exists, but /proc takes no new files, even from
  // root.
  for (std::string exe : {"/nonexistent-folder/demo.exe", "/proc/demo.exe"}) {
    try {
      TLogger log(exe);
      FAIL() << exe;
    } catch (const TException& error) {
      EXPECT_EQ(std::string(error.what()), "Cannot create file " + TLogger::LogFileName(exe));
    }
  }
}

TEST(Logger, RunningExecutableIsFoundThroughProc) {
  std::string path = ExecutablePath();
  // Stops here on an empty path, since front() on an empty string is undefined.
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_NE(path.find("ketrel2_unit_tests"), std::string::npos) << path;
}

// A whole run as the demo does it: log start-up, the entry point's body,
// log shutdown.
class LoggedRun : public TShellTest {
 protected:
  // The log must be open before RunApplication and closed after it, whatever code that returns.
  // The executable name has no extension, so the log is the whole name with ".log" added, which is
  // what Log() reads.
  int Run() {
    InitializeAppLog(folder.Path() + "ketrel2-demo");
    int code = RunApplication();
    FinalizeAppLog();
    EXPECT_EQ(AppLog, nullptr);
    return code;
  }
  std::string Log() const { return ReadFile(folder.Path() + "ketrel2-demo.log"); }
  TTempFolder folder;
};

TEST_F(LoggedRun, NormalRunLeavesExactlyTwoLines) {
  // Posted before the run, so the close is already waiting when the loop first looks for messages.
  platform.Post(WM_CLOSE);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Lines(Log()), kBothLines);
}

TEST_F(LoggedRun, WindowThatFailsToOpenStillEndsWithExitZeroAndBothLines) {
  platform.Fail.insert("GetDC");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(platform.BoxTexts().back(), "Unable to get a device context!");
  EXPECT_EQ(Lines(Log()), kBothLines);
}

TEST_F(LoggedRun, UncaughtErrorShowsApplicationErrorExitsOneAndStillWritesBothLines) {
  SceneSetupError = "Cannot open file meshes\\test.txt";
  // Keeps what the failing run prints out of the test output; the captured text is dropped below.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run(), 1);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(platform.Boxes.size(), 1u);
  EXPECT_EQ(platform.Boxes[0].Caption, "Application Error");
  EXPECT_EQ(platform.Boxes[0].Text, "Cannot open file meshes\\test.txt");
  EXPECT_TRUE(platform.Only("SwapBuffers").empty());
  EXPECT_EQ(Lines(Log()), kBothLines);
}
