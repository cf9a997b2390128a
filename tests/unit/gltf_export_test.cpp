// The glTF writer on models built in code: corners split by normals,
// primitives by runs of materials, index widths, bone-bound vertices at
// their rest place with their joints, the normal map computed from a bump
// map by hand, which JPEGs go in as they are, merged pictures, the skeleton's
// parents, and the files it writes (or leaves alone when it fails).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>

#include "ketrel2/gltf/gltf_writer.h"
#include "ketrel2/gltf/jpeg_embedding.h"
#include "ketrel2/io/json_writer.h"
#include "ketrel2/gltf/normal_map.h"
#include "ketrel2/gltf/output_files.h"
#include "ketrel2/gltf/skin_export.h"
#include "ketrel2/image/picture.h"
#include "ketrel2/math/quaternion.h"
#include "ketrel2/image/png_file.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/skeleton/skeleton.h"
#include "support/image_files.h"
#include "support/model_builder.h"

using namespace ketrel2;

namespace {

using gltf::TAsset;

// The elements of a float accessor, flattened.
std::vector<float> Floats(const TAsset& asset, int accessor) {
  const gltf::TAccessor& a = asset.Accessors[static_cast<size_t>(accessor)];
  const gltf::TBufferView& view = asset.BufferViews[static_cast<size_t>(a.BufferView)];
  std::vector<float> values(view.ByteLength / 4);
  std::memcpy(values.data(), asset.Binary.data() + view.ByteOffset, view.ByteLength);
  return values;
}

std::vector<uint32_t> Indices(const TAsset& asset, int accessor) {
  const gltf::TAccessor& a = asset.Accessors[static_cast<size_t>(accessor)];
  const gltf::TBufferView& view = asset.BufferViews[static_cast<size_t>(a.BufferView)];
  const uint8_t* p = reinterpret_cast<const uint8_t*>(asset.Binary.data()) + view.ByteOffset;
  const size_t count = a.Count * (std::strcmp(a.Type, "VEC4") == 0 ? 4 : 1);
  std::vector<uint32_t> out(count);
  for (size_t i = 0; i < count; ++i) {
    if (a.ComponentType == gltf::kUnsignedShort) {
      uint16_t v;
      std::memcpy(&v, p + 2 * i, 2);
      out[i] = v;
    } else if (a.ComponentType == gltf::kUnsignedByte) {
      out[i] = p[i];
    } else {
      std::memcpy(&out[i], p + 4 * i, 4);
    }
  }
  return out;
}

int Attribute(const gltf::TPrimitive& primitive, const char* name) {
  for (const gltf::TAttribute& a : primitive.Attributes)
    if (std::strcmp(a.Name, name) == 0) return a.Accessor;
  return -1;
}

TAsset Build(const TAll3dsMesh& model, std::vector<std::string>* warnings = nullptr,
             std::vector<std::string> folders = {}) {
  gltf::TGltfOptions options;
  options.TextureFolders = std::move(folders);
  return gltf::BuildAsset(model, options, true, warnings);
}

bool Mentions(const std::vector<std::string>& warnings, const std::string& text) {
  for (const std::string& w : warnings)
    if (w.find(text) != std::string::npos) return true;
  return false;
}

// --- Corners and primitives ---------------------------------------------

TEST(GltfMeshes, AVertexWithTwoNormalsBecomesTwoVerticesAndEqualNormalsShareOne) {
  TAll3dsMesh model;
  // Two triangles share vertices 0 and 2. Vertex 0 uses normals 0 and 2
  // (different vectors), vertex 2 normals 0 and 1 (the same vector).
  T3dsMesh* mesh = AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, kNoMaterial,
                           {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}});
  mesh->NormalIndices = {0, 0, 1, 2, 1, 3};
  TAsset asset = Build(model);
  ASSERT_EQ(asset.Meshes.size(), 1u);
  const gltf::TPrimitive& primitive = asset.Meshes[0].Primitives[0];
  std::vector<float> positions = Floats(asset, Attribute(primitive, "POSITION"));
  std::vector<float> normals = Floats(asset, Attribute(primitive, "NORMAL"));
  EXPECT_EQ(positions.size(), 5u * 3);  // 4 vertices + the second copy of vertex 0
  // glTF vertices in the order corners first use them: 0, 1, 2, then vertex
  // 0 with its second normal, then vertex 3.
  EXPECT_EQ(Indices(asset, primitive.Indices), (std::vector<uint32_t>{0, 1, 2, 3, 2, 4}));
  EXPECT_EQ(std::vector<float>(normals.begin() + 9, normals.begin() + 12), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(std::vector<float>(positions.begin() + 9, positions.begin() + 12), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(std::vector<float>(positions.begin() + 12, positions.end()), (std::vector<float>{0, 1, 0}));
}

TEST(GltfMeshes, OnePrimitivePerRunOfMaterials) {
  struct Case {
    std::vector<uint16_t> faceMaterials;
    std::vector<int> primitiveMaterials;
    std::vector<size_t> indexCounts;
  };
  const Case cases[] = {
      {{1, 1, 2, 1}, {1, 2, 1}, {6, 3, 3}},
      {{0, 0, 0, 0}, {0}, {12}},
      {{kNoMaterial, 0, kNoMaterial, kNoMaterial}, {-1, 0, -1}, {3, 3, 6}},
      {{}, {-1}, {12}},
      {{0, 7, 7, 0}, {0, -1, 0}, {3, 6, 3}},  // 7 names no material
  };
  for (const Case& c : cases) {
    TAll3dsMesh model;
    for (int i = 0; i < 3; ++i) AddMaterial(model, 1, 1, 1);
    T3dsMesh* mesh = AddBox(model, {0, 0, 0}, {1, 1, 1});
    mesh->Faces.resize(4);
    mesh->Indices.resize(12);
    mesh->NormalIndices.resize(12);
    mesh->NumIndices = 12;
    mesh->FaceMaterials = c.faceMaterials;
    TAsset asset = Build(model);
    ASSERT_EQ(asset.Meshes.size(), 1u);
    std::vector<int> materials;
    std::vector<size_t> counts;
    for (const gltf::TPrimitive& p : asset.Meshes[0].Primitives) {
      materials.push_back(p.Material);
      counts.push_back(asset.Accessors[static_cast<size_t>(p.Indices)].Count);
      EXPECT_EQ(p.Attributes.size(), 3u);
    }
    EXPECT_EQ(materials, c.primitiveMaterials) << testing::PrintToString(c.faceMaterials);
    EXPECT_EQ(counts, c.indexCounts) << testing::PrintToString(c.faceMaterials);
  }
}

TEST(GltfMeshes, IndicesAreShortUpTo65535VerticesAndWideBeyond) {
  for (size_t vertices : {size_t{65535}, size_t{65536}}) {
    TAll3dsMesh model;
    std::vector<TVector3> points(65536);
    for (size_t i = 0; i < points.size(); ++i) points[i] = {static_cast<float>(i), 0, static_cast<float>(i % 7)};
    std::vector<TTriangle> triangles;
    for (uint32_t k = 0; 3 * k + 2 < 65535; ++k)
      triangles.push_back({static_cast<uint16_t>(3 * k), static_cast<uint16_t>(3 * k + 1),
                           static_cast<uint16_t>(3 * k + 2)});
    if (vertices == 65536) triangles.push_back({65535, 0, 1});
    AddMesh(model, points, triangles);
    TAsset asset = Build(model);
    const gltf::TPrimitive& p = asset.Meshes[0].Primitives[0];
    EXPECT_EQ(asset.Accessors[static_cast<size_t>(Attribute(p, "POSITION"))].Count, vertices);
    // 65535 is the restart value of unsigned short indices: never stored.
    EXPECT_EQ(asset.Accessors[static_cast<size_t>(p.Indices)].ComponentType,
              vertices == 65535 ? gltf::kUnsignedShort : gltf::kUnsignedInt);
    std::vector<uint32_t> indices = Indices(asset, p.Indices);
    EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), vertices - 1);
  }
}

