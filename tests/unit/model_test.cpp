// The model classes: defaults, ownership, the loader choice by extension,
// look-ups, boxes, draw order, scale and pivots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <unistd.h>  // getpid

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/model/texture_builder.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

// A texture handle that notes its own destruction.
class TNotingHandle : public TTextureHandle {
 public:
  TNotingHandle(std::vector<int>& destroyed, int id) : destroyed_(destroyed), id_(id) {}
  ~TNotingHandle() override { destroyed_.push_back(id_); }

 private:
  std::vector<int>& destroyed_;
  int id_;
};

// A builder that notes the materials it is asked for, in order, and gives
// each one a handle; it fails on a material named "fails".
class TNotingBuilder : public TTextureBuilder {
 public:
  void BuildTexture(T3dsMaterial& material) override {
    Asked.push_back(material.Name);
    if (material.Name == "fails") throw TException("Cannot open file fails.tga");
    material.Texture = std::make_unique<TNotingHandle>(Destroyed, static_cast<int>(Asked.size()));
    material.TextureId = static_cast<uint32_t>(Asked.size());
  }
  std::vector<std::string> Asked;
  std::vector<int> Destroyed;
};

// A mesh whose triangles are the given vertex indices, in a model of its own.
T3dsMesh* AddMesh(TAll3dsMesh& model, std::vector<TVector3> vertices, std::vector<uint16_t> indices,
                  std::vector<uint16_t> faceMaterials = {}) {
  T3dsMesh* mesh = model.CreateMesh();
  mesh->NumVertices = static_cast<int32_t>(vertices.size());
  mesh->Vertices = std::move(vertices);
  mesh->NumIndices = static_cast<int32_t>(indices.size());
  mesh->Indices = std::move(indices);
  mesh->FaceMaterials = std::move(faceMaterials);
  model.DrawOrder.push_back(model.NumMeshes);
  model.Meshes.push_back(mesh);
  ++model.NumMeshes;
  return mesh;
}

T3dsMaterial* AddMaterial(TAll3dsMesh& model, const std::string& name, float alpha = 1.0f) {
  T3dsMaterial* material = model.CreateMaterial();
  material->Name = name;
  material->Alpha = alpha;
  model.Materials.push_back(material);
  ++model.NumMaterials;
  return material;
}

// One mesh per entry, each with one triangle of the given material.
std::vector<int32_t> SortedOrder(const std::vector<float>& meshAlphas) {
  TAll3dsMesh model;
  for (size_t i = 0; i < meshAlphas.size(); ++i) {
    // Appended, not "m" + std::to_string(i): GCC 12 at -O3 gives a false
    // -Wrestrict on a literal joined to a temporary string (its bug 105329).
    std::string name = "m";
    name += std::to_string(i);
    AddMaterial(model, name, meshAlphas[i]);
    AddMesh(model, {{0, 0, 0}}, {0, 0, 0}, {static_cast<uint16_t>(i)});
  }
  model.SortDrawOrder();
  return model.DrawOrder;
}

void ExpectVector(const TVector3& v, float x, float y, float z) {
  EXPECT_EQ(v, (TVector3{x, y, z})) << v.x << " " << v.y << " " << v.z;
}

}  // namespace

