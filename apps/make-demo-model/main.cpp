// make-demo-model: writes the demo's model and its textures.
//   make-demo-model [FOLDER]   (default "data")
// creates FOLDER/meshes/test.txt and the pictures in FOLDER/textures/, every
// one drawn here: TGA, JPEG and BMP, one bump map among them. The output is
// the same on every run; the repository holds it beside this program.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "apps/make-demo-model/demo_model.h"
#include "apps/make-demo-model/pictures.h"

using namespace ketrel2;

int main(int argc, char** argv) {
  try {
    std::filesystem::path folder = argc > 1 ? argv[1] : "data";
    std::filesystem::create_directories(folder / "meshes");
    std::filesystem::create_directories(folder / "textures");
    const std::string textures = (folder / "textures").string() + "/";

    WriteTga(CratePicture(), textures + "crate.tga");
    WriteJpeg(DrumPicture(), textures + "drum.jpg", 90);
    WriteBmp(FloorPicture(), textures + "floor.bmp");
    WriteTga(WedgePicture(), textures + "wedge.tga");
    WriteJpeg(WallPicture(), textures + "wall.jpg", 90);
    WriteBmp(WallHeightPicture(), textures + "wallbump.bmp");

    std::ofstream model(folder / "meshes" / "test.txt", std::ios::binary);
    model << TextModelFile(BuildDemoModel());
    model.close();
    if (!model) throw std::runtime_error("cannot write " + (folder / "meshes" / "test.txt").string());
    std::printf("wrote %s\n", (folder / "meshes" / "test.txt").string().c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-demo-model: %s\n", error.what());
    return 1;
  }
}