TEST(GltfMeshes, PositionsBoundsTexCoordsAndNormalsAsGltfWantsThem) {
  TAll3dsMesh model;
  T3dsMesh* mesh = AddMesh(model, {{-1, 2, 3}, {4, -5, 6}, {7, 8, -9}, {100, 100, 100}}, {{0, 1, 2}}, kNoMaterial,
                           {{0, 0, 2}, {0, 0, 0}, {3, 4, 0}},
                           {{0.25f, 0.25f}, {1.5f, std::nanf("")}, {0, 1}, {0, 0}});
  (void)mesh;
  std::vector<std::string> warnings;
  TAsset asset = Build(model, &warnings);
  const gltf::TPrimitive& p = asset.Meshes[0].Primitives[0];
  const gltf::TAccessor& position = asset.Accessors[static_cast<size_t>(Attribute(p, "POSITION"))];
  // Vertex 3 is used by no triangle: it is neither written nor counted.
  EXPECT_EQ(position.Count, 3u);
  EXPECT_EQ(position.Min, (std::vector<float>{-1, -5, -9}));
  EXPECT_EQ(position.Max, (std::vector<float>{7, 8, 6}));
  EXPECT_EQ(Floats(asset, Attribute(p, "TEXCOORD_0")), (std::vector<float>{0.25f, 0.75f, 1.5f, 0, 0, 0}));
  std::vector<float> normals = Floats(asset, Attribute(p, "NORMAL"));
  // (0, 0, 2) scaled to length 1; (0, 0, 0) takes the face normal of
  // (-1, 2, 3), (4, -5, 6), (7, 8, -9); (3, 4, 0) scaled.
  EXPECT_EQ(std::vector<float>(normals.begin(), normals.begin() + 3), (std::vector<float>{0, 0, 1}));
  double ab[3] = {5, -7, 3}, ac[3] = {8, 6, -12};
  double n[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
  double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(normals[3 + static_cast<size_t>(k)], n[k] / length, 1e-6);
  EXPECT_NEAR(normals[6], 0.6, 1e-7);
  EXPECT_NEAR(normals[7], 0.8, 1e-7);
  EXPECT_TRUE(Mentions(warnings, "not of length 1 are scaled"));
  EXPECT_TRUE(Mentions(warnings, "normals of length 0"));
  EXPECT_TRUE(Mentions(warnings, "texture coordinates that are not finite"));
}

TEST(GltfMeshes, MeshesWithoutTrianglesAndEntriesBeyondNumMeshesAreNotWritten) {
  TAll3dsMesh model;
  AddMesh(model, {{0, 0, 0}}, {});
  AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}})->Name = "Kept";
  AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}})->Name = "Beyond";
  model.NumMeshes = 2;
  std::vector<std::string> warnings;
  TAsset asset = Build(model, &warnings);
  ASSERT_EQ(asset.Meshes.size(), 1u);
  EXPECT_EQ(asset.Meshes[0].Name, "Kept");
  EXPECT_EQ(asset.Nodes[0].Children, (std::vector<int>{1}));
  EXPECT_TRUE(Mentions(warnings, "beyond NumMeshes"));
}

TEST(GltfMeshes, BoundVerticesSitAtTheirRestPlaceOnTheirJointAndTheOthersOnTheStillJoint) {
  TAll3dsMesh model;
  T3dsMesh* mesh = AddMesh(model, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}});
  mesh->VertexBones = {0, -1, 0};
  // The bone turns a quarter about z and moves by (10, 20, 30).
  TMatrix44 matrix = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  AddOneBoneSkeleton(model, matrix);
  TAsset asset = Build(model);
  ASSERT_EQ(asset.Skins.size(), 1u);
  const gltf::TPrimitive& p = asset.Meshes[0].Primitives[0];
  EXPECT_EQ(Floats(asset, Attribute(p, "POSITION")), (std::vector<float>{10, 21, 30, 0, 1, 0, 10, 20, 31}));
  EXPECT_EQ(Indices(asset, Attribute(p, "JOINTS_0")), (std::vector<uint32_t>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Floats(asset, Attribute(p, "WEIGHTS_0")), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  // The skinned mesh's node stands at the scene's top, untransformed.
  EXPECT_EQ(asset.SceneNodes.size(), 2u);
  const gltf::TNode& node = asset.Nodes[static_cast<size_t>(asset.SceneNodes[1])];
  EXPECT_EQ(node.Skin, 0);
  EXPECT_FALSE(node.HasRotation || node.HasTranslation);
  // Inverse bind matrices: the bone's inverse, then the identity.
  std::vector<float> inverse = Floats(asset, asset.Skins[0].InverseBindMatrices);
  ASSERT_EQ(inverse.size(), 32u);
  EXPECT_EQ(std::vector<float>(inverse.begin(), inverse.begin() + 16),
            (std::vector<float>{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -20, 10, -30, 1}));
  EXPECT_EQ(asset.Skins[0].Joints.size(), 2u);
  EXPECT_EQ(asset.Skins[0].Skeleton, 0);
}

TEST(GltfMeshes, TheRootNodeTurnsZUpIntoYUp) {
  TAll3dsMesh model;
  AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  gltf::TGltfOptions options;
  TAsset zUp = gltf::BuildAsset(model, options, true);
  ASSERT_TRUE(zUp.Nodes[0].HasRotation);
  // q = (-sin 45, 0, 0, cos 45) turns +z into +y: v' = q v q*.
  const auto& q = zUp.Nodes[0].Rotation;
  EXPECT_FLOAT_EQ(q[0], -std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(q[3], std::sqrt(0.5f));
  double x = q[0], w = q[3];
  double yOfZ = 2 * (0 - w * x);  // y component of the rotated (0, 0, 1)
  EXPECT_NEAR(yOfZ, 1.0, 1e-7);
  options.Up = TUpAxis::Y;
  EXPECT_FALSE(gltf::BuildAsset(model, options, true).Nodes[0].HasRotation);
}

// --- Skeletons ----------------------------------------------------------

TEST(GltfSkeleton, BonesHangBelowEarlierParentsAndLaterParentsOrLoopsAreCut) {
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  model.Skeletons.push_back(skeleton);
  model.NumSkeletons = 1;
  // 0 Root; 1 Arm (parent Root); 2 Early (parent Late, listed after it);
  // 3 Late (no parent); 4 A (parent B) and 5 B (parent A): a loop.
  const char* names[] = {"Root", "Arm", "Early", "Late", "A", "B"};
  const char* parents[] = {"", "Root", "Late", "", "B", "A"};
  for (int i = 0; i < 6; ++i) {
    T3dsBone* bone = skeleton->CreateBone();
    bone->BoneName = names[i];
    bone->ParentName = parents[i];
    bone->Translation = {static_cast<float>(i), 0, 0};
    skeleton->Bones.push_back(bone);
  }
  skeleton->NumBones = 6;
  for (T3dsBone* bone : skeleton->Bones) bone->BuildMatrix();
  std::vector<std::string> warnings;
  TAsset asset = Build(model, &warnings);
  // Nodes 1 to 6 are the bones in order.
  ASSERT_EQ(asset.Nodes[5].Name, "A");
  EXPECT_EQ(asset.Nodes[1].Children, (std::vector<int>{2}));  // Arm below Root
  EXPECT_TRUE(asset.Nodes[4].Children.empty());               // Early is not below Late
  // A's parent B comes later: A is a root; B's parent A comes first: B
  // hangs below A, and the loop is cut.
  EXPECT_EQ(asset.Nodes[5].Children, (std::vector<int>{6}));
  EXPECT_EQ(asset.Nodes[0].Children, (std::vector<int>{1, 3, 4, 5}));
  EXPECT_TRUE(Mentions(warnings, "bones listed before their parents") && Mentions(warnings, "bone 2 \"Early\""));
  EXPECT_TRUE(Mentions(warnings, "parent chains that loop are cut") && Mentions(warnings, "bone 4 \"A\""));
  EXPECT_TRUE(asset.Skins.empty());  // no mesh is bound
}

// A chain of nested bones below the root node: 999 bones make a tree of
// 1,000 levels, which readers follow; one more is reported, once.
TEST(GltfSkeleton, ANodeTreeDeeperThanReadersFollowIsReported) {
  for (int bones : {999, 1000, 5000}) {
    TAll3dsMesh model;
    TSkeleton* skeleton = model.CreateSkeleton();
    model.Skeletons.push_back(skeleton);
    model.NumSkeletons = 1;
    for (int i = 0; i < bones; ++i) {
      T3dsBone* bone = skeleton->CreateBone();
      // Appended, not "j" + std::to_string(...): GCC 12 at -O3 warns falsely
      // (-Wrestrict, its bug 105329) on a literal joined to a temporary.
      bone->BoneName = std::string("j").append(std::to_string(i));
      bone->ParentName = i == 0 ? std::string() : std::string("j").append(std::to_string(i - 1));
      skeleton->Bones.push_back(bone);
    }
    skeleton->NumBones = bones;
    skeleton->BuildMatrices();
    std::vector<std::string> warnings;
    TAsset asset = Build(model, &warnings);
    ASSERT_EQ(asset.Nodes.size(), static_cast<size_t>(bones) + 1);
    ASSERT_EQ(asset.Nodes[static_cast<size_t>(bones) - 1].Children, (std::vector<int>{bones}));  // a chain
    const std::string levels = "the node tree is " + std::to_string(bones + 1) + " levels deep";
    EXPECT_EQ(Mentions(warnings, levels), bones >= 1000) << bones;
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& w) { return w.find("node tree") != std::string::npos; }),
              bones >= 1000 ? 1 : 0);
  }
}

