// The viewer's list of files and the scene of the one shown (on the GL
// recorder, with a loader that hands out models built here): folders give
// their model files in name order; the next and previous file go round the
// list and the caption counts them; a file that does not load is shown
// empty with its reason; loading again keeps the camera and the toggles,
// and keeps the picture when the file no longer loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>  // getpid

#include "apps/viewer/viewer_scene.h"
#include "apps/viewer/viewer_session.h"
#include "ketrel2/model/model.h"
#include "support/gl_recorder.h"
#include "support/model_builder.h"

using namespace ketrel2;

namespace {

// Boxes of as many unit cubes as the table says for each file; a missing
// entry does not load.
class SessionTest : public ::testing::Test {
 protected:
  TViewerSession::TLoader Loader() {
    return [this](const std::string& file, TLoadedFile& loaded, std::string& error) -> std::unique_ptr<TAll3dsMesh> {
      ++loads;
      auto found = boxes.find(file);
      if (found == boxes.end()) {
        error = "Cannot open file " + file;
        return nullptr;
      }
      loaded.Kind = TFileKind::TextModel;
      // The library's note about a file without triangles.
      if (found->second == 0) loaded.Warnings.push_back(file + " holds no meshes");
      auto model = std::make_unique<TAll3dsMesh>();
      for (int i = 0; i < found->second; ++i)
        AddBox(*model, {static_cast<float>(2 * i), 0, 0}, {static_cast<float>(2 * i + 1), 1, 1});
      model->CalcBounds();
      return model;
    };
  }

