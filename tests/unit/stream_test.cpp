// File and memory streams: reading, positioning past the end, and the
// case-tolerant open with its error text.
#include <gtest/gtest.h>

#include <unistd.h>  // getpid

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/errors.h"
#include "platform/stream.h"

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