TEST(GltfSkeleton, QuaternionsFromTheBonesRotationMatrix) {
  const float half = std::numbers::pi_v<float> / 2;
  struct Case {
    float angles[3];
    std::array<float, 4> quaternion;
  };
  const float s = std::sqrt(0.5f);
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0, 1}},
      {{half, 0, 0}, {s, 0, 0, s}},
      {{0, half, 0}, {0, s, 0, s}},
      {{0, 0, half}, {0, 0, s, s}},
      {{0, 0, 2 * half}, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    clsMatrix m;
    m.SetRotationFromAngles(c.angles[0], c.angles[1], c.angles[2]);
    float elements[16];
    m.ReadElements(elements);
    std::array<float, 4> q = gltf::QuaternionFromMatrix(elements);
    // q and -q are the same rotation.
    float sign = q[0] * c.quaternion[0] + q[1] * c.quaternion[1] + q[2] * c.quaternion[2] + q[3] * c.quaternion[3] < 0
                     ? -1.0f
                     : 1.0f;
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(sign * q[k], c.quaternion[k], 1e-6) << k;
  }
}

// --- Key frames -----------------------------------------------------------

// A glTF reader's pose: every node's local transform at `time` from its own
// translation and rotation and the animation's channels (translation
// linear, rotation by slerp, held before the first key and after the last),
// composed down the node tree from node 0. Returns each node's matrix.
std::vector<std::array<double, 16>> GltfPose(const TAsset& asset, double time) {
  const size_t count = asset.Nodes.size();
  std::vector<std::array<double, 3>> translation(count);
  std::vector<TQuaternion> rotation(count);
  for (size_t n = 0; n < count; ++n) {
    const gltf::TNode& node = asset.Nodes[n];
    translation[n] = {node.Translation[0], node.Translation[1], node.Translation[2]};
    rotation[n] = {node.Rotation[3], node.Rotation[0], node.Rotation[1], node.Rotation[2]};
  }
  for (const gltf::TAnimation& animation : asset.Animations)
    for (const gltf::TChannel& channel : animation.Channels) {
      const gltf::TAnimationSampler& sampler = animation.Samplers[static_cast<size_t>(channel.Sampler)];
      std::vector<float> times = Floats(asset, sampler.Input);
      std::vector<float> values = Floats(asset, sampler.Output);
      const size_t width = values.size() / times.size();
      size_t first = 0, second = 0;
      double u = 0;
      if (time >= times.back()) {
        first = second = times.size() - 1;
      } else if (time > times.front()) {
        while (times[second] <= time) ++second;
        first = second - 1;
        u = (time - times[first]) / (times[second] - times[first]);
      }
      const float* a = &values[first * width];
      const float* b = &values[second * width];
      const size_t node = static_cast<size_t>(channel.Node);
      if (width == 3) {
        for (size_t k = 0; k < 3; ++k) translation[node][k] = (1 - u) * a[k] + u * b[k];
      } else {
        rotation[node] = Slerp({a[3], a[0], a[1], a[2]}, {b[3], b[0], b[1], b[2]}, u);
      }
    }
  std::vector<std::array<double, 16>> global(count);
  std::vector<bool> done(count, false);
  auto local = [&](size_t n) {
    clsMatrix m;
    SetRotationFromQuaternion(m, rotation[n]);
    std::array<double, 16> out{};
    for (int k = 0; k < 16; ++k) out[static_cast<size_t>(k)] = m.Elements[static_cast<size_t>(k)];
    out[12] = translation[n][0], out[13] = translation[n][1], out[14] = translation[n][2];
    return out;
  };
  auto multiply = [](const std::array<double, 16>& a, const std::array<double, 16>& b) {
    std::array<double, 16> out{};
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) out[static_cast<size_t>(c * 4 + r)] += a[static_cast<size_t>(k * 4 + r)] * b[static_cast<size_t>(c * 4 + k)];
    return out;
  };
  std::vector<size_t> stack{0};
  global[0] = local(0);
  while (!stack.empty()) {
    size_t n = stack.back();
    stack.pop_back();
    for (int child : asset.Nodes[n].Children) {
      global[static_cast<size_t>(child)] = multiply(global[n], local(static_cast<size_t>(child)));
      stack.push_back(static_cast<size_t>(child));
    }
  }
  return global;
}

// The glTF pose at the time of `frame` against the library's sampled pose,
// for every bone (nodes 1 to the bone count, the root standing still).
void ExpectPosesAgree(const TSkeleton& skeleton, const TAsset& asset, double firstFrame, double frameTime,
                      const std::vector<double>& frames) {
  TPoseSampler sampler(skeleton);
  for (double frame : frames) {
    TSkeletonPose pose = sampler.Sample(frame);
    std::vector<std::array<double, 16>> nodes = GltfPose(asset, (frame - firstFrame) * frameTime);
    for (size_t b = 0; b < skeleton.Bones.size(); ++b)
      for (size_t k = 0; k < 16; ++k)
        EXPECT_NEAR(nodes[b + 1][k], pose.Matrices[b].Elements[k], 2e-5)
            << "bone " << b << " element " << k << " at frame " << frame;
  }
}

