// ketrel2-convert's writer on the demo model: the written file, loaded
// again, draws the same corners as the model it was written from (through
// the real mesh drawing, recorded), although the format has no skeleton.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ketrel2/model/bin_writer.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/stream.h"
#include "support/gl_recorder.h"
#include "ketrel2/render/mesh_draw.h"

using namespace ketrel2;

namespace {

bool Mentions(const std::vector<std::string>& warnings, const std::string& word) {
  for (const std::string& w : warnings)
    if (w.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

namespace {

// The numbers of every recorded call that starts with `prefix`, in order
// ("glVertex3fv([1, 2, 3])" gives 1, 2, 3).
std::vector<float> Numbers(const TGlRecorder& recorder, const char* prefix) {
  std::vector<float> out;
  for (const std::string& call : recorder.Only({prefix})) {
    std::string list = call.substr(call.find('[') + 1);
    for (char& c : list)
      if (c == ',' || c == ']' || c == ')') c = ' ';
    std::istringstream in(list);
    float value;
    while (in >> value) out.push_back(value);
  }
  return out;
}

bool Near(float a, float b) { return std::fabs(a - b) <= 1e-5f * (1.0f + std::fabs(a)); }

}  // namespace

TEST(BinWriter, TheConvertedDemoModelDrawsTheSamePicture) {
  // Mesh 4 of the demo model is bound to bones: loaded, its 96 corners are
  // in bone space and drawing places them through the bone matrices. The
  // written file has no skeleton, so it must hold the drawn positions.
  TAll3dsMesh source;
  source.LoadFromFile(std::string(KETREL_SOURCE_DIR) + "/data/meshes/test.txt");
  ASSERT_GE(source.NumMeshes, 5);
  ASSERT_EQ(source.NumSkeletons, 1);
  const T3dsMesh& wall = *source.Meshes[4];
  ASSERT_EQ(wall.NumIndices, 96);
  for (uint16_t v : wall.Indices) ASSERT_NE(wall.VertexBones[v], -1) << "corner of vertex " << v << " has no bone";

  std::vector<std::string> warnings;
  TMemoryStream bytes(SaveBinToString(source, &warnings));
  TAll3dsMesh converted;
  converted.LoadBinFromStream(bytes);
  ASSERT_EQ(converted.NumMeshes, source.NumMeshes);
  EXPECT_TRUE(Mentions(warnings, "where the rest pose draws them")) << "the warning says what was done";
  for (int32_t b : converted.Meshes[4]->VertexBones) EXPECT_EQ(b, -1);

  // The same corners and normals, drawn by the real mesh drawing.
  SceneLightPosition = TVector3{0, 5, 5};
  std::vector<float> drawn[2], normals[2];
  TAll3dsMesh* models[2] = {&source, &converted};
  for (int m = 0; m < 2; ++m) {
    TGlRecorder recorder;
    DrawModel(*models[m]);
    drawn[m] = Numbers(recorder, "glVertex3fv");
    normals[m] = Numbers(recorder, "glNormal3fv");
  }
  ASSERT_EQ(drawn[0].size(), drawn[1].size());
  ASSERT_GE(drawn[0].size(), size_t{3 * 96});
  size_t moved = 0;
  for (size_t i = 0; i < drawn[0].size(); ++i) {
    EXPECT_TRUE(Near(drawn[0][i], drawn[1][i])) << "coordinate " << i << ": " << drawn[0][i] << " became " << drawn[1][i];
    if (drawn[0][i] != drawn[1][i]) ++moved;
  }
  EXPECT_EQ(normals[0], normals[1]);
  // Only the one transform rounds: the unbound meshes are written exactly.
  EXPECT_LE(moved, size_t{3 * 96});

  // The same boxes, mesh by mesh and for the model.
  for (int32_t i = 0; i < source.NumMeshes; ++i) {
    const T3dsMesh& a = *source.Meshes[static_cast<size_t>(i)];
    const T3dsMesh& b = *converted.Meshes[static_cast<size_t>(i)];
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(Near((&a.BoundsMin.x)[k], (&b.BoundsMin.x)[k])) << "mesh " << i << " min " << k;
      EXPECT_TRUE(Near((&a.BoundsMax.x)[k], (&b.BoundsMax.x)[k])) << "mesh " << i << " max " << k;
    }
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(Near((&source.BoundsMin.x)[k], (&converted.BoundsMin.x)[k]));
    EXPECT_TRUE(Near((&source.BoundsMax.x)[k], (&converted.BoundsMax.x)[k]));
  }
}