TEST(Model, NewObjectsHaveTheirDefaults) {
  TAll3dsMesh model;
  EXPECT_EQ(model.ActiveSkeleton, 0);
  EXPECT_FALSE(model.HasBones);
  EXPECT_EQ(model.Scale, 0.0f);
  EXPECT_EQ(model.NumMeshes + model.NumMaterials + model.NumSkeletons, 0);
  EXPECT_TRUE(model.Meshes.empty() && model.Materials.empty() && model.Skeletons.empty() && model.DrawOrder.empty());
  ExpectVector(model.BoundsMin, 0, 0, 0);
  ExpectVector(model.BoundsMax, 0, 0, 0);
  EXPECT_TRUE(model.FileName.empty() && model.TexturePath.empty());
  EXPECT_EQ(model.TextureBuilder, nullptr);

  T3dsMesh* mesh = model.CreateMesh();
  EXPECT_EQ(mesh->Owner, &model);
  EXPECT_EQ(mesh->NumVertices + mesh->NumIndices, 0);
  ExpectVector(mesh->Pivot, 0, 0, 0);
  EXPECT_TRUE(mesh->Name.empty() && mesh->Vertices.empty() && mesh->Faces.empty() && mesh->FaceMaterials.empty());

  T3dsMaterial* material = model.CreateMaterial();
  EXPECT_EQ(material->Owner, &model);
  EXPECT_EQ(material->Alpha, 1.0f);
  for (const TColourBGR* colour : {&material->Ambient, &material->Diffuse, &material->Specular})
    EXPECT_EQ(*colour, (TColourBGR{0, 0, 0}));
  EXPECT_FALSE(material->HasTexture || material->HasBumpMap || material->HasOpacityMap || material->HasAmbient ||
               material->HasDiffuse || material->HasSpecular || material->TwoSided);
  EXPECT_TRUE(material->Name.empty() && material->TextureName.empty() && material->BumpMapName.empty() &&
              material->OpacityMapName.empty());
  EXPECT_EQ(material->Texture, nullptr);
  EXPECT_EQ(material->TextureId, 0u);

  TSkeleton* skeleton = model.CreateSkeleton();
  EXPECT_EQ(skeleton->Owner, &model);

  T3dsFace face = MakeFace(4, 5, 6, 7, 8, 9);
  EXPECT_EQ(face.Vertex, (std::array<uint16_t, 3>{4, 5, 6}));
  EXPECT_EQ(face.Normal, (std::array<uint16_t, 3>{7, 8, 9}));
  const uint16_t edges[3][2] = {{4, 5}, {5, 6}, {6, 4}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(face.Edges[k].V1, edges[k][0]);
    EXPECT_EQ(face.Edges[k].V2, edges[k][1]);
    EXPECT_EQ(face.Edges[k].Counter, 0);
  }
}

TEST(Model, DestroysWhatItOwnsMostRecentFirst) {
  std::vector<int> destroyed;
  {
    TAll3dsMesh model;
    for (int id = 1; id <= 3; ++id) {
      model.CreateMesh();
      T3dsMaterial* material = model.CreateMaterial();  // not placed in any list: still owned
      material->HasTexture = true;
      material->Texture = std::make_unique<TNotingHandle>(destroyed, id);
      model.CreateSkeleton()->CreateBone();
    }
    EXPECT_TRUE(destroyed.empty());
  }
  EXPECT_EQ(destroyed, (std::vector<int>{3, 2, 1}));
}

class ModelFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("ketrel2-model-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// The loaders may still be stand-ins: the choice is seen through the name
// that fails to open ("Cannot open file" comes only from a loader that ran).
TEST_F(ModelFiles, LoaderIsChosenByTheLastFourCharactersWithoutRegardToCase) {
  struct Case {
    std::string name;
    bool loads;
  };
  const Case cases[] = {
      {"absent.txt", true}, {"absent.TXT", true}, {"absent.Txt", true}, {"absent.3DS", true},
      {"absent.3ds", true}, {"absent.bin", true}, {"absent.BiN", true}, {".txt", true},
      {"absent.obj", false}, {"absent.txt.bak", false}, {"a.tx", false}, {"txt", false},
      {"", false},          {"absent.bvh", false},
  };
  for (const Case& c : cases) {
    TAll3dsMesh model;
    std::string name = c.name.empty() ? c.name : (dir_ / c.name).string();
    std::string error;
    try {
      model.LoadFromFile(name);
    } catch (const TException& e) {
      error = e.what();
    }
    EXPECT_EQ(model.FileName, name);
    EXPECT_EQ(error, c.loads ? "Cannot open file " + name : "") << c.name;
    EXPECT_EQ(model.NumMeshes + model.NumMaterials, 0) << c.name;
    EXPECT_TRUE(model.Meshes.empty() && model.Materials.empty()) << c.name;
  }
}

TEST(Model, GetMeshGetMaterialAndFindMaterial) {
  TAll3dsMesh model;
  EXPECT_EQ(model.FindMaterial(""), -1);  // no materials
  EXPECT_EQ(model.FindMaterial("CHROME"), -1);
  T3dsMesh* mesh = AddMesh(model, {}, {});
  T3dsMaterial* wood = AddMaterial(model, "WOOD");
  AddMaterial(model, "Chrome");
  AddMaterial(model, "chrome");
  AddMaterial(model, "");
  AddMaterial(model, "\xC3\x89TAIN");  // É in UTF-8 does not fold
  EXPECT_EQ(model.GetMesh(0), mesh);
  EXPECT_EQ(model.GetMaterial(0), wood);

  struct Case {
    const char* name;
    int32_t index;
  };
  const Case cases[] = {{"wood", 0}, {"WOOD", 0}, {"wOoD", 0}, {"CHROME", 1}, {"chrome", 1},  // the first wins
                        {"", 3},     {"woo", -1}, {"wood ", -1}, {"\xC3\xA9tain", -1}, {"\xC3\x89tain", 4}};
  for (const Case& c : cases) EXPECT_EQ(model.FindMaterial(c.name), c.index) << c.name;

  model.NumMaterials = 0;  // only the counted materials are looked at
  EXPECT_EQ(model.FindMaterial("wood"), -1);
}

TEST(Model, BoxesCountUsedVerticesAndTheModelBoxHoldsTheOrigin) {
  TAll3dsMesh model;
  // Vertex 3 is used by no triangle and lies far outside.
  T3dsMesh* a = AddMesh(model, {{2, 1, 1}, {5, 3, 2}, {3, 4, 6}, {100, -100, 100}}, {0, 1, 2});
  // No triangles: keeps whatever box it had and does not count.
  T3dsMesh* empty = AddMesh(model, {{-50, -50, -50}}, {});
  empty->BoundsMin = {9, 9, 9};
  empty->BoundsMax = {9, 9, 9};
  model.CalcBounds();
  ExpectVector(a->BoundsMin, 2, 1, 1);
  ExpectVector(a->BoundsMax, 5, 4, 6);
  ExpectVector(empty->BoundsMin, 9, 9, 9);
  ExpectVector(model.BoundsMin, 0, 0, 0);  // x from 2 to 5, yet the minimum is 0
  ExpectVector(model.BoundsMax, 5, 4, 6);

  AddMesh(model, {{-1, 0.5f, -2}, {-3, 0.25f, -1}}, {0, 1, 1});
  model.CalcBounds();
  ExpectVector(model.BoundsMin, -3, 0, -2);
  ExpectVector(model.BoundsMax, 5, 4, 6);
}

TEST(Model, BoxesPassOverCornersNamingNoVertex) {
  // A file with a bad index must not make the box read outside the list.
  TAll3dsMesh model;
  T3dsMesh* mesh = AddMesh(model, {{1, 1, 1}, {2, 3, 4}}, {7, 0, 1, 65535, 1, 0});
  mesh->NumIndices = 9;  // more than the list holds
  model.CalcBounds();
  ExpectVector(mesh->BoundsMin, 1, 1, 1);
  ExpectVector(mesh->BoundsMax, 2, 3, 4);
  ExpectVector(model.BoundsMax, 2, 3, 4);
}

TEST(Model, MeshBoxesMoveOnlyForPointsStrictlyBeyondThem) {
  // A bound moves only when a point lies strictly beyond it: of two zeros the
  // first one met stays, and a NaN coordinate after the first corner moves
  // nothing, while one at the first corner stays for good.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TAll3dsMesh model;
  T3dsMesh* zeros = AddMesh(model, {{0.0f, -0.0f, 1}, {-0.0f, 0.0f, 2}, {nan, 3, nan}}, {0, 1, 2});
  T3dsMesh* first = AddMesh(model, {{nan, 1, 1}, {-5, 2, 0}, {5, -2, 3}}, {0, 1, 2});
  model.CalcBounds();
  EXPECT_FALSE(std::signbit(zeros->BoundsMin.x));
  EXPECT_TRUE(std::signbit(zeros->BoundsMin.y));
  EXPECT_FALSE(std::signbit(zeros->BoundsMax.x));
  ExpectVector(zeros->BoundsMax, 0, 3, 2);
  EXPECT_EQ(zeros->BoundsMin.z, 1.0f);
  EXPECT_TRUE(std::isnan(first->BoundsMin.x));
  EXPECT_TRUE(std::isnan(first->BoundsMax.x));
  ExpectVector(TVector3{0, first->BoundsMin.y, first->BoundsMin.z}, 0, -2, 0);
  ExpectVector(TVector3{0, first->BoundsMax.y, first->BoundsMax.z}, 0, 2, 3);
}

TEST(Model, SortDrawOrderMovesTransparentMeshesToTheEnd) {
  const float T = 0.5f, O = 1.0f;
  struct Case {
    std::vector<float> alphas;
    std::vector<int32_t> order;
  };
  const Case cases[] = {
      {{}, {}},
      {{T}, {0}},  // one mesh: never examined
      {{O, T, O}, {0, 2, 1}},
      {{T, O, T}, {1, 2, 0}},  // 2,1,0 after the first exchange, then 1,2,0
      {{T, T, T}, {1, 2, 0}},
      {{O, O, O}, {0, 1, 2}},
      {{T, O, O, O}, {3, 1, 2, 0}},  // the opaque meshes' order is not kept
      {{O, O, T}, {0, 1, 2}},        // the last position is never examined
      {{1.0f, 0.999f}, {0, 1}},
      {{0.999f, 1.0f}, {1, 0}},      // 0.999 is transparent, 1.0 exactly is opaque
  };
  for (const Case& c : cases) EXPECT_EQ(SortedOrder(c.alphas), c.order) << testing::PrintToString(c.alphas);
}

TEST(Model, SortDrawOrderLooksAtEveryValidMaterialOfAMesh) {
  TAll3dsMesh model;
  AddMaterial(model, "solid", 1.0f);
  AddMaterial(model, "glass", 0.3f);
  // Mesh 0: no material, an index past the list, then solid, then glass.
  AddMesh(model, {}, {}, {kNoMaterial, 5, 0, 1});
  AddMesh(model, {}, {}, {});            // no FaceMaterials at all: opaque
  AddMesh(model, {}, {}, {0, 0, 0});
  model.SortDrawOrder();
  EXPECT_EQ(model.DrawOrder, (std::vector<int32_t>{2, 1, 0}));

  // An index not below NumMaterials is skipped even when the list is longer.
  TAll3dsMesh counted;
  AddMaterial(counted, "solid", 1.0f);
  AddMaterial(counted, "glass", 0.3f);
  counted.NumMaterials = 1;
  AddMesh(counted, {}, {}, {1});
  AddMesh(counted, {}, {}, {0});
  counted.SortDrawOrder();
  EXPECT_EQ(counted.DrawOrder, (std::vector<int32_t>{0, 1}));
}

TEST(Model, ScaleAndPivotsMoveOnlyTheVertices) {
  TAll3dsMesh model;
  T3dsMesh* mesh = AddMesh(model, {{10, 20, -30}, {0, 5, 1}}, {0, 1, 1});
  mesh->Normals = {{0, 0, 1}};
  mesh->Pivot = {1, 2, 3};
  mesh->BoundsMax = {7, 7, 7};
  T3dsMesh* none = AddMesh(model, {{4, 4, 4}}, {});
  none->NumVertices = 0;  // counts, not list lengths, say what is walked
  model.Scale = 0.1f;
  model.ApplyScale();
  ExpectVector(mesh->Vertices[0], 10 * 0.1f, 20 * 0.1f, -30 * 0.1f);
  EXPECT_NEAR(mesh->Vertices[0].x, 1.0f, 1e-6f);
  EXPECT_NEAR(mesh->Vertices[0].z, -3.0f, 1e-6f);
  ExpectVector(none->Vertices[0], 4, 4, 4);
  ExpectVector(mesh->Normals[0], 0, 0, 1);
  ExpectVector(mesh->Pivot, 1, 2, 3);
  ExpectVector(mesh->BoundsMax, 7, 7, 7);

  model.Scale = 2.0f;
  model.ApplyScale();
  model.ApplyPivots();
  ExpectVector(mesh->Vertices[1], -1, -1, 0.1f * 2.0f - 3.0f);
  ExpectVector(none->Vertices[0], 4, 4, 4);
  ExpectVector(mesh->Normals[0], 0, 0, 1);
}

TEST(Model, TexturesAreBuiltInMaterialOrderByTheInstalledBuilderOnly) {
  for (bool install : {true, false}) {
    SCOPED_TRACE(install);
    TNotingBuilder builder;
    {
      TAll3dsMesh model;
      if (install) model.TextureBuilder = &builder;
      for (const char* name : {"plain", "first", "fails", "never"}) {
        T3dsMaterial* material = AddMaterial(model, name);
        material->HasTexture = true;
        material->TextureName = std::string(name) + ".tga";
      }
      model.CreateMaterial()->Name = "unlisted";  // owned, but not one of the model's materials
      std::string error = "(none)";
      try {
        model.LoadTextures();
      } catch (const TException& e) {
        error = e.what();
      }
      // The first failure ends the building; without a builder nothing is
      // asked for and no material changes.
      EXPECT_EQ(error, install ? "Cannot open file fails.tga" : "(none)");
      EXPECT_EQ(builder.Asked, install ? (std::vector<std::string>{"plain", "first", "fails"})
                                       : std::vector<std::string>{});
      for (int32_t i = 0; i < model.NumMaterials; ++i) {
        const T3dsMaterial* material = model.GetMaterial(i);
        EXPECT_TRUE(material->HasTexture);
        EXPECT_EQ(material->Texture != nullptr, install && i < 2) << i;
        EXPECT_EQ(material->TextureId, install && i < 2 ? static_cast<uint32_t>(i + 1) : 0u) << i;
      }
    }
    // The model's destruction frees what the builder made.
    EXPECT_EQ(builder.Destroyed, install ? (std::vector<int>{2, 1}) : std::vector<int>{});
  }
}