TEST(GltfAnimation, ABvhPlaysThePosesTheLibrarySamples) {
  // Hips: six channels with rotations Z X Y; Chest: rotations Y X Z;
  // Head: no channels at all (its OFFSET holds). Frames 1 to 3, 0.25 s.
  const std::string file =
      "HIERARCHY\nROOT Hips\n{\n OFFSET 1 2 3\n CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
      " JOINT Chest\n {\n  OFFSET 0 5 0\n  CHANNELS 3 Yrotation Xrotation Zrotation\n"
      "  JOINT Head\n  {\n   OFFSET 0 2 0\n   End Site\n   {\n    OFFSET 0 1 0\n   }\n  }\n }\n}\n"
      "MOTION\nFrames: 3\nFrame Time: 0.25\n"
      "10 0 0 90 0 0 30 0 170\n"
      "10 5 0 -90 45 10 -30 60 -170\n"
      "0 5 5 0 0 200 0 0 0\n";
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  model.Skeletons.push_back(skeleton);
  model.NumSkeletons = 1;
  TMemoryStream stream(file);
  skeleton->LoadBvhFromStream(stream);
  gltf::TGltfOptions options;
  options.Up = TUpAxis::Y;
  std::vector<std::string> warnings;
  TAsset asset = gltf::BuildAsset(model, options, true, &warnings);
  ASSERT_EQ(asset.Animations.size(), 1u);
  // Hips translation and rotation, Chest rotation; Head has no keys.
  std::vector<std::pair<int, std::string>> channels;
  for (const gltf::TChannel& c : asset.Animations[0].Channels) channels.emplace_back(c.Node, c.Path);
  EXPECT_EQ(channels, (std::vector<std::pair<int, std::string>>{{1, "translation"}, {1, "rotation"}, {2, "rotation"}}));
  // One time accessor for the three channels: 0, 0.25, 0.5 s.
  const gltf::TAnimation& animation = asset.Animations[0];
  EXPECT_EQ(animation.Samplers[0].Input, animation.Samplers[2].Input);
  EXPECT_EQ(Floats(asset, animation.Samplers[0].Input), (std::vector<float>{0, 0.25f, 0.5f}));
  EXPECT_EQ(asset.Accessors[static_cast<size_t>(animation.Samplers[0].Input)].Max, (std::vector<float>{0.5f}));
  ExpectPosesAgree(*skeleton, asset, 1, 0.25, {0, 1, 1.25, 1.5, 2, 2.5, 2.9, 3, 4});
  EXPECT_TRUE(asset.Meshes.empty() && asset.Skins.empty());
  EXPECT_TRUE(warnings.empty()) << warnings[0];
}

TEST(GltfAnimation, TextKeysMoveBonesFromTheirRestInOrderOfFrame) {
  TAll3dsMesh model;
  TSkeleton* skeleton = model.CreateSkeleton();
  model.Skeletons.push_back(skeleton);
  model.NumSkeletons = 1;
  auto add = [&](const char* name, const char* parent, TVector3 translation, TVector3 rotation) {
    T3dsBone* bone = skeleton->CreateBone();
    bone->BoneName = name;
    bone->ParentName = parent;
    bone->Translation = translation;
    bone->Rotation = rotation;
    skeleton->Bones.push_back(bone);
    skeleton->NumBones = static_cast<int32_t>(skeleton->Bones.size());
    return bone;
  };
  T3dsBone* arm = add("Arm", "", {1, 0, 0}, {0.2f, 0.1f, 1.5f});
  T3dsBone* hand = add("Hand", "Arm", {2, 0, 0}, {0, 0.7f, 0});
  add("Finger", "Hand", {0.5f, 0, 0}, {0, 0, 0.3f});
  // Arm's keys out of order, two at frame 20: the later one holds from
  // frame 20 on (before it the library runs towards the first, which glTF
  // cannot say; a warning tells). Hand has translation keys only.
  arm->RotateKeys = {{20, {0, 0, 1}}, {8, {0.5f, 0, 0}}, {20, {0, 0, -2.5f}}, {14, {0, 1, 0}}};
  arm->NumRotateKeys = 4;
  hand->TranslateKeys = {{8, {0, 1, 0}}, {30, {1, -1, 2}}};
  hand->NumTranslateKeys = 2;
  for (T3dsBone* bone : skeleton->Bones) bone->BuildMatrix();
  gltf::TGltfOptions options;
  options.Up = TUpAxis::Y;
  std::vector<std::string> warnings;
  TAsset asset = gltf::BuildAsset(model, options, true, &warnings);
  ASSERT_EQ(asset.Animations.size(), 1u);
  EXPECT_TRUE(Mentions(warnings, "keep their last key") && Mentions(warnings, "bone 0 \"Arm\""));
  const gltf::TAnimation& animation = asset.Animations[0];
  ASSERT_EQ(animation.Channels.size(), 2u);
  // Frames 8, 14, 20 from the first key frame (8) at 30 frames a second.
  std::vector<float> times = Floats(asset, animation.Samplers[0].Input);
  ASSERT_EQ(times.size(), 3u);
  EXPECT_FLOAT_EQ(times[1], 6.0f / 30);
  EXPECT_FLOAT_EQ(times[2], 12.0f / 30);
  ExpectPosesAgree(*skeleton, asset, 8, 1.0 / 30, {0, 8, 9, 11, 14, 20, 25, 30, 40});
  // Without the repeated key the frames between agree too.
  arm->RotateKeys.erase(arm->RotateKeys.begin());
  arm->NumRotateKeys = 3;
  asset = gltf::BuildAsset(model, options, true);
  ExpectPosesAgree(*skeleton, asset, 8, 1.0 / 30, {16, 17.5, 19.9});
}

