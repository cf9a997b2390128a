// The text model writer against the text loader: what it writes reads back
// to the same model, bit for bit, and what the format cannot hold is named
// in the warnings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/model/text_loader.h"
#include "ketrel2/model/text_writer.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/math/quaternion.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/skeleton/skeleton.h"
#include "support/model_builder.h"
#include "support/model_compare.h"

using namespace ketrel2;

namespace {

// Loads text as LoadTextFromFile does (the skeleton from the same text).
void LoadText(TAll3dsMesh& model, const std::string& text) {
  TMemoryStream stream(text);
  LoadTextModelWithSkeleton(model, stream, "written.txt");
}

bool HasWarning(const std::vector<std::string>& warnings, const std::string& part) {
  for (const std::string& w : warnings)
    if (w.find(part) != std::string::npos) return true;
  return false;
}

std::string Joined(const std::vector<std::string>& warnings) {
  std::string out;
  for (const std::string& w : warnings) out += w + "\n";
  return out;
}

TEST(TextWriter, DemoModelReadsBackBitForBitAndWritesTheSameTextAgain) {
  TAll3dsMesh source;
  source.LoadFromFile(std::string(KETREL_SOURCE_DIR) + "/data/meshes/test.txt");
  ASSERT_EQ(source.NumMeshes, 5);
  ASSERT_EQ(source.NumSkeletons, 1);
  std::vector<std::string> warnings;
  const std::string text = SaveTextToString(source, &warnings);
  // The demo model uses nothing the format lacks.
  EXPECT_TRUE(warnings.empty()) << Joined(warnings);

  TAll3dsMesh back;
  LoadText(back, text);
  // The wall's vertices are bound to a turned bone: they too come back to
  // the same bits in bone space.
  EXPECT_EQ(ModelDifferences(source, back), "");
  EXPECT_EQ(SaveTextToString(back), text);
}

// Floats at the edges of what a float holds, in every kind of field.
TEST(TextWriter, EveryFloatReadsBackToItsBits) {
  const std::vector<float> values = {
      0.0f,
      -0.0f,
      0.1f,
      1.0f / 3.0f,
      -2.5e-7f,
      123456.789f,
      std::numeric_limits<float>::max(),
      std::numeric_limits<float>::lowest(),
      std::numeric_limits<float>::min(),         // smallest normal
      std::numeric_limits<float>::denorm_min(),  // smallest subnormal
      -3.0e-40f,                                 // a subnormal
      16777217.0f,
      1e-10f,
  };
  TAll3dsMesh source;
  std::vector<TVector3> vertices;
  std::vector<TVector3> normals;
  std::vector<TTexCoord> coords;
  for (size_t i = 0; i < values.size(); ++i) {
    float a = values[i], b = values[(i + 1) % values.size()], c = values[(i + 2) % values.size()];
    vertices.push_back({a, b, c});
    normals.push_back({c, a, b});
    // v is stored as 1 - v: only values that some stored float gives back
    // can return exactly, so the v here are ones the loader can produce.
    coords.push_back({a, 1.0f - b});
  }
  std::vector<TTriangle> triangles;
  for (size_t i = 0; i + 2 < values.size(); ++i)
    triangles.push_back({uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
  AddMesh(source, vertices, triangles, 0, normals, coords);
  T3dsMaterial* material = AddMaterial(source, values[2], values[3], values[4]);
  material->Ambient = {values[9], values[10], values[11]};
  material->Specular = {values[6], values[7], values[8]};
  material->Alpha = values[12];
  material->BumpStrength = values[10];
  material->HasAmbient = material->HasDiffuse = material->HasSpecular = true;
  source.CalcBounds();

  std::vector<std::string> warnings;
  const std::string text = SaveTextToString(source, &warnings);
  EXPECT_TRUE(warnings.empty()) << Joined(warnings);
  TAll3dsMesh back;
  LoadText(back, text);
  EXPECT_EQ(ModelDifferences(source, back, {.GroupNames = false, .Skeleton = false}), "") << text;
}

// The loader's 1 - v: a v that any float can give back is written so that
// it does; a v closer to 0 than the floats near 1 can reach is written as
// the nearest, with a warning.
TEST(TextWriter, TextureVComesBackThroughOneMinusV) {
  struct TCase {
    float V;
    bool Exact;
  };
  const TCase cases[] = {{0.0f, true},  {1.0f, true},  {0.5f, true},        {0.3f, true},
                         {0.7f, true},  {-1.25f, true}, {2.75f, true},      {1e-30f, false},
                         {3e-9f, false}, {0.999999f, true}, {1e6f, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.V);
    TAll3dsMesh source;
    AddMesh(source, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, kNoMaterial, {}, {{0, c.V}, {0, 0}, {0, 0}});
    std::vector<std::string> warnings;
    TAll3dsMesh back;
    const std::string text = SaveTextToString(source, &warnings);
    LoadText(back, text);
    // What was read back is written as the same text.
    EXPECT_EQ(SaveTextToString(back), text);
    const float v = back.Meshes[0]->TexCoords[0].V;
    if (c.Exact) {
      EXPECT_EQ(std::memcmp(&v, &c.V, sizeof v), 0) << v;
      EXPECT_FALSE(HasWarning(warnings, "texture coordinates v")) << Joined(warnings);
    } else {
      EXPECT_NEAR(v, c.V, 1e-7f);
      EXPECT_TRUE(HasWarning(warnings, "texture coordinates v that no stored value gives back exactly"))
          << Joined(warnings);
    }
  }
}

TEST(TextWriter, MeshWithSeveralMaterialsBecomesOneMeshPerMaterial) {
  TAll3dsMesh source;
  AddMaterial(source, 1, 0, 0);
  AddMaterial(source, 0, 1, 0);
  // Triangles of material 1, 0, 1, and one without material.
  T3dsMesh* strip = AddStrip(source, {1, 0, 1, kNoMaterial});
  strip->Name = "Strip";
  std::vector<std::string> warnings;
  TAll3dsMesh back;
  LoadText(back, SaveTextToString(source, &warnings));
  EXPECT_TRUE(HasWarning(warnings, "one mesh per material")) << Joined(warnings);
  ASSERT_EQ(back.NumMeshes, 3);
  const char* names[] = {"Strip", "Strip.2", "Strip.3"};
  const std::vector<uint16_t> materials[] = {{1, 1}, {0}, {kNoMaterial}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const T3dsMesh& mesh = *back.Meshes[static_cast<size_t>(i)];
    EXPECT_EQ(mesh.Name, names[i]);
    EXPECT_EQ(mesh.FaceMaterials, materials[i]);
    // Each part holds only the vertices its triangles use.
    EXPECT_EQ(mesh.NumVertices, 3 * mesh.NumIndices / 3);
  }
  // The triangles keep their corners' positions: part 0 holds triangles 0
  // and 2 of the strip, part 1 triangle 1, part 2 triangle 3.
  const size_t sourceTriangle[3][2] = {{0, 2}, {1, 1}, {3, 3}};
  for (int i = 0; i < 3; ++i)
    for (int t = 0; t < back.Meshes[static_cast<size_t>(i)]->NumIndices / 3; ++t)
      for (int k = 0; k < 3; ++k) {
        const T3dsMesh& part = *back.Meshes[static_cast<size_t>(i)];
        const TVector3 got = part.Vertices[part.Indices[static_cast<size_t>(3 * t + k)]];
        const TVector3 want = strip->Vertices[strip->Indices[3 * sourceTriangle[i][t] + static_cast<size_t>(k)]];
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "part " << i << " triangle " << t;
      }
}

TEST(TextWriter, LossesAreNamedAndTheFileStillLoads) {
  TAll3dsMesh source;
  T3dsMesh* mesh = AddMesh(source, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, 0);
  mesh->Name = "Two words";
  // A name of blanks, line breaks and NUL, as a binary file can hold one.
  AddMesh(source, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, 0)->Name = std::string(" \r\n\0x", 5);
  mesh->Vertices[1].x = std::numeric_limits<float>::infinity();
  T3dsMaterial* material = AddMaterial(source, 0.5f, 0.5f, 0.5f);
  material->Name = "Say \"hi\"";
  material->HasOpacityMap = true;
  material->OpacityMapName = "mask.tga";
  material->TwoSided = true;
  material->HasAmbient = true;  // with a black ambient colour

  std::vector<std::string> warnings;
  const std::string text = SaveTextToString(source, &warnings);
  struct TExpected {
    const char* Warning;
  };
  const TExpected expected[] = {{"mesh names cannot hold blanks"},
                                {"infinite and NaN numbers"},
                                {"material names with double quotes"},
                                {"opacity maps are not stored"},
                                {"the two-sided flag is not stored"},
                                {"HasAmbient is stored as"}};
  for (const TExpected& e : expected) EXPECT_TRUE(HasWarning(warnings, e.Warning)) << e.Warning << "\n" << Joined(warnings);

  TAll3dsMesh back;
  LoadText(back, text);
  ASSERT_EQ(back.NumMeshes, 2);
  EXPECT_EQ(back.Meshes[0]->Name, "Two_words");
  EXPECT_EQ(back.Meshes[1]->Name, "____x");
  EXPECT_EQ(back.Meshes[1]->FaceMaterials, std::vector<uint16_t>{0});
  EXPECT_EQ(back.Meshes[0]->Vertices[1].x, 0.0f);
  EXPECT_EQ(back.Materials[0]->Name, "Say hi");
  EXPECT_FALSE(back.Materials[0]->HasOpacityMap);
}

TEST(TextWriter, SkeletonWithSharedBoneNamesKeepsItsParents) {
  TAll3dsMesh source;
  TSkeleton* skeleton = source.CreateSkeleton();
  source.Skeletons.push_back(skeleton);
  source.NumSkeletons = 1;
  // Two bones named "Arm" (in different case): the second arm's child must
  // stay the second arm's.
  AddBone(*skeleton, "Root", "", {0, 0, 1});
  T3dsBone* left = AddBone(*skeleton, "Arm", "Root", {1, 0, 0}, {0, 0, 0.5f});
  T3dsBone* right = AddBone(*skeleton, "ARM", "Root", {-1, 0, 0}, {0, 0, -0.5f});
  T3dsBone* hand = AddBone(*skeleton, "Hand", "", {0.5f, 0, 0});
  hand->ParentIndex = 2;  // linked by structure, as a BVH joint is
  left->TranslateKeys = {{1, {1, 2, 3}, {}}, {4, {0.25f, 0, -1}, {}}};
  left->NumTranslateKeys = 2;
  right->RotateKeys = {{2, {0.1f, 0.2f, 0.3f}, {}}};
  right->NumRotateKeys = 1;
  skeleton->NumFrames = 5;
  skeleton->CurrentFrame = 2;
  BuildBoneMatrices(*skeleton);
  ASSERT_EQ(hand->Parent, right);

  std::vector<std::string> warnings;
  const std::string text = SaveTextToString(source, &warnings);
  EXPECT_TRUE(HasWarning(warnings, "made unique")) << Joined(warnings);
  TAll3dsMesh back;
  LoadText(back, text);
  ASSERT_EQ(back.NumSkeletons, 1);
  const TSkeleton& read = *back.Skeletons[0];
  ASSERT_EQ(read.NumBones, 4);
  EXPECT_EQ(read.Bones[2]->BoneName, "ARM.2");
  EXPECT_EQ(read.Bones[3]->Parent, read.Bones[2]);
  // Apart from the renamed bone, the same skeleton, matrices included.
  read.Bones[2]->BoneName = "ARM";
  EXPECT_EQ(ModelDifferences(source, back), "");
}

// A capture whose joints turn in different orders, one through the middle
// axis's quarter turn, a root that moves and a joint without position
// channels.
constexpr const char* kCapture = R"(HIERARCHY
ROOT Hips
{
  OFFSET 1 10 -2
  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation
  JOINT Spine
  {
    OFFSET 0 3 0
    CHANNELS 3 Xrotation Zrotation Yrotation
    JOINT Head
    {
      OFFSET 0 2 0.5
      CHANNELS 3 Yrotation Xrotation Zrotation
      End Site
      {
        OFFSET 0 1 0
      }
    }
  }
  JOINT Leg
  {
    OFFSET 1 -1 0
    CHANNELS 3 Zrotation Yrotation Xrotation
  }
}
MOTION
Frames: 4
Frame Time: 0.04
1 10 -2 0 0 0 0 0 0 0 0 0 0 0 0
2 11 -1 30 -20 10 45 -30 60 15 25 -35 90 10 -20
3 12 0 -60 40 170 -90 10 20 89.9 -45 30 0 90 45
4 13 1 120 -80 -150 10 90 -30 -170 60 5 33 -90 12
)";

TEST(TextWriter, MotionCaptureBecomesASkeletonFileWithTheSamePoses) {
  TAll3dsMesh source;
  TSkeleton* skeleton = source.CreateSkeleton();
  source.Skeletons.push_back(skeleton);
  source.NumSkeletons = 1;
  TMemoryStream capture(kCapture);
  skeleton->LoadBvhFromStream(capture);
  ASSERT_EQ(skeleton->NumBones, 4);
  std::vector<std::string> warnings;
  const std::string text = SaveTextToString(source, &warnings);
  EXPECT_EQ(text.find("Meshes: 0\n"), text.find('\n') + 1) << text;
  EXPECT_TRUE(HasWarning(warnings, "motion-capture keys are written as moves within the rest pose")) << Joined(warnings);

  TAll3dsMesh back;
  LoadText(back, text);
  EXPECT_EQ(back.NumMeshes, 0);
  ASSERT_TRUE(back.HasBones);
  // Names, parents, rest pose and matrices are the capture's, bit for bit.
  EXPECT_EQ(ModelDifferences(source, back, {.KeyValues = false}), "");
  // Played back, both give the same poses, at the keys and between them.
  const TPoseSampler captured(*skeleton), written(*back.Skeletons[0]);
  for (double frame : {1.0, 1.5, 2.0, 2.25, 3.0, 3.7, 4.0}) {
    const TSkeletonPose a = captured.Sample(frame), b = written.Sample(frame);
    ASSERT_EQ(a.Matrices.size(), b.Matrices.size());
    for (size_t i = 0; i < a.Matrices.size(); ++i)
      for (size_t e = 0; e < 16; ++e)
        EXPECT_NEAR(a.Matrices[i].Elements[e], b.Matrices[i].Elements[e], 2e-5f)
            << "frame " << frame << " bone " << i << " element " << e;
  }
}

// Angles in the format's order (Rz Ry Rx) back from their rotation.
TEST(TextWriter, AnglesOfARotationGiveItBack) {
  const TVector3 cases[] = {{0, 0, 0},      {0.3f, 0, 0},        {0, -1.2f, 0},  {0, 0, 2.5f},
                            {0.5f, 0.4f, -0.3f}, {-3.0f, 1.5f, 3.1f}, {1.0f, 1.5707964f, 0.25f},
                            {0.7f, -1.5707964f, -0.4f}};
  for (const TVector3& angles : cases) {
    SCOPED_TRACE(::testing::Message() << angles.x << " " << angles.y << " " << angles.z);
    const TQuaternion q = AnglesRotation(angles, kAnglesOrder);
    const TQuaternion r = AnglesRotation(AnglesOf(q), kAnglesOrder);
    // The same rotation: q and r equal up to sign.
    const double dot = q.W * r.W + q.X * r.X + q.Y * r.Y + q.Z * r.Z;
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-6);
  }
}

TEST(TextWriter, WritesTheFileSafely) {
  TAll3dsMesh model;
  AddMesh(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  EXPECT_THROW(SaveTextToFile(model, "/nonexistent-folder/out.txt"), TException);
}

}  // namespace
