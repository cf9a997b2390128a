// File and memory streams: reading, positioning past the end, the
// case-tolerant open with its error text, and pipes and FIFOs.
#include <gtest/gtest.h>

#include <sys/stat.h>  // mkfifo
#include <unistd.h>    // getpid, pipe

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"

using namespace ketrel2;

namespace fs = std::filesystem;

namespace {

class StreamTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("ketrel2-stream-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Make(const std::string& relative, const std::string& content) {
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  std::string Under(const std::string& relative) const { return (root_ / relative).string(); }

  static std::string ReadAll(const std::string& name) {
    TFileStream stream(name);
    return stream.ReadRest();
  }

  fs::path root_;
};

std::string OpenError(const std::string& name) {
  try {
    TFileStream stream(name);
  } catch (const TException& e) {
    return e.what();
  }
  return "(opened)";
}

}  // namespace

TEST_F(StreamTest, ReadsPositionsAndDeliversNothingPastTheEnd) {
  TFileStream stream(Make("data.bin", "0123456789"));
  EXPECT_EQ(stream.Size(), 10);
  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(stream.Position(), 4);
  stream.SetPosition(8);
  EXPECT_EQ(stream.Read(buffer, 8), 2u);  // what is left
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(stream.Read(buffer, 8), 0u);
  stream.SetPosition(100);
  EXPECT_EQ(stream.Read(buffer, 8), 0u);
  EXPECT_EQ(stream.ReadRest(), "");

  TMemoryStream memory("abc");
  memory.SetPosition(1);
  EXPECT_EQ(memory.ReadRest(), "bc");
  memory.SetPosition(7);
  EXPECT_EQ(memory.Read(buffer, 1), 0u);
  EXPECT_EQ(memory.ReadRest(), "");
}

TEST_F(StreamTest, OpensWithBackslashesAndWithoutRegardToCase) {
  Make("Meshes/Test.TXT", "in other case");
  struct Case {
    std::string name;
    std::string content;
  };
  const Case cases[] = {
      {Under("Meshes/Test.TXT"), "in other case"},  // as written
      {Under("meshes/test.txt"), "in other case"},  // folder and file in other case
      {Under("MESHES\\test.txt"), "in other case"},  // "\" as a separator
      {Under("meshes/./TEST.txt"), "in other case"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.name), c.content) << c.name;
}

TEST_F(StreamTest, PrefersTheExactNameAndChoosesFoldedMatchesByteOrder) {
  Make("tex/a.tga", "lower");
  Make("tex/A.tga", "upper");
  Make("TEX/a.tga", "other folder");
  EXPECT_EQ(ReadAll(Under("tex/a.tga")), "lower");
  EXPECT_EQ(ReadAll(Under("tex/A.tga")), "upper");
  EXPECT_EQ(ReadAll(Under("TEX/a.tga")), "other folder");
  // No exact match: of "TEX" and "tex" the first in byte order, then the
  // exact "a.tga" inside it.
  EXPECT_EQ(ReadAll(Under("Tex/a.tga")), "other folder");
  EXPECT_EQ(FindFileIgnoringCase(Under("tex\\A.TGA")), Under("tex/A.tga"));
}

TEST_F(StreamTest, ErrorKeepsTheNameAsGiven) {
  Make("dir/file.txt", "x");
  const std::string names[] = {
      Under("dir\\missing.TXT"),  // no such file in any case
      Under("nodir/file.txt"),    // no such folder
      Under("dir"),               // a folder is no file
      Under("dir/file.txt/more"),  // a file used as a folder
      "",
  };
  for (const std::string& name : names) EXPECT_EQ(OpenError(name), "Cannot open file " + name) << name;
}

// What is not a regular file is read to its end at the open and served
// from memory; one that gives nothing is an error, never an empty stream.
TEST_F(StreamTest, PipesAndFifosAreReadToTheirEnd) {
  // A pipe, reached by name as /dev/stdin would be.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string content(200000, 'x');
  content += "the end";
  std::thread writer([&] {
    size_t done = 0;
    while (done < content.size()) {
      ssize_t n = ::write(ends[1], content.data() + done, content.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(ends[1]);
  });
  {
    TFileStream stream("/proc/self/fd/" + std::to_string(ends[0]));
    writer.join();
    EXPECT_EQ(stream.Size(), static_cast<int64_t>(content.size()));
    stream.SetPosition(200000);
    char tail[16] = {};
    EXPECT_EQ(stream.Read(tail, sizeof tail), 7u);
    EXPECT_EQ(std::string(tail), "the end");
    stream.SetPosition(0);
    EXPECT_EQ(stream.ReadRest(), content);
  }
  ::close(ends[0]);

  // A FIFO with a writer.
  const std::string fifo = Under("model.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread fifoWriter([&] { std::ofstream(fifo, std::ios::binary) << "Meshes: 0\nend\n"; });
  std::string read;
  // The open does not wait for the writer; retry until it has come.
  for (int attempt = 0; attempt < 500 && read.empty(); ++attempt) {
    try {
      read = ReadAll(fifo);
    } catch (const TException&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  fifoWriter.join();
  EXPECT_EQ(read, "Meshes: 0\nend\n");
}

TEST_F(StreamTest, EmptyPipesFifosWithoutWriterAndDevicesWithoutDataAreErrors) {
  const std::string fifo = Under("lonely.3ds");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No writer: the open returns at once (it would block without care).
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenError(fifo),
            "Cannot read file " + fifo + ": it is not a regular file and gave no data (a pipe or FIFO without a writer?)");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(OpenError("/dev/null"),
            "Cannot read file /dev/null: it is not a regular file and gave no data (a pipe or FIFO without a writer?)");
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[1]);
  const std::string name = "/proc/self/fd/" + std::to_string(ends[0]);
  EXPECT_EQ(OpenError(name).rfind("Cannot read file " + name + ": it is not a regular file and gave no data", 0), 0u);
  ::close(ends[0]);
  // An empty regular file is still an empty stream.
  EXPECT_EQ(ReadAll(Make("empty.txt", "")), "");
}