// Twelve bones, more than the export has threads: every third one with a
// frame given twice, every third a key whose time rounds onto the one
// before it (frames 2^26 apart from the first), every third a key value
// that is not a finite number. The warnings come in the order one pass
// over the bones gives, each kind once.
TEST(GltfAnimation, KeysThatRoundOntoTheTimeBeforeAreLeftOutAndNonFiniteValuesAreWrittenAsZero) {
  for (bool faults : {false, true}) {
    SCOPED_TRACE(faults ? "with the faulty keys" : "without them");
    TAll3dsMesh model;
    TSkeleton* skeleton = model.CreateSkeleton();
    model.Skeletons.push_back(skeleton);
    model.NumSkeletons = 1;
    constexpr int32_t kFar = 1 << 26;  // times there are 0.25 s apart as floats
    for (int b = 0; b < 12; ++b) {
      const float f = static_cast<float>(b);
      std::string name = "B";
      name += std::to_string(b);
      T3dsBone* bone = AddBone(*skeleton, name, "", {f, 1, -f}, {0.1f * f, 0.3f, -0.2f});
      bone->RotateKeys = {{0, {0, 0, 0.1f * f}}, {10, {0.5f, 0, 0}}, {20, {0, 1, 0.2f}}};
      bone->TranslateKeys = {{0, {0, 0, 0}}, {10, {1, 2, 3}}, {20, {-1, 0, 2}}};
      if (faults && b % 3 == 0) bone->RotateKeys.push_back({10, {0, 0.25f, 0}});
      if (faults && b % 3 == 1)
        bone->TranslateKeys.insert(bone->TranslateKeys.end(), {{kFar, {0, 0, 1}}, {kFar + 1, {0, 0, 2}}});
      if (faults && b % 3 == 2) bone->TranslateKeys[1].Value = {std::nanf(""), 0, 0};
      bone->NumRotateKeys = static_cast<int32_t>(bone->RotateKeys.size());
      bone->NumTranslateKeys = static_cast<int32_t>(bone->TranslateKeys.size());
    }
    BuildBoneMatrices(*skeleton);
    gltf::TGltfOptions options;
    options.Up = TUpAxis::Y;
    std::vector<std::string> warnings;
    TAsset asset = gltf::BuildAsset(model, options, true, &warnings);
    ASSERT_EQ(asset.Animations.size(), 1u);
    const gltf::TAnimation& animation = asset.Animations[0];
    ASSERT_EQ(animation.Channels.size(), 24u);
    if (!faults) {
      EXPECT_TRUE(warnings.empty()) << warnings[0];
      ExpectPosesAgree(*skeleton, asset, 0, 1.0 / 30, {0, 5, 10, 15, 20, 25});
      continue;
    }
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].rfind("key frames given more than once keep their last key", 0), 0u) << warnings[0];
    EXPECT_TRUE(Mentions({warnings[0]}, "bone 0 \"B0\", bone 3 \"B3\", bone 6 \"B6\", bone 9 \"B9\""))
        << warnings[0];
    EXPECT_EQ(warnings[1].rfind("key frames whose times round to the time of the key before them are left out", 0), 0u)
        << warnings[1];
    EXPECT_EQ(warnings[2].rfind("key values that are not finite numbers are written as 0", 0), 0u) << warnings[2];
    for (int b = 0; b < 12; ++b) {
      SCOPED_TRACE("bone " + std::to_string(b));
      const gltf::TAnimationSampler& translation = animation.Samplers[static_cast<size_t>(2 * b)];
      ASSERT_EQ(std::string(animation.Channels[static_cast<size_t>(2 * b)].Path), "translation");
      const std::vector<float> times = Floats(asset, translation.Input);
      const std::vector<float> values = Floats(asset, translation.Output);
      ASSERT_EQ(values.size(), 3 * times.size());
      for (size_t k = 1; k < times.size(); ++k) EXPECT_LT(times[k - 1], times[k]);
      if (b % 3 == 1) {
        // Frame 2^26 keeps its time; 2^26 + 1 lies on the same float.
        const float far = static_cast<float>(kFar / 30.0);
        ASSERT_EQ(static_cast<float>((kFar + 1) / 30.0), far);
        ASSERT_EQ(times.size(), 4u);
        EXPECT_EQ(times[3], far);
        // The kept key is the first of the two (times must rise).
        const T3dsBone& bone = *skeleton->Bones[static_cast<size_t>(b)];
        TVector3 expected{0, 0, 1};
        bone.Matrix->ApplyRotation(expected);
        EXPECT_FLOAT_EQ(values[9 + 2], bone.Translation.z + expected.z);
      } else {
        ASSERT_EQ(times.size(), 3u);
      }
      if (b % 3 == 2) {
        EXPECT_EQ(std::vector<float>(values.begin() + 3, values.begin() + 6), (std::vector<float>{0, 0, 0}));
      }
      // The rotation keeps the last key of frame 10 where it was given twice.
      const std::vector<float> turns = Floats(asset, animation.Samplers[static_cast<size_t>(2 * b + 1)].Output);
      ASSERT_EQ(turns.size(), 12u);
    }
    // Without the repeated and the non-finite keys, the poses at the keys
    // agree with the library's for every bone.
    for (int b = 0; b < 12; b += 3) {
      T3dsBone* bone = skeleton->Bones[static_cast<size_t>(b)];
      bone->RotateKeys.pop_back();
      bone->NumRotateKeys = 3;
      skeleton->Bones[static_cast<size_t>(b + 2)]->TranslateKeys[1].Value = {1, 2, 3};
    }
    asset = gltf::BuildAsset(model, options, true);
    ExpectPosesAgree(*skeleton, asset, 0, 1.0 / 30, {0, 5, 10, 15, 20});
  }
}

// --- Pictures -------------------------------------------------------------

TEST(GltfNormalMap, AHandComputedBump) {
  // A 3 x 3 map with one white pixel in the middle.
  TPicture bump;
  bump.Width = bump.Height = 3;
  bump.Pixels.assign(27, 0);
  for (int c = 0; c < 3; ++c) bump.Pixels[4 * 3 + static_cast<size_t>(c)] = 255;
  struct Case {
    float strength;
    int x, y;
    std::array<uint8_t, 3> rgb;
  };
  // s W = s H = 1 at strength 1/3: beside the bump the slope is 1/2 across
  // one pixel, n = (-+0.5, 0, 1) / sqrt(1.25) = (-+0.4472, 0, 0.8944):
  // round((n + 1) * 127.5) = 70 or 185, 128, 242. At strength 2/3 the slope
  // doubles: (-+1, 0, 1) / sqrt(2) gives 37 or 218, 128, 218.
  const Case cases[] = {
      {1.0f / 3, 1, 1, {128, 128, 255}},  // on top: flat
      {1.0f / 3, 0, 0, {128, 128, 255}},  // corner: neighbours all 0
      {1.0f / 3, 0, 1, {70, 128, 242}},   // left of the bump: faces -x
      {1.0f / 3, 2, 1, {185, 128, 242}},  // right: faces +x
      {1.0f / 3, 1, 0, {128, 185, 242}},  // above (row 0 is the top): faces up
      {1.0f / 3, 1, 2, {128, 70, 242}},   // below: faces down
      {2.0f / 3, 0, 1, {37, 128, 218}},
      {-1.0f / 3, 0, 1, {185, 128, 242}},  // negative strength: dents
  };
  for (const Case& c : cases) {
    TPicture normals = gltf::NormalMapFromBumpMap(bump, c.strength);
    ASSERT_EQ(normals.Width, 3);
    ASSERT_FALSE(normals.HasAlpha);
    const uint8_t* p = &normals.Pixels[(static_cast<size_t>(c.y) * 3 + static_cast<size_t>(c.x)) * 3];
    EXPECT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), c.rgb)
        << "strength " << c.strength << " at " << c.x << ", " << c.y;
  }
}

TEST(GltfNormalMap, HeightsAreTheGreyLevelsAndEdgesWrap) {
  // One row, RGBA: grey (255 + 0 + 1) div 3 = 85 at x = 0, others 0. At
  // x = 2 the right neighbour is x = 0 (the texture repeats).
  TPicture bump;
  bump.Width = 3;
  bump.Height = 1;
  bump.HasAlpha = true;
  bump.Pixels = {255, 0, 1, 0, 0, 0, 0, 9, 0, 0, 0, 9};
  TPicture normals = gltf::NormalMapFromBumpMap(bump, 1.0f / 3);
  double nx = -(85.0 / 255) / 2;  // at x = 2: -s W (h(0) - h(1)) / 2 with s W = 1
  double length = std::sqrt(nx * nx + 1);
  EXPECT_EQ(normals.Pixels[6], static_cast<uint8_t>(std::lround((nx / length + 1) * 127.5)));
  EXPECT_EQ(normals.Pixels[6], 107);
  EXPECT_EQ(normals.Pixels[7], 128);
}

