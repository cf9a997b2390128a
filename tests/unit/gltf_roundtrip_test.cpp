// Our glTF out and then in again: the demo's model (bone-bound wall and
// all), a 3DS scene and a BVH capture come back with the same corners as
// drawn, the same materials and the same skeleton poses at every key time,
// within float tolerance, from .glb and from .gltf files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>  // mkdtemp
#include <filesystem>
#include <stdexcept>

#include "ketrel2/gltf_reader/gltf_reader.h"
#include "ketrel2/gltf/gltf_writer.h"
#include "ketrel2/image/picture.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/texture_search.h"
#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/skeleton/skeleton.h"
#include "support/sphere_scene_3ds.h"

namespace ketrel2 {
namespace {

struct TCorner {
  TVector3 Position;  // as drawn
  TVector3 Normal;
  TTexCoord TexCoord;
};

struct TDrawnTriangle {
  std::array<TCorner, 3> Corners;
  const T3dsMaterial* Material = nullptr;
};

// Every triangle of every mesh in mesh order, its corners placed as drawing
// places them at the rest pose.
std::vector<TDrawnTriangle> DrawnTriangles(const TAll3dsMesh& model) {
  const TSkeleton* skeleton = model.NumSkeletons > 0 ? model.Skeletons[0] : nullptr;
  std::vector<TDrawnTriangle> out;
  for (const T3dsMesh* mesh : model.Meshes) {
    for (size_t f = 0; f < mesh->Faces.size(); ++f) {
      TDrawnTriangle t;
      for (size_t k = 0; k < 3; ++k) {
        const uint16_t v = mesh->Indices[3 * f + k];
        TVector3 p = mesh->Vertices[v];
        const int32_t b = v < mesh->VertexBones.size() ? mesh->VertexBones[v] : -1;
        if (skeleton && b >= 0 && b < skeleton->NumBones) {
          skeleton->Bones[static_cast<size_t>(b)]->Matrix->ApplyRotation(p);
          skeleton->Bones[static_cast<size_t>(b)]->Matrix->ApplyTranslation(p);
        }
        t.Corners[k] = {p, mesh->Normals[mesh->NormalIndices[3 * f + k]], mesh->TexCoords[v]};
      }
      const uint16_t m = mesh->FaceMaterials.empty() ? kNoMaterial : mesh->FaceMaterials[f];
      t.Material = m == kNoMaterial ? nullptr : model.Materials[m];
      out.push_back(t);
    }
  }
  return out;
}

float Length(const TVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void ExpectSameDrawing(const TAll3dsMesh& original, const TAll3dsMesh& back, float scale) {
  const std::vector<TDrawnTriangle> a = DrawnTriangles(original), b = DrawnTriangles(back);
  ASSERT_EQ(a.size(), b.size());
  float worst = 0.0f;
  for (size_t t = 0; t < a.size(); ++t) {
    for (size_t k = 0; k < 3; ++k) {
      const TCorner &x = a[t].Corners[k], &y = b[t].Corners[k];
      const TVector3 d{x.Position.x * scale - y.Position.x, x.Position.y * scale - y.Position.y,
                       x.Position.z * scale - y.Position.z};
      const float tolerance = 1e-5f * std::max(1.0f, Length(y.Position));
      worst = std::max(worst, Length(d) / tolerance);
      ASSERT_LE(Length(d), tolerance) << "triangle " << t << " corner " << k;
      // glTF holds unit normals: compare directions.
      const float nx = Length(x.Normal);
      if (nx > 0.0f) {
        ASSERT_NEAR(x.Normal.x / nx, y.Normal.x, 1e-5f) << "triangle " << t;
        ASSERT_NEAR(x.Normal.y / nx, y.Normal.y, 1e-5f) << "triangle " << t;
        ASSERT_NEAR(x.Normal.z / nx, y.Normal.z, 1e-5f) << "triangle " << t;
      }
      ASSERT_NEAR(x.TexCoord.U, y.TexCoord.U, 1e-6f);
      ASSERT_NEAR(x.TexCoord.V, y.TexCoord.V, 1e-6f);
    }
    ASSERT_EQ(a[t].Material == nullptr, b[t].Material == nullptr) << "triangle " << t;
    if (a[t].Material) {
      EXPECT_EQ(a[t].Material->Name, b[t].Material->Name);
      for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(a[t].Material->Diffuse[c], b[t].Material->Diffuse[c], 1e-6f);
      EXPECT_EQ(a[t].Material->TwoSided, b[t].Material->TwoSided);
      EXPECT_EQ(a[t].Material->Alpha < 1.0f, b[t].Material->Alpha < 1.0f);
    }
  }
}

// The bones' matrices at each key time of `original`, against the same
// times of `back` (whose frames may lie on another grid).
void ExpectSamePoses(const TSkeleton& original, const TSkeleton& back, float scale) {
  ASSERT_GE(back.NumBones, original.NumBones);
  const TPoseSampler a(original), b(back);
  std::vector<int32_t> frames = a.KeyFrames();
  if (frames.empty()) frames.push_back(0);
  for (int32_t frame : frames) {
    const double seconds = (frame - frames.front()) * original.FrameTime;
    const TSkeletonPose x = a.Sample(frame), y = b.Sample(seconds / back.FrameTime);
    for (size_t i = 0; i < static_cast<size_t>(original.NumBones); ++i) {
      const TMatrix44 &p = x.Matrices[i].Elements, &q = y.Matrices[i].Elements;
      for (size_t e = 0; e < 16; ++e) {
        const float expected = (e >= 12 && e < 15) ? p[e] * scale : p[e];
        ASSERT_NEAR(expected, q[e], 2e-4f * std::max(1.0f, std::fabs(expected)))
            << "bone " << i << " element " << e << " at frame " << frame;
      }
    }
  }
}

// A fresh folder of this test's own: several builds' tests may run at once.
std::filesystem::path Scratch(const std::string& name) {
  std::string pattern = (std::filesystem::path(testing::TempDir()) / ("gltf_roundtrip_" + name + "_XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder from " + pattern);
  return pattern;
}

// Out as .glb and as .gltf, and back.
template <typename TCheck>
void RoundTrip(const TAll3dsMesh& original, const gltf::TGltfOptions& out, const gltf::TGltfReadOptions& in,
               const std::string& name, TCheck check) {
  const std::filesystem::path folder = Scratch(name);
  for (const char* extension : {".glb", ".gltf"}) {
    SCOPED_TRACE(extension);
    const std::string file = (folder / (name + extension)).string();
    gltf::SaveGltfToFile(original, file, out);
    TAll3dsMesh back;
    std::vector<std::string> warnings;
    gltf::LoadGltfFromFile(back, file, in, &warnings);
    check(back);
  }
  std::filesystem::remove_all(folder);
}

TEST(GltfRoundTrip, DemoModelComesBackAsDrawnWithItsMaterialsAndSkeleton) {
  TAll3dsMesh original;
  original.LoadFromFile(std::string(KETREL_SOURCE_DIR) + "/data/meshes/test.txt");
  ASSERT_EQ(original.NumMeshes, 5);
  gltf::TGltfOptions out;
  out.TextureFolders = TextureFoldersFor(std::string(KETREL_SOURCE_DIR) + "/data/meshes/test.txt", {});
  RoundTrip(original, out, {}, "demo", [&](const TAll3dsMesh& back) {
    EXPECT_EQ(back.NumMeshes, original.NumMeshes);
    for (int32_t i = 0; i < original.NumMeshes; ++i) EXPECT_EQ(back.Meshes[i]->Name, original.Meshes[i]->Name);
    ExpectSameDrawing(original, back, 1.0f);
    ASSERT_EQ(back.NumSkeletons, 1);
    ExpectSamePoses(*original.Skeletons[0], *back.Skeletons[0], 1.0f);
    // The wall is still drawn through its bones.
    const T3dsMesh& wall = *back.Meshes[4];
    EXPECT_NE(std::count(wall.VertexBones.begin(), wall.VertexBones.end(), -1),
              static_cast<std::ptrdiff_t>(wall.VertexBones.size()));
    // Its pictures come back as the pictures the writer embedded or wrote.
    for (const T3dsMaterial* material : back.Materials) EXPECT_TRUE(material->HasTexture) << material->Name;
  });
}

TEST(GltfRoundTrip, ThreeDsSceneComesBackAtTheExportsUnitFactor) {
  TSphereScene scene;
  scene.Spheres = 3;
  scene.Rings = 8;
  scene.Segments = 9;
  const std::string bytes = SphereScene3ds(scene);
  const std::filesystem::path folder = Scratch("scene_3ds");
  const std::string file = (folder / "spheres.3ds").string();
  WriteFileSafely(file, bytes);
  TAll3dsMesh original;
  original.LoadFromFile(file);
  RoundTrip(original, {}, {}, "spheres", [&](const TAll3dsMesh& back) {
    // One library mesh per primitive: each sphere's two material groups.
    EXPECT_GE(back.NumMeshes, original.NumMeshes);
    // The export may change units: the factor it chose, from the boxes.
    const float factor = (back.BoundsMax.x - back.BoundsMin.x) / (original.BoundsMax.x - original.BoundsMin.x);
    EXPECT_TRUE(std::fabs(factor - 1.0f) < 1e-5f || std::fabs(factor - 10.0f) < 1e-4f) << factor;
    ExpectSameDrawing(original, back, factor);
  });
  std::filesystem::remove_all(folder);
}

TEST(GltfRoundTrip, BvhCaptureComesBackWithItsPosesAtEveryKeyTime) {
  for (const char* fixture : {"branching.bvh", "six_channel_root.bvh", "two_roots.bvh"}) {
    SCOPED_TRACE(fixture);
    TAll3dsMesh original;
    TSkeleton* skeleton = original.CreateSkeleton();
    original.Skeletons.push_back(skeleton);
    original.NumSkeletons = 1;
    skeleton->LoadFromFile(std::string(KETREL_FIXTURES) + "/bvh/" + fixture);
    ASSERT_TRUE(TPoseSampler(*skeleton).HasKeys());
    gltf::TGltfOptions out;
    out.Up = TUpAxis::Y;
    gltf::TGltfReadOptions in;
    in.Up = TUpAxis::Y;
    RoundTrip(original, out, in, "bvh", [&](const TAll3dsMesh& back) {
      ASSERT_EQ(back.NumSkeletons, 1);
      for (int32_t i = 0; i < skeleton->NumBones; ++i)
        EXPECT_EQ(back.Skeletons[0]->Bones[static_cast<size_t>(i)]->BoneName,
                  skeleton->Bones[static_cast<size_t>(i)]->BoneName);
      ExpectSamePoses(*skeleton, *back.Skeletons[0], 1.0f);
    });
  }
}

}  // namespace
}  // namespace ketrel2

namespace ketrel2 {
namespace {

// The pixels a material's embedded picture decodes to.
TPicture EmbeddedPixels(const T3dsMaterial& material) {
  return DecodePicture(material.TexturePicture->Bytes, TPictureFormats::WithPng);
}

TEST(GltfRoundTrip, PicturesInsideAGltfFileGoOutAgainWithNoFilesBesideIt) {
  // The demo model's pictures, embedded by a first conversion; the second
  // conversion has no picture files to find, only the ones the file held.
  TAll3dsMesh original;
  original.LoadFromFile(std::string(KETREL_SOURCE_DIR) + "/data/meshes/test.txt");
  gltf::TGltfOptions first;
  first.TextureFolders = TextureFoldersFor(std::string(KETREL_SOURCE_DIR) + "/data/meshes/test.txt", {});
  const std::filesystem::path folder = Scratch("embedded_again");
  const std::string once = (folder / "once.glb").string();
  gltf::SaveGltfToFile(original, once, first);
  TAll3dsMesh loaded;
  gltf::LoadGltfFromFile(loaded, once, {}, nullptr);
  ASSERT_EQ(loaded.NumMaterials, original.NumMaterials);

  for (const char* extension : {".glb", ".gltf"}) {
    SCOPED_TRACE(extension);
    const std::filesystem::path again = Scratch(std::string("embedded_again_out") + (extension + 1));
    const std::string twice = (again / (std::string("twice") + extension)).string();
    std::vector<std::string> warnings;
    gltf::SaveGltfToFile(loaded, twice, {}, &warnings);
    for (const std::string& warning : warnings)
      EXPECT_EQ(warning.find("picture"), std::string::npos) << warning;
    TAll3dsMesh back;
    std::vector<std::string> readWarnings;
    gltf::LoadGltfFromFile(back, twice, {}, &readWarnings);
    EXPECT_TRUE(readWarnings.empty()) << readWarnings.front();
    ASSERT_EQ(back.NumMaterials, loaded.NumMaterials);
    for (int32_t m = 0; m < loaded.NumMaterials; ++m) {
      const T3dsMaterial& before = *loaded.Materials[static_cast<size_t>(m)];
      const T3dsMaterial& after = *back.Materials[static_cast<size_t>(m)];
      ASSERT_TRUE(before.TexturePicture) << before.Name;
      ASSERT_TRUE(after.HasTexture) << after.Name << " lost its picture";
      // A .glb holds its pictures; a .gltf names the files written beside it.
      const TPicture a = EmbeddedPixels(before);
      const TPicture b = after.TexturePicture
                             ? EmbeddedPixels(after)
                             : DecodePicture(TFileStream((again / after.TextureName).string()).ReadRest(),
                                             TPictureFormats::WithPng);
      EXPECT_EQ(a.Width, b.Width);
      EXPECT_EQ(a.Height, b.Height);
      EXPECT_EQ(a.HasAlpha, b.HasAlpha);
      EXPECT_EQ(a.Pixels, b.Pixels) << after.Name;
    }
    std::filesystem::remove_all(again);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ketrel2
