// Pictures inside a glTF file reach the viewer's textures as bytes: the
// demo's model written as a .glb (its pictures in the file's buffer) and
// read back builds every material's texture in a real context, with the
// texels the same pictures give when they are read from their files, and
// nothing is looked up on disk for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/viewer/viewer_textures.h"
#include "ketrel2/gltf_reader/gltf_reader.h"
#include "ketrel2/gltf/gltf_writer.h"
#include "ketrel2/io/texture_search.h"
#include "ketrel2/model/model.h"
#include "support/gl_context.h"

using namespace ketrel2;

namespace {

std::vector<uint8_t> Texels(GLuint name) { return ReadTexture(name).Texels; }

TEST(GltfTexturesGl, EmbeddedPicturesBuildTheSameTexturesAsTheirFiles) {
  TGlContext context(64, 64);
  ASSERT_TRUE(context.Ok()) << context.Error();
  const std::string demo = std::string(KETREL_SOURCE_DIR) + "/data/meshes/test.txt";
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "gltf_textures_gl";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string glb = (folder / "demo.glb").string();
  {
    TAll3dsMesh original;
    original.LoadFromFile(demo);
    gltf::TGltfOptions options;
    options.TextureFolders = TextureFoldersFor(demo, {});
    gltf::SaveGltfToFile(original, glb, options);
  }

  // The .glb alone in its folder: no picture file is there to be found.
  TViewerTextureBuilder embedded({folder.string() + "/"});
  TAll3dsMesh model;
  model.TextureBuilder = &embedded;
  gltf::LoadGltfFromFile(model, glb);
  ASSERT_EQ(model.NumMaterials, 5);
  EXPECT_TRUE(embedded.Problems().empty()) << embedded.Problems()[0].Map << ": " << embedded.Problems()[0].Reason;

  // The colour pictures alone, from their files, as the same builder makes them.
  TAll3dsMesh fromFiles;
  fromFiles.LoadFromFile(demo);
  TViewerTextureBuilder files(TextureFoldersFor(demo, {}));
  for (size_t m = 0; m < 5; ++m) {
    const T3dsMaterial& read = *model.Materials[m];
    SCOPED_TRACE(read.Name);
    ASSERT_NE(read.TexturePicture, nullptr);
    ASSERT_NE(read.TextureId, 0u);
    T3dsMaterial& plain = *fromFiles.Materials[m];
    plain.HasOpacityMap = plain.HasBumpMap = false;  // glTF holds no bump map; the demo has no opacity map
    files.BuildTexture(plain);
    ASSERT_NE(plain.TextureId, 0u);
    EXPECT_EQ(Texels(read.TextureId), Texels(plain.TextureId));
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
