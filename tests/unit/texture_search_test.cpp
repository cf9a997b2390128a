// Tools find a model's pictures beside it, in its "textures" folder or in an
// extra folder, whatever letter case or foreign folder the file names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ketrel2/io/texture_search.h"
#include "support/image_files.h"

using namespace ketrel2;

namespace {

TEST(TextureSearchTest, FoldersAreTheModelsOwnItsTexturesFolderThenTheExtras) {
  EXPECT_EQ(TextureFoldersFor("scenes/house.3ds", {"/opt/maps", "more/"}),
            (std::vector<std::string>{"scenes/", "scenes/textures/", "scenes/../textures/", "/opt/maps/", "more/"}));
  EXPECT_EQ(TextureFoldersFor("house.3ds"), (std::vector<std::string>{"./", "./textures/", "./../textures/"}));
  EXPECT_EQ(TextureFoldersFor("scenes\\house.3ds"),
            (std::vector<std::string>{"scenes/", "scenes/textures/", "scenes/../textures/"}));
}

TEST(TextureSearchTest, NamesAreFoundInFolderOrderIgnoringCaseAndForeignFolders) {
  TScratchFolder scratch;
  const std::string root = scratch.Path();
  scratch.Write("scene/house.3ds", "model");
  const std::string wood = scratch.Write("scene/wood.tga", "a");
  scratch.Write("scene/Textures/wood.tga", "shadowed by the model's own folder");
  const std::string brick = scratch.Write("scene/Textures/Brick.JPG", "b");
  const std::string roof = scratch.Write("scene/maps/roof.bmp", "c");
  const std::string stone = scratch.Write("extra/stone.bmp", "d");
  const std::string slate = scratch.Write("textures/slate.tga", "e");  // beside the model's folder
  ::mkdir((root + "scene/folder.png").c_str(), 0755);  // a folder is no picture

  const std::vector<std::string> folders = TextureFoldersFor(root + "scene/house.3ds", {root + "extra"});
  struct TCase {
    std::string Name;
    std::string Expected;
  };
  const TCase cases[] = {
      {"wood.tga", wood},
      {"WOOD.TGA", wood},
      {"brick.jpg", brick},
      {"maps\\ROOF.bmp", roof},
      {"C:\\3dsmax\\maps\\stone.bmp", stone},
      {"/home/someone/else/STONE.BMP", stone},
      {stone, stone},
      {"Slate.tga", slate},
      {"missing.png", ""},
      {"folder.png", ""},
      {"", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string found = FindTextureFile(folders, c.Name);
    if (c.Expected.empty()) {
      EXPECT_EQ(found, "");
    } else {
      // The case-tolerant search may spell the folders differently; the file
      // it found must be the expected one.
      struct stat a {}, b {};
      ASSERT_EQ(::stat(found.c_str(), &a), 0) << found;
      ASSERT_EQ(::stat(c.Expected.c_str(), &b), 0);
      EXPECT_EQ(a.st_ino, b.st_ino) << found;
    }
  }
}

}  // namespace