TEST(GltfPictures, JpegsGoInAsTheyAreOnlyWhenReadersTakeThem) {
  const TTestPicture pattern = PatternPicture(8, 8, 3);
  std::string baseline = JpegBytes(pattern);
  // Frame markers patched in place: 0xC1 extended sequential, 12-bit
  // samples.
  std::string extended = baseline, twelveBit = baseline;
  size_t sof = baseline.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  extended[sof + 1] = static_cast<char>(0xC1);
  twelveBit[sof + 4] = 12;
  TPicture png;
  png.Width = png.Height = 1;
  png.Pixels = {1, 2, 3};
  const struct {
    const char* name;
    std::string bytes;
    bool embeddable;
  } cases[] = {
      {"baseline", baseline, true},
      {"progressive", ProgressiveJpegBytes(pattern), true},
      {"grey", GreyJpegBytes(pattern), true},
      {"arithmetic", ArithmeticJpegBytes(pattern), false},
      {"cmyk", CmykJpegBytes(PatternPicture(8, 8, 4)), false},
      {"extended sequential", extended, false},
      {"12-bit", twelveBit, false},
      {"cut before the frame", baseline.substr(0, sof + 3), false},
      {"png", EncodePng(png), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(gltf::IsEmbeddableJpeg(c.bytes), c.embeddable) << c.name;
}

class GltfMaterials : public testing::Test {
 protected:
  TScratchFolder folder_;
  TAll3dsMesh model_;

  T3dsMaterial* Material(const char* name) {
    T3dsMaterial* m = AddMaterial(model_, 0.8f, 0.4f, 0.2f);
    m->Name = name;
    AddMesh(model_, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}},
            static_cast<uint16_t>(model_.Materials.size() - 1));
    return m;
  }
  TAsset Build(std::vector<std::string>* warnings = nullptr) {
    return ::Build(model_, warnings, {folder_.Path()});
  }
  static TPicture TexturePicture(const TAsset& asset, int texture) {
    const gltf::TImage& image = asset.Images[static_cast<size_t>(asset.Textures[static_cast<size_t>(texture)].Source)];
    const gltf::TBufferView& view = asset.BufferViews[static_cast<size_t>(image.BufferView)];
    return DecodePng(std::string(asset.Binary.view().substr(view.ByteOffset, view.ByteLength)));
  }
};

TEST_F(GltfMaterials, ColoursFlagsAndAlphaMode) {
  T3dsMaterial* glass = Material("Glass");
  glass->Alpha = 0.25f;
  glass->TwoSided = true;
  T3dsMaterial* solid = Material("Solid");
  solid->Diffuse = {0.0f, 0.5f, 2.0f};  // blue 0, green 0.5, red 2 (clamped)
  std::vector<std::string> warnings;
  TAsset asset = Build(&warnings);
  ASSERT_EQ(asset.Materials.size(), 2u);
  const gltf::TMaterial& g = asset.Materials[0];
  EXPECT_EQ(g.Name, "Glass");
  EXPECT_EQ(g.BaseColorFactor, (std::array<float, 4>{0.8f, 0.4f, 0.2f, 0.25f}));  // red, green, blue
  EXPECT_TRUE(g.Blend);
  EXPECT_TRUE(g.DoubleSided);
  EXPECT_EQ(asset.Materials[1].BaseColorFactor, (std::array<float, 4>{1.0f, 0.5f, 0.0f, 1.0f}));
  EXPECT_FALSE(asset.Materials[1].Blend || asset.Materials[1].DoubleSided);
  EXPECT_TRUE(Mentions(warnings, "clamped") && Mentions(warnings, "material 1 \"Solid\""));
  EXPECT_EQ(asset.Meshes[1].Primitives[0].Material, 1);
}

TEST_F(GltfMaterials, TheColourTextureWithTheOpacityMapMergedAsAlpha) {
  TTestPicture colour = PatternPicture(4, 2, 3);
  TTestPicture mask = PatternPicture(4, 2, 3);
  folder_.Write("colour.bmp", BmpBytes(colour));
  folder_.Write("mask.bmp", BmpBytes(mask));
  folder_.Write("small.bmp", BmpBytes(PatternPicture(2, 2, 3)));
  T3dsMaterial* both = Material("Both");
  both->HasTexture = both->HasOpacityMap = true;
  both->TextureName = "COLOUR.BMP";  // found without regard to case
  both->OpacityMapName = "mask.bmp";
  both->Alpha = 0.5f;  // the map's alpha replaces it, as in the library
  T3dsMaterial* only = Material("OnlyOpacity");
  only->HasOpacityMap = true;
  only->OpacityMapName = "mask.bmp";
  T3dsMaterial* mismatch = Material("Mismatch");
  mismatch->HasTexture = mismatch->HasOpacityMap = true;
  mismatch->TextureName = "colour.bmp";
  mismatch->OpacityMapName = "small.bmp";
  std::vector<std::string> warnings;
  TAsset asset = Build(&warnings);

  TPicture merged = TexturePicture(asset, asset.Materials[0].BaseColorTexture);
  ASSERT_TRUE(merged.HasAlpha);
  TPicture white = TexturePicture(asset, asset.Materials[1].BaseColorTexture);
  ASSERT_TRUE(white.HasAlpha);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t* c = colour.At(x, y);
      const uint8_t* m = mask.At(x, y);
      uint8_t alpha = static_cast<uint8_t>(255 - (m[0] + m[1] + m[2]) / 3);
      const uint8_t* p = &merged.Pixels[(static_cast<size_t>(y) * 4 + static_cast<size_t>(x)) * 4];
      EXPECT_EQ((std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]}), (std::array<uint8_t, 4>{c[0], c[1], c[2], alpha}));
      const uint8_t* w = &white.Pixels[(static_cast<size_t>(y) * 4 + static_cast<size_t>(x)) * 4];
      EXPECT_EQ((std::array<uint8_t, 4>{w[0], w[1], w[2], w[3]}), (std::array<uint8_t, 4>{255, 255, 255, alpha}));
    }
  EXPECT_TRUE(asset.Materials[0].Blend && asset.Materials[1].Blend);
  EXPECT_EQ(asset.Materials[0].BaseColorFactor[3], 1.0f);
  // Sizes that differ: the colour texture alone, opaque.
  EXPECT_FALSE(TexturePicture(asset, asset.Materials[2].BaseColorTexture).HasAlpha);
  EXPECT_FALSE(asset.Materials[2].Blend);
  EXPECT_TRUE(Mentions(warnings, "opacity maps of another size") && Mentions(warnings, "\"Mismatch\""));
}

TEST_F(GltfMaterials, PicturesAsTheImageLibraryReadsThemOnceEachJpegsAsTheyAre) {
  TTestPicture pattern = PatternPicture(4, 4, 4);
  folder_.Write("rgba.tga", TgaBytes(pattern));
  std::string jpeg = JpegBytes(PatternPicture(4, 4, 3));
  folder_.Write("photo.jpg", jpeg);
  folder_.Write("deep.jpg", jpeg);
  const char* names[] = {"rgba.tga", "photo.jpg", "PHOTO.JPG", "C:\\maps\\deep.jpg", "absent.tga"};
  for (const char* name : names) {
    T3dsMaterial* m = Material(name);
    m->HasTexture = true;
    m->TextureName = name;
  }
  std::vector<std::string> warnings;
  TAsset asset = Build(&warnings);
  // The TGA as PNG with the pixels the image library reads, alpha kept.
  TPicture read = ReadPicture(folder_.Path() + "rgba.tga", TPictureFormats::WithPng);
  TPicture written = TexturePicture(asset, asset.Materials[0].BaseColorTexture);
  EXPECT_EQ(written.Pixels, read.Pixels);
  EXPECT_TRUE(written.HasAlpha);
  // glTF pictures run top row first, as the TGA's picture does (its rows
  // are stored bottom first): the pattern's top-left and bottom-left pixels.
  EXPECT_EQ((std::vector<uint8_t>(written.Pixels.begin(), written.Pixels.begin() + 4)),
            (std::vector<uint8_t>(pattern.At(0, 0), pattern.At(0, 0) + 4)));
  EXPECT_EQ((std::vector<uint8_t>(written.Pixels.begin() + 48, written.Pixels.begin() + 52)),
            (std::vector<uint8_t>(pattern.At(0, 3), pattern.At(0, 3) + 4)));
  EXPECT_FALSE(asset.Materials[0].Blend);
  // The JPEG's own bytes, once for both spellings of its name.
  const gltf::TImage& image = asset.Images[static_cast<size_t>(
      asset.Textures[static_cast<size_t>(asset.Materials[1].BaseColorTexture)].Source)];
  EXPECT_EQ(image.MimeType, "image/jpeg");
  const gltf::TBufferView& view = asset.BufferViews[static_cast<size_t>(image.BufferView)];
  EXPECT_EQ(std::string(asset.Binary.view().substr(view.ByteOffset, view.ByteLength)), jpeg);
  EXPECT_EQ(asset.Materials[2].BaseColorTexture, asset.Materials[1].BaseColorTexture);
  // A name with another machine's folder: its last part is found.
  EXPECT_GE(asset.Materials[3].BaseColorTexture, 0);
  EXPECT_EQ(asset.Materials[4].BaseColorTexture, -1);
  EXPECT_TRUE(Mentions(warnings, "texture \"absent.tga\" of material 4"));
  EXPECT_EQ(asset.Images.size(), 3u);
}