  TGlRecorder recorder;
  std::map<std::string, int> boxes = {{"a.txt", 1}, {"dir/b.3ds", 2}, {"c.bin", 3}};
  int loads = 0;
};

TEST_F(SessionTest, NextAndPreviousGoRoundTheListAndTheCaptionCountsThem) {
  TViewerSession session({"a.txt", "dir/b.3ds", "c.bin"}, TSceneSettings{}, Loader());
  ASSERT_TRUE(session.Show(0));
  EXPECT_EQ(session.Caption(), "ketrel2-view - 1/3 - a.txt - 12 triangles");
  ASSERT_TRUE(session.Next());
  EXPECT_EQ(session.Caption(), "ketrel2-view - 2/3 - b.3ds - 24 triangles");
  ASSERT_TRUE(session.Next());
  ASSERT_TRUE(session.Next());
  EXPECT_EQ(session.Index(), 0) << "past the last comes the first";
  ASSERT_TRUE(session.Previous());
  EXPECT_EQ(session.Caption(), "ketrel2-view - 3/3 - c.bin - 36 triangles");
  EXPECT_EQ(loads, 5);
  // One file: no count in the caption.
  TViewerSession one({"a.txt"}, TSceneSettings{}, Loader());
  ASSERT_TRUE(one.Show(0));
  EXPECT_EQ(one.Caption(), "ketrel2-view - a.txt - 12 triangles");
}

TEST_F(SessionTest, AFileThatDoesNotLoadIsShownEmptyWithItsReasonAndTheOthersStayReachable) {
  boxes["empty.txt"] = 0;
  TViewerSession session({"a.txt", "gone.txt", "empty.txt", "c.bin"}, TSceneSettings{}, Loader());
  ASSERT_TRUE(session.Show(0));
  EXPECT_FALSE(session.Next());
  EXPECT_EQ(session.Caption(), "ketrel2-view - 2/4 - gone.txt - not loaded: Cannot open file gone.txt");
  EXPECT_TRUE(session.Model().Meshes.empty());
  // A file that loads but holds nothing to draw says so, as one file does.
  ASSERT_TRUE(session.Next());
  EXPECT_EQ(session.Caption(), "ketrel2-view - 3/4 - empty.txt - 0 triangles - holds no meshes");
  ASSERT_TRUE(session.Next());
  EXPECT_EQ(session.Caption(), "ketrel2-view - 4/4 - c.bin - 36 triangles");
  EXPECT_TRUE(session.Problem().empty());
}

TEST_F(SessionTest, TogglesStayFromFileToFileAndReloadingKeepsTheCamera) {
  TSceneSettings settings;
  settings.Grid = true;
  TViewerSession session({"a.txt", "c.bin"}, settings, Loader());
  ASSERT_TRUE(session.Show(0));
  EXPECT_TRUE(session.Scene().Grid()) << "--grid";
  ASSERT_TRUE(session.Scene().KeyPressed('S'));
  ASSERT_TRUE(session.Scene().KeyPressed('A'));
  ASSERT_TRUE(session.Scene().KeyPressed('G'));
  ASSERT_TRUE(session.Next());
  EXPECT_FALSE(session.Scene().Shadows());
  EXPECT_TRUE(session.Scene().Axes());
  EXPECT_FALSE(session.Scene().Grid());

  session.Scene().Camera.Orbit(80, 30);
  session.Scene().Camera.Zoom(2);
  const TOrbitCamera::TPlacement before = session.Scene().Camera.Placement();
  boxes["c.bin"] = 4;  // the file changed on disk
  ASSERT_TRUE(session.Reload());
  EXPECT_EQ(session.Caption(), "ketrel2-view - 2/2 - c.bin - 48 triangles");
  const TOrbitCamera::TPlacement after = session.Scene().Camera.Placement();
  EXPECT_EQ(after.Yaw, before.Yaw);
  EXPECT_EQ(after.Pitch, before.Pitch);
  EXPECT_EQ(after.Distance, before.Distance);
  EXPECT_TRUE(session.Scene().Axes());

  // Broken on disk: the picture stays, the reason is kept.
  boxes.erase("c.bin");
  TViewerScene* shown = &session.Scene();
  EXPECT_FALSE(session.Reload());
  EXPECT_EQ(&session.Scene(), shown);
  EXPECT_EQ(session.Caption(), "ketrel2-view - 2/2 - c.bin - 48 triangles");
  EXPECT_NE(session.Problem().find("Cannot open file c.bin"), std::string::npos);
}

TEST_F(SessionTest, TheHomeViewComesFromTheSettings) {
  TViewerOptions options;
  options.View = TViewName::Top;
  options.Distance = 3;
  TViewerSession session({"a.txt"}, SettingsFrom(options), Loader());
  ASSERT_TRUE(session.Show(0));
  EXPECT_EQ(session.Scene().Camera.Pitch(), 90);
  EXPECT_NEAR(session.Scene().Camera.Distance(), 3 * 2 * session.Scene().Camera.Radius(), 1e-9);
  options.HasAzimuth = true;
  options.Azimuth = 120;
  const TSceneSettings turned = SettingsFrom(options);
  EXPECT_EQ(turned.Azimuth, 120);
  EXPECT_EQ(turned.Elevation, 90) << "the elevation stays the view's";
}

TEST(ViewerFiles, AFolderGivesTheFilesTheLibraryReadsInNameOrder) {
  // A folder of this process's own: tests run in parallel.
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("ketrel2-view-files-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "sub");
  // By content: a text model under any name, a BVH file, the binary magic;
  // not a model named as one, nor notes, nor what lies in sub-folders.
  const std::pair<const char*, const char*> files[] = {
      {"b.dat", "Meshes: 0\n"},     {"a.TXT", "Materials: 0\n"}, {"walk.bvh", "HIERARCHY\nROOT Hips\n"},
      {"fake.3ds", "not a model"}, {"readme.md", "# notes\n"},   {"c.bin", "qmb\x01"},
      {"sub/d.txt", "Meshes: 0\n"}};
  for (const auto& [name, content] : files) std::ofstream(folder / name, std::ios::binary) << content;
  std::string error;
  const std::vector<std::string> shown = FilesToShow({"first.txt", folder.string(), "last.3ds"}, error);
  EXPECT_TRUE(error.empty()) << error;
  // The folder's own separator (on Windows "\\").
  const std::string f = folder.string() + static_cast<char>(std::filesystem::path::preferred_separator);
  EXPECT_EQ(shown, (std::vector<std::string>{"first.txt", f + "a.TXT", f + "b.dat", f + "c.bin", f + "walk.bvh",
                                             "last.3ds"}));
  // A name that is no folder stays as given: its load says what is wrong.
  const std::string missing = (folder / "missing").string();
  EXPECT_EQ(FilesToShow({missing}, error), (std::vector<std::string>{missing}));
  EXPECT_TRUE(error.empty()) << error;
  std::filesystem::remove_all(folder);
}

}  // namespace
