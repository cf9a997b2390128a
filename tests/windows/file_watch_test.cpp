// The viewer's file watch on Windows (ReadDirectoryChangesW on the file's
// folder): a file written in place or replaced by a safe write is seen as
// changed, once per batch of changes; another file of the same folder is
// not; a folder that does not exist cannot be watched.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "apps/viewer/file_watch.h"
#include "ketrel2/io/stream.h"

using namespace ketrel2;

namespace {

namespace fs = std::filesystem;

// Whether the watch reports a change within two seconds.
bool SeesAChange(TFileWatch& watch) {
  for (int i = 0; i < 200; ++i) {
    if (watch.Changed()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class FileWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("ketrel2-watch-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    model_ = (folder_ / "model.txt").string();
    std::ofstream(model_, std::ios::binary) << "Meshes: 0\n";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_;
  std::string model_;
};

TEST_F(FileWatch, SeesWritesInPlaceAndSafeReplacementsButNotOtherFiles) {
  TFileWatch watch;
  std::string error;
  ASSERT_TRUE(watch.Watch(model_, error)) << error;
  EXPECT_FALSE(watch.Changed()) << "nothing happened yet";

  std::ofstream(folder_ / "other.txt", std::ios::binary) << "unrelated";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(SeesAChange(watch)) << "another file of the folder";

  std::ofstream(model_, std::ios::binary) << "Meshes: 1\n";
  EXPECT_TRUE(SeesAChange(watch)) << "written in place";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  while (watch.Changed()) {
  }

  WriteFileSafely(model_, "Meshes: 2\n");  // a hidden file moved over it
  EXPECT_TRUE(SeesAChange(watch)) << "replaced by a safe write";
}

TEST(FileWatchFolder, AMissingFolderCannotBeWatched) {
  TFileWatch watch;
  std::string error;
  EXPECT_FALSE(watch.Watch("Z:/ketrel2-no-such-folder/model.txt", error));
  EXPECT_NE(error.find("cannot watch Z:/ketrel2-no-such-folder"), std::string::npos) << error;
  EXPECT_FALSE(watch.Changed());
}

}  // namespace