TEST_F(GltfMaterials, TheBumpMapBecomesTheNormalMapOfItsHeights) {
  TTestPicture bump = PatternPicture(4, 4, 3);
  folder_.Write("bump.bmp", BmpBytes(bump));
  folder_.Write("colour.bmp", BmpBytes(PatternPicture(4, 4, 3)));
  folder_.Write("wide.bmp", BmpBytes(PatternPicture(8, 4, 3)));
  T3dsMaterial* relief = Material("Relief");
  relief->HasTexture = relief->HasBumpMap = true;
  relief->TextureName = "colour.bmp";
  relief->BumpMapName = "bump.bmp";
  relief->BumpStrength = 0.05f;
  T3dsMaterial* alone = Material("BumpAlone");
  alone->HasBumpMap = true;
  alone->BumpMapName = "bump.bmp";
  alone->BumpStrength = 0.05f;
  T3dsMaterial* wide = Material("Wide");
  wide->HasTexture = wide->HasBumpMap = true;
  wide->TextureName = "wide.bmp";
  wide->BumpMapName = "bump.bmp";
  std::vector<std::string> warnings;
  TAsset asset = Build(&warnings);
  TPicture expected = gltf::NormalMapFromBumpMap(ReadPicture(folder_.Path() + "bump.bmp"), 0.05f);
  EXPECT_EQ(TexturePicture(asset, asset.Materials[0].NormalTexture).Pixels, expected.Pixels);
  // The same map at the same strength is one picture; a bump map alone
  // gives no colour texture (the library's white base changes nothing).
  EXPECT_EQ(asset.Materials[1].NormalTexture, asset.Materials[0].NormalTexture);
  EXPECT_EQ(asset.Materials[1].BaseColorTexture, -1);
  EXPECT_EQ(asset.Materials[2].NormalTexture, -1);
  EXPECT_TRUE(Mentions(warnings, "bump maps of another size") && Mentions(warnings, "\"Wide\""));
}

// --- Files ----------------------------------------------------------------

TEST(GltfFiles, AGlbFileIsOneHeaderAJsonChunkAndABinaryChunk) {
  TAll3dsMesh model;
  AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}})->Name = "Tri\xE9";  // Latin-1 e acute
  TAsset asset = Build(model);
  std::string glb = gltf::GlbBytes(asset);
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, glb.data() + at, 4);
    return v;
  };
  EXPECT_EQ(glb.substr(0, 4), "glTF");
  EXPECT_EQ(u32(4), 2u);
  EXPECT_EQ(u32(8), glb.size());
  uint32_t jsonLength = u32(12);
  EXPECT_EQ(u32(16), 0x4E4F534Au);
  EXPECT_EQ(jsonLength % 4, 0u);
  std::string json = glb.substr(20, jsonLength);
  EXPECT_NE(json.find("\"name\":\"Tri\xC3\xA9\""), std::string::npos) << json;
  EXPECT_EQ(u32(20 + jsonLength + 4), 0x004E4942u);
  EXPECT_EQ(u32(20 + jsonLength), glb.size() - 28 - jsonLength);
  EXPECT_EQ(glb.size() % 4, 0u);
}

// The .glb is written while the meshes are filled (on several threads),
// its JSON padded to the room kept for it: the same document and buffer as
// the file built in memory at once.
TEST(GltfFiles, AStreamedGlbHoldsWhatTheFileBuiltInMemoryHolds) {
  TScratchFolder folder;
  folder.Write("colour.bmp", BmpBytes(PatternPicture(4, 4, 3)));
  TAll3dsMesh model;
  T3dsMaterial* m = AddMaterial(model, 1, 0.5f, 0.25f);
  m->HasTexture = true;
  m->TextureName = "colour.bmp";
  for (int i = 0; i < 20; ++i) AddFloor(model, 0, 0, 1, 1, static_cast<float>(i), 3 + i, i % 2 ? 0 : kNoMaterial);
  model.Meshes[3]->VertexBones.assign(model.Meshes[3]->Vertices.size(), 0);
  AddOneBoneSkeleton(model, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
  gltf::TGltfOptions options;
  options.TextureFolders = {folder.Path()};
  gltf::SaveGltfToFile(model, folder.Path() + "streamed.glb", options);
  std::string streamed = TFileStream(folder.Path() + "streamed.glb").ReadRest();
  std::string built = gltf::GlbBytes(gltf::BuildAsset(model, options, true));
  auto chunks = [](const std::string& glb) {
    uint32_t jsonLength;
    std::memcpy(&jsonLength, glb.data() + 12, 4);
    std::string json = glb.substr(20, jsonLength);
    json.erase(json.find_last_not_of(' ') + 1);
    return std::pair{json, glb.substr(20 + jsonLength)};
  };
  auto [streamedJson, streamedBinary] = chunks(streamed);
  auto [builtJson, builtBinary] = chunks(built);
  EXPECT_EQ(streamedJson, builtJson);
  EXPECT_EQ(streamedBinary, builtBinary);
  uint32_t length;
  std::memcpy(&length, streamed.data() + 8, 4);
  EXPECT_EQ(length, streamed.size());
  EXPECT_NE(streamedJson.find("\"skins\""), std::string::npos);
}

TEST(GltfFiles, AGltfFileComesWithItsBufferAndPicturesNamedAfterIt) {
  TScratchFolder folder;
  folder.Write("maps/colour.bmp", BmpBytes(PatternPicture(2, 2, 3)));
  TAll3dsMesh model;
  T3dsMaterial* m = AddMaterial(model, 1, 1, 1);
  m->HasTexture = true;
  m->TextureName = "colour.bmp";
  AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, 0);
  gltf::TGltfOptions options;
  options.TextureFolders = {folder.Path() + "maps/"};
  gltf::SaveGltfToFile(model, folder.Path() + "my scene.gltf", options);
  struct stat info {};
  EXPECT_EQ(::stat((folder.Path() + "my scene.glbuf").c_str(), &info), 0);
  EXPECT_EQ(::stat((folder.Path() + "my scene-0.png").c_str(), &info), 0);
  std::string json = TFileStream(folder.Path() + "my scene.gltf").ReadRest();
  EXPECT_NE(json.find("\"uri\":\"my%20scene.glbuf\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"uri\":\"my%20scene-0.png\""), std::string::npos) << json;
}

TEST(GltfFiles, AFailedWriteLeavesNoFileBehind) {
  TScratchFolder folder;
  TAll3dsMesh model;
  AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  const std::string missing = folder.Path() + "no such folder/out.gltf";
  try {
    gltf::SaveGltfToFile(model, missing, {});
    FAIL() << "no error";
  } catch (const TException& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Cannot create file " + folder.Path() + "no such folder/out.glbuf", 0),
              0u)
        << error.what();
  }
  // A .gltf whose buffer name is taken by a folder: nothing is renamed, no
  // temporary file stays.
  ASSERT_EQ(::mkdir((folder.Path() + "taken.glbuf").c_str(), 0755), 0);
  EXPECT_THROW(gltf::SaveGltfToFile(model, folder.Path() + "taken.gltf", {}), TException);
  struct stat info {};
  EXPECT_NE(::stat((folder.Path() + "taken.gltf").c_str(), &info), 0);
  std::string listing;
  FILE* ls = ::popen(("ls -A '" + folder.Path() + "'").c_str(), "r");
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, ls)) listing += buffer;
  ::pclose(ls);
  EXPECT_EQ(listing, "taken.glbuf\n");
}

