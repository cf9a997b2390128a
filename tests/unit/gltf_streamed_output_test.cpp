// The glTF files as the writer streams them: the meshes' data is made in a
// small reused block, piece by piece on several threads, and written at its
// place in the file. Whatever the block's size, every byte of every file is
// the same, and the same as the data of a document built whole in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>  // mkdtemp
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ketrel2/gltf/gltf_writer.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/texture_search.h"
#include "ketrel2/model/model.h"
#include "ketrel2/model/writer_3ds.h"
#include "ketrel2/skeleton/skeleton.h"
#include "support/model_builder.h"

using namespace ketrel2;

namespace {

const std::string kDemoModel = std::string(KETREL_SOURCE_DIR) + "/data/meshes/test.txt";

// A fresh folder of this test's own (several builds' tests may run at
// once), removed with everything in it.
class TOwnFolder {
 public:
  TOwnFolder() {
    std::string pattern = (std::filesystem::path(testing::TempDir()) / "gltf_streamed_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder from " + pattern);
    path_ = pattern + "/";
  }
  ~TOwnFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TOwnFolder(const TOwnFolder&) = delete;
  TOwnFolder& operator=(const TOwnFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

uint32_t U32(const std::string& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// Every file of a folder, by name, with its bytes.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = TFileStream(entry.path().string()).ReadRest();
  return files;
}

// A model whose data is hard to cut into pieces: positions that are not
// finite and bounds reached in different places, normals that must be
// scaled or replaced by their triangle's face normal (which needs positions
// far from the normal's own), texture coordinates that are not finite, two
// runs of materials with an odd number of short indices (padding between
// views), and a second mesh of 65,536 vertices with 32-bit indices.
void AddHardMeshes(TAll3dsMesh& model) {
  AddMaterial(model, 1, 0, 0);
  AddMaterial(model, 0, 1, 0);
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<TVector3> points, normals;
  std::vector<TTexCoord> texCoords;
  std::vector<TTriangle> triangles;
  for (int i = 0; i < 61; ++i) {
    const float f = static_cast<float>(i);
    points.push_back({std::sin(f) * f, std::cos(f) * 100.0f, i == 17 ? std::nanf("") : (i == 40 ? -inf : f * 0.5f)});
    normals.push_back(i % 5 == 0 ? TVector3{0, 0, 0} : (i % 3 == 0 ? TVector3{f, 1, 2} : TVector3{0, 1, 0}));
    texCoords.push_back({i == 23 ? inf : f / 60.0f, i == 29 ? std::nanf("") : 1.0f - f / 60.0f});
  }
  for (uint16_t k = 0; k + 2 < 61; k += 3)
    triangles.push_back({static_cast<uint16_t>(60 - k), static_cast<uint16_t>(k / 2), static_cast<uint16_t>(k + 2)});
  T3dsMesh* mesh = AddMesh(model, points, triangles, 0, normals, texCoords);
  for (size_t f = 0; f < mesh->FaceMaterials.size(); ++f) mesh->FaceMaterials[f] = f < 7 ? 0 : 1;

  std::vector<TVector3> many(65536);
  for (size_t i = 0; i < many.size(); ++i)
    many[i] = {static_cast<float>(i % 251), static_cast<float>(i / 251), static_cast<float>(i % 7) - 3.0f};
  std::vector<TTriangle> fan;
  for (uint32_t k = 1; k + 1 < many.size(); k += 2)
    fan.push_back({0, static_cast<uint16_t>(k), static_cast<uint16_t>(k + 1)});
  fan.push_back({65535, 0, 1});
  AddMesh(model, many, fan, 1);
}

// Bones past 255 make 16-bit joints; some vertices are bound, some not.
void AddSkinnedMesh(TAll3dsMesh& model) {
  TSkeleton* skeleton = model.CreateSkeleton();
  for (int b = 0; b < 300; ++b)
    AddBone(*skeleton, "bone" + std::to_string(b), b == 0 ? "" : "bone0", {static_cast<float>(b), 1, 2},
            {0.01f * static_cast<float>(b), 0.2f, -0.3f});
  BuildBoneMatrices(*skeleton);
  model.Skeletons.push_back(skeleton);
  model.NumSkeletons = 1;
  T3dsMesh* mesh = AddFloor(model, 0, 0, 4, 4, 1, 12);
  mesh->VertexBones.resize(mesh->Vertices.size());
  for (size_t v = 0; v < mesh->VertexBones.size(); ++v)
    mesh->VertexBones[v] = v % 4 == 3 ? -1 : static_cast<int32_t>((v * 37) % 300);
}

struct TModelCase {
  const char* Label;
  // Fills the model; `folder` is a scratch folder for files it needs, and
  // `textures` receives the folders its maps are in.
  void (*Make)(TAll3dsMesh& model, const TOwnFolder& folder, std::vector<std::string>& textures);
  std::vector<size_t> BlockSizes;
};

const std::vector<size_t> kSmallBlocks = {1, 13, 1000, 65536, size_t{4} << 20};

const TModelCase kModels[] = {
    {"the demo model",
     [](TAll3dsMesh& model, const TOwnFolder&, std::vector<std::string>& textures) {
       model.LoadFromFile(kDemoModel);
       textures = TextureFoldersFor(kDemoModel, {});
     },
     kSmallBlocks},
    {"a skinned text model",
     [](TAll3dsMesh& model, const TOwnFolder&, std::vector<std::string>&) {
       model.LoadFromFile(std::string(KETREL_FIXTURES) + "/text/skinned.txt");
     },
     kSmallBlocks},
    {"a model of 300 bones",
     [](TAll3dsMesh& model, const TOwnFolder&, std::vector<std::string>&) { AddSkinnedMesh(model); },
     kSmallBlocks},
    {"a textured 3DS",
     [](TAll3dsMesh& model, const TOwnFolder& folder, std::vector<std::string>& textures) {
       TAll3dsMesh demo;
       demo.LoadFromFile(kDemoModel);
       const std::string file = folder.Path() + "scene.3ds";
       Save3dsToFile(demo, file);
       model.LoadFromFile(file);
       textures = TextureFoldersFor(kDemoModel, {});
       ASSERT_TRUE(model.Materials.size() > 0 && model.Materials[0]->HasTexture);
     },
     kSmallBlocks},
    {"an empty mesh",
     [](TAll3dsMesh& model, const TOwnFolder&, std::vector<std::string>&) { AddMesh(model, {}, {}); },
     kSmallBlocks},
    {"no meshes", [](TAll3dsMesh&, const TOwnFolder&, std::vector<std::string>&) {}, kSmallBlocks},
    {"an empty mesh among others",
     [](TAll3dsMesh& model, const TOwnFolder&, std::vector<std::string>&) {
       AddBox(model, {0, 0, 0}, {1, 2, 3});
       AddMesh(model, {{0, 0, 0}}, {});
       AddFloor(model, -1, -1, 1, 1, 0, 3);
     },
     kSmallBlocks},
    {"hard data", [](TAll3dsMesh& model, const TOwnFolder&, std::vector<std::string>&) { AddHardMeshes(model); },
     {1000, 65536, size_t{4} << 20}},
};

// Writes the model to OUT.EXT in a folder of its own with a block of
// `block` bytes; returns the files and the warnings.
std::map<std::string, std::string> Written(const TAll3dsMesh& model, gltf::TGltfOptions options,
                                           const std::string& folder, const std::string& ext, size_t block,
                                           std::vector<std::string>& warnings) {
  const std::string into = folder + "block" + std::to_string(block) + "-" + ext + "/";
  std::filesystem::create_directories(into);
  options.BlockBytes = block;
  gltf::SaveGltfToFile(model, into + "out." + ext, options, &warnings);
  return FilesIn(into);
}

TEST(GltfStreamedFiles, EveryBlockSizeWritesTheSameBytesAsTheDocumentBuiltWhole) {
  for (const TModelCase& c : kModels) {
    SCOPED_TRACE(c.Label);
    TOwnFolder folder;
    TAll3dsMesh model;
    gltf::TGltfOptions options;
    c.Make(model, folder, options.TextureFolders);
    options.Name = c.Label;

    for (const std::string ext : {"glb", "gltf"}) {
      SCOPED_TRACE(ext);
      // The whole buffer made as one piece.
      std::vector<std::string> wholeWarnings;
      const auto whole =
          Written(model, options, folder.Path(), ext, std::numeric_limits<size_t>::max(), wholeWarnings);
      for (size_t block : c.BlockSizes) {
        SCOPED_TRACE("block of " + std::to_string(block) + " bytes");
        std::vector<std::string> warnings;
        const auto files = Written(model, options, folder.Path(), ext, block, warnings);
        EXPECT_EQ(warnings, wholeWarnings);
        ASSERT_EQ(files.size(), whole.size());
        for (const auto& [name, bytes] : whole) {
          ASSERT_EQ(files.count(name), 1u) << name;
          // Not EXPECT_EQ on the bytes: a mismatch of megabytes would fill
          // the log. The first differing byte tells where.
          const std::string& other = files.at(name);
          EXPECT_EQ(other.size(), bytes.size()) << name;
          size_t first = 0;
          while (first < bytes.size() && first < other.size() && bytes[first] == other[first]) ++first;
          EXPECT_EQ(first, std::min(bytes.size(), other.size())) << name << " differs from byte " << first;
        }
      }

      // Against the document built with its whole buffer in memory.
      std::vector<std::string> heldWarnings;
      const gltf::TAsset held = gltf::BuildAsset(model, options, ext == "glb", &heldWarnings);
      EXPECT_EQ(heldWarnings, wholeWarnings);
      if (ext == "glb") {
        const std::string& file = whole.at("out.glb");
        const std::string built = gltf::GlbBytes(held);
        ASSERT_GE(file.size(), 20u);
        EXPECT_EQ(U32(file, 8), file.size());
        const uint32_t room = U32(file, 12);
        std::string json = file.substr(20, room);
        json.erase(json.find_last_not_of(' ') + 1);
        std::string builtJson = built.substr(20, U32(built, 12));
        builtJson.erase(builtJson.find_last_not_of(' ') + 1);
        EXPECT_EQ(json, builtJson);
        EXPECT_EQ(file.substr(20 + room), built.substr(20 + U32(built, 12)));
      } else {
        if (held.ByteLength() == 0) {
          EXPECT_EQ(whole.count("out.glbuf"), 0u);
        } else {
          ASSERT_EQ(whole.count("out.glbuf"), 1u);
          EXPECT_TRUE(whole.at("out.glbuf") == std::string(held.Binary.view())) << "the buffer file";
        }
      }
    }
  }
}

}  // namespace