namespace {

// A model of `pictures` triangles, each with a material of its own picture
// (pictures of different sizes, so that none is shared).
void AddPicturedTriangles(TAll3dsMesh& model, const TScratchFolder& folder, int pictures) {
  for (int i = 0; i < pictures; ++i) {
    const std::string number = std::to_string(i);  // appended: see the bone names above
    folder.Write(std::string("maps/p").append(number).append(".bmp"), BmpBytes(PatternPicture(2 + i, 2, 3)));
    T3dsMaterial* m = AddMaterial(model, 1, 1, 1);
    m->HasTexture = true;
    m->TextureName = std::string("p").append(number).append(".bmp");
    const float x = static_cast<float>(i);
    AddMesh(model, {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}, {{0, 1, 2}}, static_cast<uint16_t>(i));
  }
}

std::vector<std::string> FolderListing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A second conversion to the same .gltf from a model with fewer pictures:
// the pictures the old file named and the new one does not are removed;
// files the old one did not name, or of another form, stay.
TEST(GltfFiles, PicturesOfTheReplacedGltfThatTheNewOneDoesNotNameAreRemoved) {
  TScratchFolder folder;
  gltf::TGltfOptions options;
  options.TextureFolders = {folder.Path() + "maps/"};
  {
    TAll3dsMesh model;
    AddPicturedTriangles(model, folder, 5);
    gltf::SaveGltfToFile(model, folder.Path() + "out.gltf", options);
  }
  // Beside them: a picture name the old file does not give, names of other
  // forms, and another output's picture.
  for (const char* name : {"out-9.png", "out-x.png", "out-1.png.bak", "other-1.png", "out-1.jpeg"})
    folder.Write(name, "kept");
  EXPECT_EQ(FolderListing(folder.Path()),
            (std::vector<std::string>{"maps", "other-1.png", "out-0.png", "out-1.jpeg", "out-1.png", "out-1.png.bak",
                                      "out-2.png", "out-3.png", "out-4.png", "out-9.png", "out-x.png", "out.glbuf",
                                      "out.gltf"}));
  {
    TAll3dsMesh model;
    AddPicturedTriangles(model, folder, 2);
    gltf::SaveGltfToFile(model, folder.Path() + "out.gltf", options);
  }
  EXPECT_EQ(FolderListing(folder.Path()),
            (std::vector<std::string>{"maps", "other-1.png", "out-0.png", "out-1.jpeg", "out-1.png", "out-1.png.bak",
                                      "out-9.png", "out-x.png", "out.glbuf", "out.gltf"}));
  // A .glb of the same stem is another output: it leaves the .gltf's
  // pictures alone.
  {
    TAll3dsMesh model;
    gltf::SaveGltfToFile(model, folder.Path() + "out.glb", options);
  }
  EXPECT_TRUE(std::filesystem::exists(folder.Path() + "out-1.png"));
  // A model without pictures: the last two go too.
  {
    TAll3dsMesh model;
    AddPicturedTriangles(model, folder, 0);
    AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    gltf::SaveGltfToFile(model, folder.Path() + "out.gltf", options);
  }
  EXPECT_EQ(FolderListing(folder.Path()),
            (std::vector<std::string>{"maps", "other-1.png", "out-1.jpeg", "out-1.png.bak", "out-9.png", "out-x.png",
                                      "out.glb", "out.glbuf", "out.gltf"}));
}

// The names an old .gltf gives are only believed when they are relative
// names in its own folder of the writer's form: a damaged or hostile file
// removes nothing else and fails nothing.
TEST(GltfFiles, TheReplacedGltfsNamesRemoveOnlyTheWritersOwnPictures) {
  struct TCase {
    const char* Label;
    std::string OldDocument;
    std::vector<std::string> Removed;
  };
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::vector<TCase> cases = {
      {"plain names", R"({"images":[{"uri":"out-0.png"},{"uri":"out-1.jpg"}]})", {"out-0.png", "out-1.jpg"}},
      {"percent-encoded", R"({"images":[{"uri":"out-%31.png"}]})", {"out-1.png"}},
      {"a folder", R"({"images":[{"uri":"sub/out-0.png"},{"uri":"..%2Fout-0.png"}]})", {}},
      {"a scheme", R"({"images":[{"uri":"file:out-0.png"}]})", {}},
      {"another stem", R"({"images":[{"uri":"other-0.png"}]})", {}},
      {"not under images", R"({"buffers":[{"uri":"out-0.png"}],"uri":"out-1.png"})", {}},
      {"not JSON", "PNG out-0.png", {}},
      {"cut short", R"({"images":[{"uri":"out-0.png"})", {}},
      {"nested deeply", deep, {}},
  };
  for (const TCase& c : cases) {
    TScratchFolder folder;
    for (const char* name : {"out-0.png", "out-1.png", "out-1.jpg", "other-0.png", "sub/out-0.png"}) folder.Write(name, "x");
    folder.Write("out.gltf", c.OldDocument);
    TAll3dsMesh model;
    AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ASSERT_NO_THROW(gltf::SaveGltfToFile(model, folder.Path() + "out.gltf", {})) << c.Label;
    for (const char* name : {"out-0.png", "out-1.png", "out-1.jpg", "other-0.png", "sub/out-0.png"}) {
      const bool removed = std::find(c.Removed.begin(), c.Removed.end(), name) != c.Removed.end();
      EXPECT_EQ(std::filesystem::exists(folder.Path() + name), !removed) << c.Label << ": " << name;
    }
  }
}

// More files than are held open unnamed at once, under an open-file limit
// that 300 open files would pass: the later ones are named (hidden) when
// finished; all appear whole at the commit, and a set that is given up
// leaves nothing, named or not.
TEST(GltfFiles, ASetOfManyFilesAppearsWholeOrNotAtAll) {
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit lowered = saved;
  lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 290);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  struct TRestore {
    rlimit limit;
    ~TRestore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
  } restore{saved};
  for (bool commit : {true, false}) {
    TScratchFolder folder;
    {
      gltf::TOutputFiles files;
      for (int i = 0; i < 300; ++i)
        files.Add(folder.Path() + "out-" + std::to_string(i) + ".png", {"picture ", std::to_string(i)});
      if (commit) files.Commit();
    }
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename().string();
      ASSERT_EQ(name.rfind("out-", 0), 0u) << name;
      const std::string number = name.substr(4, name.size() - 8);
      EXPECT_EQ(TFileStream(entry.path().string()).ReadRest(), "picture " + number);
      ++seen;
    }
    EXPECT_EQ(seen, commit ? 300 : 0);
  }
}

TEST(GltfJson, NamesAreUtf8AndFloatsKeepTheirValues) {
  TJsonWriter json;
  json.BeginArray();
  json.Name("caf\xC3\xA9");  // valid UTF-8 stays
  json.Name("caf\xE9");      // Latin-1 becomes UTF-8
  json.Name("a\"b\\c\n\x01");
  json.Float(0.1f);
  json.ExactFloat(0.1f);
  json.Float(-0.0f);
  json.Float(std::nanf(""));
  json.EndArray();
  EXPECT_EQ(json.Text(),
            "[\"caf\xC3\xA9\",\"caf\xC3\xA9\",\"a\\\"b\\\\c\\n\\u0001\",0.1,0.10000000149011612,0,0]");
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));      // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80"));
}

}  // namespace
