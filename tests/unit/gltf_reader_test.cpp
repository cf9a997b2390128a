// The glTF reader on documents written by hand: what a primitive becomes
// (world placement, the up turn, v turned back, strips and fans, flat
// normals, the cut into meshes of at most 65536 vertices), materials and
// their pictures (files, buffer views, data URIs), skins as the skeleton
// and an animation as key frames, and the table of malformed files, each
// ending with an error that says where.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/gltf_document.h"
#include "ketrel2/gltf_reader/gltf_reader.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {
namespace {

using gltf::LoadGltfFromBytes;
using gltf::TGltfReadOptions;

// Sets the up axis to the one glTF uses, so no turn is applied and a test can compare positions
// and normals with the numbers it wrote into the document. The default options would turn (0, 1,
// 0) into (0, 0, 1).
TGltfReadOptions KeepAxes() {
  TGltfReadOptions options;
  options.Up = TUpAxis::Y;
  return options;
}

// A model loaded from bytes, with its warnings.
struct TLoaded {
  TAll3dsMesh Model;
  // Filled in the order the reader gives them; Load compares the whole list between routes, so a
  // warning that moves or comes twice makes a test fail.
  std::vector<std::string> Warnings;
};

// Compares raw memory instead of using ==, so 0.0 and -0.0 differ and a NaN equals itself. T must
// be a plain type without padding, since padding bytes would be compared too.
template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  // The sizes are compared first, so memcmp never reads past the shorter list. The test for empty
  // keeps a possibly null data() away from memcmp, which may not be given one even for zero bytes.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Compares Frame and Value one by one and not the key as one block of memory, so padding or
// further members of TBoneKey cannot decide the result. Values must match bit for bit, as in
// SameBits.
bool SameKeys(const std::vector<TBoneKey>& a, const std::vector<TBoneKey>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Frame != b[i].Frame || std::memcmp(&a[i].Value, &b[i].Value, sizeof(TVector3)) != 0) return false;
  return true;
}

// The two models hold the same meshes (bit for bit), materials, pictures
// and skeleton.
void ExpectSameModel(const TAll3dsMesh& a, const TAll3dsMesh& b) {
  // The ASSERT checks guard the indexing below them: with unequal counts the loop would read past
  // the end of b. They leave this function only, so Load goes on with its remaining comparisons
  // after a failure here.
  ASSERT_EQ(a.NumMeshes, b.NumMeshes);
  for (int32_t m = 0; m < a.NumMeshes; ++m) {
    SCOPED_TRACE("mesh " + std::to_string(m));
    const T3dsMesh& x = *a.Meshes[static_cast<size_t>(m)];
    const T3dsMesh& y = *b.Meshes[static_cast<size_t>(m)];
    EXPECT_EQ(x.Name, y.Name);
    EXPECT_EQ(x.NumVertices, y.NumVertices);
    EXPECT_EQ(x.NumIndices, y.NumIndices);
    EXPECT_TRUE(SameBits(x.Vertices, y.Vertices));
    EXPECT_TRUE(SameBits(x.Normals, y.Normals));
    EXPECT_TRUE(SameBits(x.TexCoords, y.TexCoords));
    EXPECT_EQ(x.Indices, y.Indices);
    EXPECT_EQ(x.NormalIndices, y.NormalIndices);
    EXPECT_EQ(x.FaceMaterials, y.FaceMaterials);
    EXPECT_EQ(x.VertexBones, y.VertexBones);
    EXPECT_EQ(x.GroupMaterialNames, y.GroupMaterialNames);
    // Must stop on unequal sizes, as the loop below indexes y.Faces by the size of x.Faces.
    ASSERT_EQ(x.Faces.size(), y.Faces.size());
    for (size_t f = 0; f < x.Faces.size(); ++f) EXPECT_EQ(x.Faces[f].Vertex, y.Faces[f].Vertex);
  }
  ASSERT_EQ(a.NumMaterials, b.NumMaterials);
  for (int32_t m = 0; m < a.NumMaterials; ++m) {
    const T3dsMaterial& x = *a.Materials[static_cast<size_t>(m)];
    const T3dsMaterial& y = *b.Materials[static_cast<size_t>(m)];
    EXPECT_EQ(x.Name, y.Name);
    EXPECT_EQ(x.Diffuse, y.Diffuse);
    EXPECT_EQ(x.Alpha, y.Alpha);
    EXPECT_EQ(x.TwoSided, y.TwoSided);
    EXPECT_EQ(x.TextureName, y.TextureName);
    // Both models must have a picture or both must lack one; without this stop the block below
    // could follow a null pointer in y. The pictures are then compared by their bytes, since the
    // pointers of two separate loads say nothing about what they hold.
    ASSERT_EQ(x.TexturePicture == nullptr, y.TexturePicture == nullptr);
    if (x.TexturePicture) {
      EXPECT_EQ(x.TexturePicture->Bytes, y.TexturePicture->Bytes);
    }
  }
  ASSERT_EQ(a.Skeletons.size(), b.Skeletons.size());
  for (size_t s = 0; s < a.Skeletons.size(); ++s) {
    // Bones are matched by position, so the order of the bones is compared as well as what they
    // hold.
    ASSERT_EQ(a.Skeletons[s]->Bones.size(), b.Skeletons[s]->Bones.size());
    for (size_t i = 0; i < a.Skeletons[s]->Bones.size(); ++i) {
      const T3dsBone& x = *a.Skeletons[s]->Bones[i];
      const T3dsBone& y = *b.Skeletons[s]->Bones[i];
      EXPECT_EQ(x.BoneName, y.BoneName);
      EXPECT_EQ(x.ParentIndex, y.ParentIndex);
      EXPECT_TRUE(SameKeys(x.RotateKeys, y.RotateKeys));
      EXPECT_TRUE(SameKeys(x.TranslateKeys, y.TranslateKeys));
    }
  }
}

// A stream that can only be read in turn: the reader takes it in whole.
class TInTurnStream : public TStream {
 public:
  // ReadAt is not overridden here, so the reader gets TStream's own answer and not that of the
  // memory stream inside. Forwarding ReadAt as well would turn this into the read-in-place route
  // and leave the whole-read route untested.
  explicit TInTurnStream(const std::string& bytes) : bytes_(bytes) {}
  size_t Read(void* buffer, size_t count) override { return bytes_.Read(buffer, count); }
  int64_t Position() const override { return bytes_.Position(); }
  void SetPosition(int64_t position) override { bytes_.SetPosition(position); }
  int64_t Size() const override { return bytes_.Size(); }

 private:
  // Holds the reading position as well as the bytes; the class keeps no state of its own, so Read
  // and SetPosition cannot get out of step.
  TMemoryStream bytes_;
};

// The boxes the load left are those CalcBounds makes afresh, bit for bit.
void ExpectBoxesAsCalculated(TAll3dsMesh& model) {
  // Lists the model's box first and then two corners for each mesh, in mesh order. Both calls use
  // the same order, so the two lists can be compared entry by entry.
  auto boxes = [&model] {
    std::vector<TVector3> out = {model.BoundsMin, model.BoundsMax};
    for (int32_t m = 0; m < model.NumMeshes; ++m)
      out.insert(out.end(), {model.Meshes[static_cast<size_t>(m)]->BoundsMin,
                             model.Meshes[static_cast<size_t>(m)]->BoundsMax});
    return out;
  };
  // Must be taken before CalcBounds, which writes its results over the boxes the load left. Taken
  // afterwards, the two lists would be equal whatever the load had done.
  const std::vector<TVector3> loaded = boxes();
  model.CalcBounds();
  EXPECT_TRUE(SameBits(loaded, boxes()));
}

// A .glb is loaded three ways: from bytes held whole, from a stream read
// whole, and from a stream that reads at any place (as a file is read,
// never held whole). All must give the same model and warnings; the two
// streams the same error (the bytes route charges no file to the memory
// budget, so its figures may differ there).
std::unique_ptr<TLoaded> Load(const std::string& bytes, const TGltfReadOptions& options = KeepAxes(),
                              const std::string& folder = "") {
  // The model from the bytes route is the one handed back. The other two live only in this
  // function, so a test's own checks see them through the comparisons made here.
  auto loaded = std::make_unique<TLoaded>();
  LoadGltfFromBytes(loaded->Model, bytes, folder, options, &loaded->Warnings);
  TLoaded whole, inPlace;
  TInTurnStream inTurn(bytes);
  // The folder is put straight in front of the file name, so a caller that gives one must end it
  // with a separator. The name only tells the reader where the document is said to lie; its bytes
  // come from the stream.
  gltf::LoadGltfFromStream(whole.Model, inTurn, folder + "model.glb", options, &whole.Warnings);
  TMemoryStream atAnyPlace(bytes);
  gltf::LoadGltfFromStream(inPlace.Model, atAnyPlace, folder + "model.glb", options, &inPlace.Warnings);
  EXPECT_EQ(whole.Warnings, loaded->Warnings);
  EXPECT_EQ(inPlace.Warnings, loaded->Warnings);
  ExpectSameModel(loaded->Model, whole.Model);
  ExpectSameModel(loaded->Model, inPlace.Model);
  // Run on the in-place model, so the recalculation does not touch the model that is returned; a
  // test that checks BoundsMax on the result sees what the load itself left.
  ExpectBoxesAsCalculated(inPlace.Model);
  return loaded;
}

std::string LoadError(const std::string& bytes, const std::string& folder = "") {
  // Each route starts as "(loaded)" and is overwritten when it throws. A table can therefore
  // expect "(loaded)" for a document that looks odd but has to load.
  std::string errors[3] = {"(loaded)", "(loaded)", "(loaded)"};
  for (int route = 0; route < 3; ++route) {
    // A fresh model for each route, so nothing left behind by a failed load can affect the next
    // one.
    TAll3dsMesh model;
    try {
      if (route == 0) {
        LoadGltfFromBytes(model, bytes, folder, KeepAxes());
      } else if (route == 1) {
        TInTurnStream stream(bytes);
        gltf::LoadGltfFromStream(model, stream, folder + "model.glb", KeepAxes());
      } else {
        TMemoryStream stream(bytes);
        gltf::LoadGltfFromStream(model, stream, folder + "model.glb", KeepAxes());
      }
    } catch (const TException& error) {
      errors[route] = error.what();
    }
  }
  // The two stream routes must agree to the letter. The bytes route below need only agree on
  // whether the load fails, because the figures in a memory error may differ there.
  EXPECT_EQ(errors[2], errors[1]) << "a stream read in place ends otherwise than one read whole";
  EXPECT_EQ(errors[1] == "(loaded)", errors[0] == "(loaded)");
  // The text handed back is that of the bytes route, so the messages expected by the tests are
  // those of LoadGltfFromBytes.
  return errors[0];
}

bool HasWarning(const TLoaded& loaded, const std::string& part) {
  for (const std::string& w : loaded.Warnings)
    if (w.find(part) != std::string::npos) return true;
  return false;
}

// The tolerance is absolute and applies to each component by itself. The default of 1e-5 leaves
// room for the rounding of quaternions such as 0.70710678, which several tests write with eight
// digits.
void ExpectNear(const TVector3& v, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// A triangle (0,0,0) (1,0,0) (0,1,0) with normals +z and texture
// coordinates, indexed, in a mesh on node 0.
struct TTriangleDocument {
  TGltfDocument doc;
  // Filled in the order of the constructor, which gives accessors 0, 1, 2 and 3. The
  // malformed-file tests search for texts such as "POSITION":0 and "indices":3 and expect errors
  // that name accessors[0] or accessors[3], so a new accessor must come after these four.
  int positions, normals, texCoords, indices;
  TTriangleDocument() {
    positions = doc.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    normals = doc.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    texCoords = doc.Floats({0, 0, 1, 0, 0, 0.25f}, "VEC2");
    indices = doc.Shorts({0, 1, 2});
  }
  // The extra text goes in after the indices and before the closing brace, so it must begin with a
  // comma, as in ,"material":1.
  std::string Primitive(const std::string& extra = "") const {
    return "{\"attributes\":{\"POSITION\":" + std::to_string(positions) + ",\"NORMAL\":" + std::to_string(normals) +
           ",\"TEXCOORD_0\":" + std::to_string(texCoords) + "},\"indices\":" + std::to_string(indices) + extra + "}";
  }
  // The node text lands inside the nodes array and may hold several nodes separated by commas, but
  // the scene names node 0 alone. The extra text is passed on to Primitive. The result has no
  // comma at either end, so a caller that adds members in front must bring its own.
  std::string Members(const std::string& node = "{\"mesh\":0}", const std::string& extra = "") const {
    return "\"meshes\":[{\"name\":\"Tri\",\"primitives\":[" + Primitive(extra) + "]}],\"nodes\":[" + node +
           "],\"scenes\":[{\"nodes\":[0]}],\"scene\":0";
  }
};

TEST(GltfReader, TriangleBecomesOneMeshWithItsCornersNormalsAndFlippedV) {
  TTriangleDocument t;
  // The same members are packed once as a .glb and once as JSON with its buffer embedded, so both
  // containers must give the same mesh.
  for (const std::string& bytes : {t.doc.Glb(t.Members()), t.doc.Embedded(t.Members())}) {
    auto loaded = Load(bytes);
    const TAll3dsMesh& model = loaded->Model;
    ASSERT_EQ(model.NumMeshes, 1);
    const T3dsMesh& mesh = *model.Meshes[0];
    EXPECT_EQ(mesh.Name, "Tri");
    EXPECT_EQ(mesh.NumVertices, 3);
    EXPECT_EQ(mesh.NumIndices, 3);
    EXPECT_EQ(mesh.Indices, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(mesh.NormalIndices, mesh.Indices);
    EXPECT_EQ(mesh.Faces[0].Vertex, (std::array<uint16_t, 3>{0, 1, 2}));
    // The third edge of a face begins at its third corner, which is vertex 2 here.
    EXPECT_EQ(mesh.Faces[0].Edges[2].V1, 2);
    ExpectNear(mesh.Vertices[1], 1, 0, 0);
    ExpectNear(mesh.Normals[2], 0, 0, 1);
    // v is turned over as 1 - v: the file's 0 becomes 1, and the 0.25 of vertex 2 becomes 0.75
    // below.
    EXPECT_FLOAT_EQ(mesh.TexCoords[0].V, 1.0f);
    EXPECT_FLOAT_EQ(mesh.TexCoords[2].V, 0.75f);
    // One entry for each face, even though the primitive names no material; kNoMaterial keeps the
    // list as long as the list of faces.
    EXPECT_EQ(mesh.FaceMaterials, (std::vector<uint16_t>{kNoMaterial}));
    EXPECT_EQ(mesh.VertexBones, (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_FLOAT_EQ(model.BoundsMax.x, 1.0f);
    EXPECT_EQ(model.DrawOrder, (std::vector<int32_t>{0}));
  }
}

TEST(GltfReader, YUpIsTurnedToZUpByDefault) {
  TTriangleDocument t;
  // Default options instead of KeepAxes, so the turn takes place. Both checks below follow from
  // one rule, (x, y, z) to (x, -z, y): corner (0, 1, 0) goes to (0, 0, 1) and normal (0, 0, 1)
  // goes to (0, -1, 0).
  auto loaded = Load(t.doc.Glb(t.Members()), TGltfReadOptions{});
  const T3dsMesh& mesh = *loaded->Model.Meshes[0];
  ExpectNear(mesh.Vertices[2], 0, 0, 1);  // glTF +y up
  ExpectNear(mesh.Normals[0], 0, -1, 0);  // glTF +z (towards the viewer) to -y
}

TEST(GltfReader, NodeTransformsApplyDownTheTreeAndMirrorsTurnTheWinding) {
  struct TCase {
    const char* nodes;
    TVector3 corner1;  // where (1, 0, 0) lands
    TVector3 normal;   // where +z turns
    bool flipped;
  };
  // In the first case the child scales (1, 0, 0) to (2, 0, 0) and the parent then moves it by (1,
  // 2, 3), giving (3, 2, 3); applied the other way round the result would be (4, 4, 6). Matrices
  // are written column by column, so the 5 among the last four numbers is a move along x and takes
  // corner 1 to (6, 0, 0). The last case mirrors z, which turns the normal to -z and reverses the
  // winding.
  const TCase cases[] = {
      {"{\"translation\":[1,2,3],\"children\":[1]},{\"mesh\":0,\"scale\":[2,2,2]}", {3, 2, 3}, {0, 0, 1}, false},
      // 90 degrees about z: x to y.
      {"{\"children\":[1]},{\"mesh\":0,\"rotation\":[0,0,0.70710678,0.70710678]}", {0, 1, 0}, {0, 0, 1}, false},
      // 90 degrees about x: +z to -y.
      {"{\"rotation\":[0.70710678,0,0,0.70710678],\"children\":[1]},{\"mesh\":0}", {1, 0, 0}, {0, -1, 0}, false},
      {"{\"children\":[1]},{\"mesh\":0,\"matrix\":[1,0,0,0, 0,1,0,0, 0,0,1,0, 5,0,0,1]}", {6, 0, 0}, {0, 0, 1}, false},
      {"{\"children\":[1]},{\"mesh\":0,\"scale\":[1,1,-1]}", {1, 0, 0}, {0, 0, -1}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.nodes);
    TTriangleDocument t;
    // The document has a scene list but no "scene" member, so these cases also need the reader to
    // find the scene without being told which one to take.
    std::string members = "\"meshes\":[{\"primitives\":[" + t.Primitive() + "]}],\"nodes\":[" + c.nodes +
                          "],\"scenes\":[{\"nodes\":[0]}]";
    auto loaded = Load(t.doc.Glb(members));
    ASSERT_EQ(loaded->Model.NumMeshes, 1);
    const T3dsMesh& mesh = *loaded->Model.Meshes[0];
    // The file's corner 1 is the triangle's second corner, or its third
    // once a mirror turned the triangle round.
    const TVector3& corner = mesh.Vertices[mesh.Indices[c.flipped ? 2 : 1]];
    ExpectNear(corner, c.corner1.x, c.corner1.y, c.corner1.z);
    // One normal is enough, because the triangle's three normals are all +z in the file.
    ExpectNear(mesh.Normals[0], c.normal.x, c.normal.y, c.normal.z);
  }
}

TEST(GltfReader, MeshesComeInTheOrderOfTheNodeTree) {
  TTriangleDocument t;
  // Node 1 shows mesh A and has node 3 with mesh B below it; node 2 shows mesh C. Walking each
  // branch to its end gives A, B, C, while going by node number, or level by level, would give A,
  // C, B. There is no scene list, so the walk has to start at the node without a parent.
  std::string members = "\"meshes\":[{\"name\":\"A\",\"primitives\":[" + t.Primitive() + "]},{\"name\":\"B\",\"primitives\":[" +
                        t.Primitive() + "]},{\"name\":\"C\",\"primitives\":[" + t.Primitive() + "]}],"
                        "\"nodes\":[{\"children\":[1,2]},{\"mesh\":0,\"children\":[3]},{\"mesh\":2},{\"mesh\":1}]";
  auto loaded = Load(t.doc.Glb(members));
  ASSERT_EQ(loaded->Model.NumMeshes, 3);
  EXPECT_EQ(loaded->Model.Meshes[0]->Name, "A");
  EXPECT_EQ(loaded->Model.Meshes[1]->Name, "B");
  EXPECT_EQ(loaded->Model.Meshes[2]->Name, "C");
}

TEST(GltfReader, MeshUsedByTwoNodesGivesTwoMeshesAndOnlyTheDefaultSceneIsRead) {
  TTriangleDocument t;
  // The default is scene 1, which names nodes 0 and 1. Node 2 at x = 99 belongs to scene 0 alone,
  // so if it were read there would be a third mesh and the box would reach 100 instead of 10 + 1 =
  // 11.
  std::string members = "\"meshes\":[{\"primitives\":[" + t.Primitive() + "]}],\"nodes\":[{\"mesh\":0},"
                        "{\"mesh\":0,\"translation\":[10,0,0]},{\"mesh\":0,\"translation\":[99,0,0]}],"
                        "\"scenes\":[{\"nodes\":[2]},{\"nodes\":[0,1]}],\"scene\":1";
  auto loaded = Load(t.doc.Glb(members));
  ASSERT_EQ(loaded->Model.NumMeshes, 2);
  ExpectNear(loaded->Model.Meshes[0]->Vertices[0], 0, 0, 0);  // in the scene's order
  ExpectNear(loaded->Model.Meshes[1]->Vertices[0], 10, 0, 0);
  EXPECT_FLOAT_EQ(loaded->Model.BoundsMax.x, 11.0f);
}

TEST(GltfReader, StripsAndFansBecomeTrianglesAndPointsAndLinesAreLeftOut) {
  struct TCase {
    // The primitive mode as glTF numbers it: 4 for triangles, 5 for a strip, 6 for a fan. The
    // modes 0 to 3, points and the kinds of lines, have their own loop at the end of the test.
    int mode;
    std::vector<uint16_t> corners;  // expected Indices (vertices in first-use order)
  };
  // Five vertices 0..4 without indices.
  const TCase cases[] = {
      {4, {}},  // 5 corners: not a multiple of 3, the last two are dropped with a warning -> one triangle
      {5, {0, 1, 2, 0, 2, 3, 2, 3, 4}},  // strip: (0 1 2) (1 3 2) (2 3 4), in first-use numbering
      {6, {0, 1, 2, 1, 3, 2, 3, 4, 2}},  // fan: (1 2 0) (2 3 0) (3 4 0)
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mode);
    TGltfDocument doc;
    // The places are chosen so that x * 2 + y differs for each vertex: 0, 2, 3, 4 and 5. That lets
    // a corner be traced back to its vertex in the file even though the reader numbers vertices
    // afresh.
    int p = doc.Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 1, 0}, "VEC3");
    std::string members = "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) +
                          "},\"mode\":" + std::to_string(c.mode) + "}]}],\"nodes\":[{\"mesh\":0}]";
    auto loaded = Load(doc.Glb(members));
    ASSERT_EQ(loaded->Model.NumMeshes, 1);
    const T3dsMesh& mesh = *loaded->Model.Meshes[0];
    // Five corners make one triangle with two left over. The rest of the loop body compares whole
    // strips and fans and has no entry for this mode.
    if (c.mode == 4) {
      EXPECT_EQ(mesh.NumIndices, 3);
      EXPECT_TRUE(HasWarning(*loaded, "not a multiple of 3"));
      continue;
    }
    // The glTF vertex of each corner, through the positions.
    std::vector<uint16_t> original;
    // Rounding takes out any small float error before the sum is used as a key.
    for (uint16_t i : mesh.Indices) original.push_back(static_cast<uint16_t>(std::lround(mesh.Vertices[i].x * 2 + mesh.Vertices[i].y)));
    // x*2+y: vertex 0 -> 0, 1 -> 2, 2 -> 3, 3 -> 4, 4 -> 5
    std::vector<uint16_t> expected;
    const uint16_t key[] = {0, 2, 3, 4, 5};
    // Indexed by mode, hence the five empty lists in front. The second triangle of the strip is 1
    // 3 2 and not 1 2 3: each odd triangle of a strip swaps two corners so that all of them face
    // the same way. A fan's triangles end at the shared vertex 0.
    const std::vector<std::vector<uint16_t>> gltfCorners = {
        {}, {}, {}, {}, {}, {0, 1, 2, 1, 3, 2, 2, 3, 4}, {1, 2, 0, 2, 3, 0, 3, 4, 0}};
    // Turns a vertex number into its x * 2 + y key, so vertex 3 becomes 4. The comparison below
    // includes the order of the corners, so a triangle that begins at another corner counts as
    // different.
    for (uint16_t v : gltfCorners[static_cast<size_t>(c.mode)]) expected.push_back(key[v]);
    EXPECT_EQ(original, expected);
  }
  for (int mode : {0, 1, 2, 3}) {
    TGltfDocument doc;
    int p = doc.Floats({0, 0, 0, 1, 0, 0, 1, 1, 0}, "VEC3");
    std::string members = "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) +
                          "},\"mode\":" + std::to_string(mode) + "}]}],\"nodes\":[{\"mesh\":0}]";
    auto loaded = Load(doc.Glb(members));
    // A primitive of points or lines is no error: the load succeeds, gives no mesh for it and says
    // so in a warning.
    EXPECT_EQ(loaded->Model.NumMeshes, 0);
    EXPECT_TRUE(HasWarning(*loaded, "points and lines are left out"));
  }
}

TEST(GltfReader, PrimitiveWithoutNormalsGetsFlatNormals) {
  TGltfDocument doc;
  // The edges from vertex 0 are (1, 0, 0) and (0, 0, 1), and their cross product is (0, -1, 0),
  // the normal expected below.
  int p = doc.Floats({0, 0, 0, 1, 0, 0, 0, 0, 1}, "VEC3");  // in the x-z plane, facing -y
  auto loaded = Load(doc.Glb("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) +
                             "}}]}],\"nodes\":[{\"mesh\":0}]"));
  const T3dsMesh& mesh = *loaded->Model.Meshes[0];
  ASSERT_EQ(mesh.Normals.size(), 3u);
  ExpectNear(mesh.Normals[0], 0, -1, 0);
  EXPECT_EQ(mesh.NormalIndices, mesh.Indices);
  // The file has no texture coordinates, yet the list holds one entry for each vertex, so code
  // that indexes it by vertex stays within its range.
  EXPECT_EQ(mesh.TexCoords.size(), 3u);
}

TEST(GltfReader, PrimitiveBeyondSixteenBitIndicesIsCutIntoMeshesThatKeepEveryTriangle) {
  // 25000 separate triangles: 75000 vertices.
  const size_t triangles = 25000;
  // Triangle t lies at x = t, so a corner's x tells which triangle it came from. Whole numbers up
  // to 25000 are exact in a float, so neighbouring triangles cannot be confused.
  std::vector<float> positions;
  for (size_t t = 0; t < triangles; ++t)
    positions.insert(positions.end(), {float(t), 0, 0, float(t), 1, 0, float(t), 0, 1});
  TGltfDocument doc;
  int p = doc.Floats(positions, "VEC3");
  auto loaded = Load(doc.Glb("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) +
                             "}}]}],\"nodes\":[{\"mesh\":0}]"));
  const TAll3dsMesh& model = loaded->Model;
  // No vertex is shared, so a mesh can hold at most 21845 whole triangles (65535 vertices). The
  // 25000 triangles therefore need two meshes.
  ASSERT_EQ(model.NumMeshes, 2);
  // Runs on across the meshes while f starts again in each one, which checks that the cut keeps
  // the order of the file and neither drops nor repeats a triangle.
  size_t seen = 0;
  for (const T3dsMesh* mesh : model.Meshes) {
    // 65536 vertices are numbered 0 to 65535, the full range of a 16-bit index.
    EXPECT_LE(mesh->NumVertices, 65536);
    for (size_t f = 0; f < mesh->Faces.size(); ++f, ++seen) {
      // Triangle `seen` of the file, corner by corner.
      ExpectNear(mesh->Vertices[mesh->Indices[3 * f]], float(seen), 0, 0);
      ExpectNear(mesh->Vertices[mesh->Indices[3 * f + 2]], float(seen), 0, 1);
    }
  }
  EXPECT_EQ(seen, triangles);
  EXPECT_TRUE(HasWarning(*loaded, "cut into several meshes"));
}

TEST(GltfReader, SparseSubstitutionsAndNormalisedIntegersAreRead) {
  // Positions all zero but for two sparse substitutions; texture
  // coordinates as normalised unsigned bytes, normals as normalised bytes,
  // interleaved in one view with a stride.
  TGltfDocument doc;
  // Shorts returns the number of an accessor, but below it is used as the number of a buffer view.
  // The two agree because this is the first data in the document, so nothing may be added to doc
  // before this line.
  int indices = doc.Shorts({1, 2});
  int values = doc.View(FloatBytes({1, 0, 0, 0, 1, 0}));
  // Written by hand because this accessor has no bufferView of its own: its three elements start
  // as zeros, and the sparse part then puts (1, 0, 0) at element 1 and (0, 1, 0) at element 2.
  doc.Accessors.push_back("{\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"sparse\":{\"count\":2,"
                          "\"indices\":{\"bufferView\":" + std::to_string(indices) +
                          ",\"componentType\":5123},\"values\":{\"bufferView\":" + std::to_string(values) + "}}}");
  const int positions = static_cast<int>(doc.Accessors.size() - 1);
  // Per vertex: u, v (unsigned bytes), then x, y, z normal (signed bytes), padding.
  const std::string packed("\x00\xff" "\x00\x00\x7f" "\x00\x00\x00"
                           "\xff\xff" "\x00\x00\x81" "\x00\x00\x00"
                           "\x80\x00" "\x00\x00\x7f" "\x00\x00\x00", 24);
  // Each vertex takes 8 bytes: two for u and v, three for the normal and three of padding. The
  // normals below therefore start at byte 2 of the same view.
  const int view = doc.View(packed, 8);
  const int texCoords = doc.Accessor(view, 5121, 3, "VEC2", ",\"normalized\":true");
  const int normals = doc.Accessor(view, 5120, 3, "VEC3", ",\"normalized\":true,\"byteOffset\":2");
  auto loaded = Load(doc.Glb("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(positions) +
                             ",\"TEXCOORD_0\":" + std::to_string(texCoords) + ",\"NORMAL\":" + std::to_string(normals) +
                             "}}]}],\"nodes\":[{\"mesh\":0}]"));
  const T3dsMesh& mesh = *loaded->Model.Meshes[0];
  ExpectNear(mesh.Vertices[0], 0, 0, 0);
  ExpectNear(mesh.Vertices[1], 1, 0, 0);
  ExpectNear(mesh.Vertices[2], 0, 1, 0);
  EXPECT_FLOAT_EQ(mesh.TexCoords[0].U, 0.0f);
  EXPECT_FLOAT_EQ(mesh.TexCoords[0].V, 0.0f);  // 1 - 255/255
  // The byte 0x80 is 128 when read as unsigned, and a normalised unsigned byte is divided by 255.
  // Read as signed it would come out negative.
  EXPECT_FLOAT_EQ(mesh.TexCoords[2].U, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(mesh.TexCoords[2].V, 1.0f);
  ExpectNear(mesh.Normals[0], 0, 0, 1);
  // The byte 0x81 is -127 when read as signed, and dividing by 127 gives exactly -1.
  ExpectNear(mesh.Normals[1], 0, 0, -1);  // -127/127, not -129/127
}

TEST(GltfReader, AnimatedNodesWithoutASkinBecomeTheSkeleton) {
  // A root, an animated arm below it and a mesh node beside it: the arm's
  // tree is the skeleton, the mesh stays a mesh.
  TTriangleDocument t;
  int times = t.doc.Floats({0, 1}, "SCALAR");
  int moves = t.doc.Floats({0, 0, 0, 0, 3, 0}, "VEC3");
  // The channel moves node 1, "Arm". "Hand" is not animated itself but hangs below the arm and so
  // becomes a bone; "Top" lies above the arm and does not.
  std::string members = "\"meshes\":[{\"primitives\":[" + t.Primitive() + "]}],"
                        "\"nodes\":[{\"name\":\"Top\",\"children\":[1,3]},{\"name\":\"Arm\",\"children\":[2]},"
                        "{\"name\":\"Hand\",\"translation\":[0,1,0]},{\"mesh\":0}],"
                        "\"animations\":[{\"samplers\":[{\"input\":" + std::to_string(times) + ",\"output\":" +
                        std::to_string(moves) + "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":1,"
                        "\"path\":\"translation\"}}]}]";
  auto loaded = Load(t.doc.Glb(members));
  ASSERT_EQ(loaded->Model.NumSkeletons, 1);
  const TSkeleton& skeleton = *loaded->Model.Skeletons[0];
  ASSERT_EQ(skeleton.NumBones, 2);
  EXPECT_EQ(skeleton.Bones[0]->BoneName, "Arm");
  EXPECT_EQ(skeleton.Bones[1]->BoneName, "Hand");
  EXPECT_EQ(skeleton.Bones[1]->Parent, skeleton.Bones[0]);
  // The sampler's keys at 0 s and 1 s both reach the bone, and the second carries the move to (0,
  // 3, 0).
  ASSERT_EQ(skeleton.Bones[0]->NumTranslateKeys, 2);
  ExpectNear(skeleton.Bones[0]->TranslateKeys[1].Value, 0, 3, 0);
  EXPECT_EQ(loaded->Model.NumMeshes, 1);
}

TEST(GltfReader, MaterialsTakeBaseColourBlendAndDoubleSided) {
  TTriangleDocument t;
  // Three cases of alpha: "Opaque" has a factor alpha of 0.5 but no alphaMode, "Glass" blends at
  // 0.25, and "Cut" blends without giving any factor.
  std::string members = "\"materials\":[{\"name\":\"Opaque\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.2,0.4,0.6,0.5]}},"
                        "{\"name\":\"Glass\",\"alphaMode\":\"BLEND\",\"doubleSided\":true,"
                        "\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,1,1,0.25]}},"
                        "{\"name\":\"Cut\",\"alphaMode\":\"BLEND\"}],"
                        "\"meshes\":[{\"primitives\":[" + t.Primitive(",\"material\":1") + "," +
                        t.Primitive(",\"material\":0") + "]}],\"nodes\":[{\"mesh\":0}]";
  auto loaded = Load(t.doc.Glb(members));
  const TAll3dsMesh& model = loaded->Model;
  ASSERT_EQ(model.NumMaterials, 3);
  const T3dsMaterial& opaque = *model.Materials[0];
  EXPECT_EQ(opaque.Name, "Opaque");
  EXPECT_FLOAT_EQ(opaque.Diffuse[0], 0.6f);  // blue first
  EXPECT_FLOAT_EQ(opaque.Diffuse[2], 0.2f);
  EXPECT_TRUE(opaque.HasDiffuse);
  EXPECT_FLOAT_EQ(opaque.Alpha, 1.0f);  // OPAQUE ignores the factor's alpha
  EXPECT_FALSE(opaque.TwoSided);
  EXPECT_FLOAT_EQ(model.Materials[1]->Alpha, 0.25f);
  EXPECT_TRUE(model.Materials[1]->TwoSided);
  // Together with the next check this allows only a value just below 1: low enough to pass an
  // alpha < 1 test for transparency, yet too close to 1 to be seen.
  EXPECT_LT(model.Materials[2]->Alpha, 1.0f);  // BLEND at alpha 1 still counts as transparent
  EXPECT_GT(model.Materials[2]->Alpha, 0.9999f);
  ASSERT_EQ(model.NumMeshes, 2);
  // The first primitive names material 1 and the second material 0, so the transparent mesh comes
  // first in the file. The draw order has to differ from the mesh order to put it last.
  EXPECT_EQ(model.Meshes[0]->FaceMaterials, (std::vector<uint16_t>{1}));
  EXPECT_EQ(model.Meshes[0]->GroupMaterialNames, (std::vector<std::string>{"Glass"}));
  EXPECT_EQ(model.DrawOrder, (std::vector<int32_t>{1, 0}));  // the transparent mesh last
}

TEST(GltfReader, PicturesComeAsFileNamesOrAsBytesFromBufferViewsAndDataUris) {
  TTriangleDocument t;
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "not really a picture";
  // Has to be added before the document is packed, as the number of the view is written into the
  // image entry below.
  int pictureView = t.doc.View(png);
  // Three sources for a picture: a file name with %20 for a space, a buffer view and a data URI.
  // Materials 1 and 3 use the same texture, and material 1 also has a normal texture, which is
  // there to bring out the warning.
  std::string members = "\"images\":[{\"uri\":\"maps/brick%20wall.png\"},{\"bufferView\":" + std::to_string(pictureView) +
                        ",\"mimeType\":\"image/png\",\"name\":\"inside\"},{\"uri\":\"data:image/jpeg;base64," +
                        Base64("JPEGBYTES") + "\"}],"
                        "\"textures\":[{\"source\":0},{\"source\":1},{\"source\":2}],"
                        "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}},"
                        "{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":1}},\"normalTexture\":{\"index\":0}},"
                        "{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":2}}},"
                        "{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":1}}}]," + t.Members().substr(0);
  auto loaded = Load(t.doc.Glb(members));
  const TAll3dsMesh& model = loaded->Model;
  ASSERT_EQ(model.NumMaterials, 4);
  EXPECT_TRUE(model.Materials[0]->HasTexture);
  EXPECT_EQ(model.Materials[0]->TextureName, "maps/brick wall.png");
  // A picture in a file of its own is kept by name only, so there are no bytes to hold. The two
  // kinds stored inside the document have no file to go back to and carry their bytes with them.
  EXPECT_EQ(model.Materials[0]->TexturePicture, nullptr);
  ASSERT_NE(model.Materials[1]->TexturePicture, nullptr);
  EXPECT_EQ(model.Materials[1]->TexturePicture->Bytes, png);
  EXPECT_EQ(model.Materials[1]->TexturePicture->MimeType, "image/png");
  EXPECT_EQ(model.Materials[1]->TextureName, "inside");
  // Compares pointers and not contents: two materials that use one image must share one object,
  // not hold a copy each.
  EXPECT_EQ(model.Materials[1]->TexturePicture, model.Materials[3]->TexturePicture);  // one picture, shared
  ASSERT_NE(model.Materials[2]->TexturePicture, nullptr);
  EXPECT_EQ(model.Materials[2]->TexturePicture->Bytes, "JPEGBYTES");
  EXPECT_EQ(model.Materials[2]->TexturePicture->MimeType, "image/jpeg");
  EXPECT_TRUE(HasWarning(*loaded, "normal textures are not turned into bump maps"));
}

TEST(GltfReader, SeparateBufferFileIsReadBesideTheDocument) {
  TTriangleDocument t;
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "gltf_reader_separate";
  std::filesystem::create_directories(folder);
  // The stream is a temporary that is closed at the end of the statement, so the bytes are on disk
  // before the reader opens the file. The name has a real space while the document writes %20, so
  // the buffer is found only if the URI is decoded first.
  std::ofstream(folder / "data file.bin", std::ios::binary) << t.doc.Binary;
  const std::string json = t.doc.Json(t.Members(), "data%20file.bin");
  std::ofstream(folder / "scene.gltf", std::ios::binary) << json;
  TAll3dsMesh model;
  std::vector<std::string> warnings;
  // The buffer's URI has no folder in it, so the reader has to take the folder from the document's
  // path and not from the working directory.
  gltf::LoadGltfFromFile(model, (folder / "scene.gltf").string(), KeepAxes(), &warnings);
  ASSERT_EQ(model.NumMeshes, 1);
  ExpectNear(model.Meshes[0]->Vertices[1], 1, 0, 0);
  EXPECT_EQ(model.FileName, (folder / "scene.gltf").string());
  std::filesystem::remove_all(folder);
}

// Two joints: a root at the origin and a child at (0, 2, 0) turned 90
// degrees about z; a quad's vertices bound to one or the other (one vertex
// spread over both).
struct TSkinDocument {
  TGltfDocument doc;
  std::string members;
  // The text is appended after the scene list, so it must begin with a comma. The constructor
  // makes accessors 0 to 4 in a fixed order: positions, joints, weights, indices and inverse bind
  // matrices. Animation data added later is numbered from 5, and a test below expects the joints
  // at accessors[1].
  explicit TSkinDocument(const std::string& animations = "") {
    int p = doc.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, "VEC3");
    std::string joints(16, '\0');
    // Four joint numbers for each vertex: vertex 0 names joints 0 and 1, vertex 1 joint 0, and
    // vertices 2 and 3 joint 1. These are places in the skin's joint list, not node numbers. Slots
    // that are not needed hold joint 0 with weight 0.
    const uint8_t j[16] = {0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(joints.data(), j, 16);
    int jv = doc.Accessor(doc.View(joints), 5121, 4, "VEC4");
    // Vertex 0 is split evenly between its two joints; the others put their full weight on the
    // first slot.
    int w = doc.Floats({0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    int i = doc.Shorts({0, 1, 2, 1, 3, 2});
    // Inverse bind matrices: the joints' world transforms at bind.
    int ibm = doc.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                          0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, 0, 0, 1}, "MAT4");
    // The skin lists nodes 1 and 2, so joint 0 is "Root" and joint 1 is "Arm". The mesh hangs on
    // node 0, outside the tree of the joints.
    members = "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) +
              ",\"JOINTS_0\":" + std::to_string(jv) + ",\"WEIGHTS_0\":" + std::to_string(w) + "},\"indices\":" +
              std::to_string(i) + "}]}],"
              "\"nodes\":[{\"name\":\"Body\",\"mesh\":0,\"skin\":0},{\"name\":\"Root\",\"children\":[2]},"
              "{\"name\":\"Arm\",\"translation\":[0,2,0],\"rotation\":[0,0,0.70710678,0.70710678]}],"
              "\"skins\":[{\"joints\":[1,2],\"inverseBindMatrices\":" + std::to_string(ibm) + "}],"
              "\"scenes\":[{\"nodes\":[0,1]}]" + animations;
  }
};

// Where drawing puts vertex v of a mesh: through its bone's matrix when it
// is bound.
TVector3 Drawn(const TAll3dsMesh& model, const T3dsMesh& mesh, size_t v) {
  // Works on a copy, so the model is left as it was loaded.
  TVector3 p = mesh.Vertices[v];
  const int32_t b = mesh.VertexBones[v];
  // -1 marks a vertex bound to no bone; its stored place is already the one that is drawn.
  if (b >= 0) {
    const clsMatrix& m = *model.Skeletons[0]->Bones[static_cast<size_t>(b)]->Matrix;
    // The turn must come before the move. Vertex 2 is stored as (-1, 0, 0); the arm's quarter turn
    // takes it to (0, -1, 0), and the move by (0, 2, 0) puts it at (0, 1, 0), where the file has
    // it.
    m.ApplyRotation(p);
    m.ApplyTranslation(p);
  }
  return p;
}

TEST(GltfReader, SkinBecomesTheSkeletonAndBoundVerticesDrawWhereTheBindPosePutsThem) {
  TSkinDocument s;
  auto loaded = Load(s.doc.Glb(s.members));
  const TAll3dsMesh& model = loaded->Model;
  ASSERT_EQ(model.NumSkeletons, 1);
  const TSkeleton& skeleton = *model.Skeletons[0];
  ASSERT_EQ(skeleton.NumBones, 2);
  EXPECT_EQ(skeleton.Bones[0]->BoneName, "Root");
  EXPECT_EQ(skeleton.Bones[1]->BoneName, "Arm");
  EXPECT_EQ(skeleton.Bones[1]->Parent, skeleton.Bones[0]);
  ExpectNear(skeleton.Bones[1]->Translation, 0, 2, 0);
  // The bone holds its turn as angles in radians about the axes, so the file's quaternion (0, 0,
  // 0.7071, 0.7071) must come out as a quarter turn about z.
  ExpectNear(skeleton.Bones[1]->Rotation, 0, 0, static_cast<float>(M_PI / 2));
  const T3dsMesh& mesh = *model.Meshes[0];
  EXPECT_EQ(mesh.VertexBones, (std::vector<int32_t>{0, 0, 1, 1}));  // vertex 0: the first of two equal weights
  // Joint matrices at rest equal those at bind: every vertex stays where
  // the file has it, the spread one too.
  const float expected[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  // Vertex 0 is bound to one joint although the file spreads it over two. It still lands in its
  // place because both joints stand as they did at bind, where each of them alone gives the same
  // point.
  for (size_t v = 0; v < 4; ++v) {
    SCOPED_TRACE(v);
    TVector3 p = Drawn(model, mesh, v);
    ExpectNear(p, expected[v][0], expected[v][1], expected[v][2]);
  }
  // Vertex 2 is held in the arm's space: (0, 1, 0) lies 1 below the arm at
  // (0, 2, 0), which the arm's quarter turn about z calls -x.
  ExpectNear(mesh.Vertices[2], -1, 0, 0);
  EXPECT_TRUE(HasWarning(*loaded, "weights spread over several joints"));
}

TEST(GltfReader, FirstAnimationBecomesKeyFramesOnTheGridOfItsTimes) {
  // Built first to learn the numbers of the animation's accessors, which follow those of the skin.
  // The text of the animation needs these numbers, and the constructor of the second document
  // needs the text.
  TSkinDocument probe;
  // Keys at 0, 0.5 and 1 s: translation linear, rotation step.
  int times = probe.doc.Floats({0, 0.5f, 1}, "SCALAR");
  int moves = probe.doc.Floats({0, 2, 0, 1, 2, 0, 2, 2, 0}, "VEC3");
  // No turn, a quarter turn and a half turn about z, written as x, y, z, w.
  int turns = probe.doc.Floats({0, 0, 0, 1, 0, 0, 0.70710678f, 0.70710678f, 0, 0, 1, 0}, "VEC4");
  // Sampler 0 also feeds a scale channel, which is there to bring out the warning checked below.
  // The second animation is empty, so choosing it must leave the bones without keys.
  std::string animations = ",\"animations\":[{\"name\":\"Wave\",\"samplers\":[{\"input\":" + std::to_string(times) +
                           ",\"output\":" + std::to_string(moves) + "},{\"input\":" + std::to_string(times) +
                           ",\"output\":" + std::to_string(turns) + ",\"interpolation\":\"STEP\"}],"
                           "\"channels\":[{\"sampler\":0,\"target\":{\"node\":2,\"path\":\"translation\"}},"
                           "{\"sampler\":1,\"target\":{\"node\":2,\"path\":\"rotation\"}},"
                           "{\"sampler\":0,\"target\":{\"node\":2,\"path\":\"scale\"}}]},"
                           "{\"samplers\":[],\"channels\":[]}]";
  // Rebuild the document with the animation's data in the same buffer.
  TSkinDocument s(animations);
  // Replaces the data that s built for itself with that of probe, which holds the same skin
  // followed by the animation. The members of s still fit, because both constructors number the
  // skin's accessors alike.
  s.doc = probe.doc;
  auto loaded = Load(s.doc.Glb(s.members));
  const TSkeleton& skeleton = *loaded->Model.Skeletons[0];
  const T3dsBone& arm = *skeleton.Bones[1];
  // A step channel refines the grid eightfold: 0.5 s / 8.
  EXPECT_DOUBLE_EQ(skeleton.FrameTime, 0.0625);
  ASSERT_EQ(arm.NumTranslateKeys, 3);
  // The frame is the time divided by the frame time: 0.5 / 0.0625 = 8, and 1 / 0.0625 = 16.
  EXPECT_EQ(arm.TranslateKeys[1].Frame, 8);
  EXPECT_EQ(arm.TranslateKeys[2].Frame, 16);
  ExpectNear(arm.TranslateKeys[1].Value, 1, 2, 0);
  // Step: each value holds until one frame before the next key.
  ASSERT_EQ(arm.NumRotateKeys, 5);
  // Frames 7 and 15 repeat the value before them, so that interpolation between keys jumps within
  // a single frame. Key 1 still has angle 0 at frame 7, and key 2 has the quarter turn at frame 8.
  const int32_t frames[5] = {0, 7, 8, 15, 16};
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(arm.RotateKeys[k].Frame, frames[k]);
  ExpectNear(arm.RotateKeys[1].Value, 0, 0, 0);
  ExpectNear(arm.RotateKeys[2].Value, 0, 0, static_cast<float>(M_PI / 2));
  ExpectNear(arm.RotateKeys[4].Value, 0, 0, static_cast<float>(M_PI));
  EXPECT_EQ(skeleton.Bones[0]->NumRotateKeys, 0);
  EXPECT_TRUE(HasWarning(*loaded, "scale channels are left out"));

  TGltfReadOptions second = KeepAxes();
  // Animations are counted from 0, so 1 chooses the empty second one, and 2 below is the first
  // number past the end.
  second.Animation = 1;
  auto other = Load(s.doc.Glb(s.members), second);
  EXPECT_EQ(other->Model.Skeletons[0]->Bones[1]->NumTranslateKeys, 0);
  second.Animation = 2;
  TAll3dsMesh model;
  try {
    LoadGltfFromBytes(model, s.doc.Glb(s.members), "", second);
    // Reached only if the load does not throw; without it the test would pass silently when the
    // bad number is accepted.
    ADD_FAILURE() << "animation 2 loaded";
  } catch (const TException& error) {
    EXPECT_STREQ(error.what(), "glTF animations: there is no animation 2 (the file has 2)");
  }
}

TEST(GltfReader, CubicSplinesAreSampledBetweenTheirKeys) {
  TSkinDocument probe;
  int times = probe.doc.Floats({0, 1}, "SCALAR");
  // in-tangent, value, out-tangent per key; x runs 0 -> 4 with slope 0 at both ends.
  int values = probe.doc.Floats({0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 4, 2, 0, 0, 0, 0}, "VEC3");
  std::string animations = ",\"animations\":[{\"samplers\":[{\"input\":" + std::to_string(times) + ",\"output\":" +
                           std::to_string(values) + ",\"interpolation\":\"CUBICSPLINE\"}],"
                           "\"channels\":[{\"sampler\":0,\"target\":{\"node\":2,\"path\":\"translation\"}}]}]";
  TSkinDocument s(animations);
  s.doc = probe.doc;
  auto loaded = Load(s.doc.Glb(s.members));
  const T3dsBone& arm = *loaded->Model.Skeletons[0]->Bones[1];
  // The spline is turned into plain keys at every quarter of the way, so the keys fall at t = 0,
  // 0.25, 0.5, 0.75 and 1.
  ASSERT_EQ(arm.NumTranslateKeys, 5);  // two keys and three between
  EXPECT_EQ(arm.TranslateKeys[2].Frame, 4);
  EXPECT_NEAR(arm.TranslateKeys[2].Value.x, 2.0f, 1e-5f);  // the middle of a smooth step
  // At t = 0.25 the square is 0.0625 and the cube 0.015625, which gives x = 0.625. A straight line
  // would give 1, so this check tells a sampled curve from plain linear keys.
  EXPECT_NEAR(arm.TranslateKeys[1].Value.x, 4.0f * (3 * 0.0625f - 2 * 0.015625f), 1e-5f);
  EXPECT_NEAR(arm.TranslateKeys[4].Value.x, 4.0f, 1e-6f);
}

// --- Malformed files ----------------------------------------------------------

TEST(GltfReaderMalformed, EveryFaultEndsWithAnErrorThatSaysWhere) {
  TTriangleDocument t;
  const std::string good = t.doc.Glb(t.Members());
  const std::string json = t.doc.Json(t.Members());
  // Changes the first match only, which matters for texts that occur more than once, such as
  // "componentType":5126; that one belongs to accessors[0]. The file is packed again from the
  // changed text, so its chunk lengths fit and the fault lies in the document alone.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = json;
    size_t at = text.find(from);
    // Reports a text that no longer occurs in the document. Without this check the case would
    // quietly test a good file.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return GlbFile(text, t.doc.Binary);
  };
  // Writes a 32-bit number into the finished .glb, lowest byte first as the format stores it.
  // Offsets 4 and 8 are the header's version and total length, and 16 is the type of the first
  // chunk.
  auto withWord = [&](size_t offset, uint32_t value) {
    std::string bytes = good;
    for (int k = 0; k < 4; ++k) bytes[offset + static_cast<size_t>(k)] = static_cast<char>(value >> (8 * k) & 0xFF);
    return bytes;
  };
  struct TCase {
    const char* what;
    std::string bytes;
    std::string message;  // the error begins with this
  };
  // Two cases cut the file at 40 bytes. The first keeps the old length in the header and fails at
  // offset 8; the second sets that length to 40 as well, so the header agrees with the file and
  // the error comes from the chunk at offset 12. The node loop loads because nodes 1 and 2 name
  // only each other and the scene does not reach them.
  const TCase cases[] = {
      {"empty", "", "glTF JSON at line 1, column 1 (byte 0): syntax error while parsing value - unexpected end of input"},
      {"number beyond a double", GlbFile("{\"asset\":{\"version\":\"2.0\"},\"x\":1e999}", ""),
       "glTF JSON: number overflow parsing '1e999'"},
      {"a name that is no UTF-8", GlbFile("{\"asset\":{\"version\":\"2.0\"},\n\"\xff\":1}", ""),
       "glTF JSON at line 2, column 2 (byte 29): syntax error while parsing object key - invalid string: ill-formed UTF-8"},
      {"header cut", good.substr(0, 10), "GLB at offset 0: the file has 10 bytes, fewer than the 12"},
      {"cut in the JSON chunk", good.substr(0, 40), "GLB at offset 8: the header gives a length of"},
      {"cut in the binary chunk", withWord(8, 40).substr(0, 40) , "GLB at offset 12: the chunk's length is"},
      {"version 1", withWord(4, 1), "GLB at offset 4: GLB version 1 is not read"},
      {"first chunk not JSON", withWord(16, 0x004E4942), "GLB at offset 12: the first chunk is not the JSON chunk"},
      {"JSON syntax", GlbFile("{\"asset\":{\"version\":\"2.0\"},\n\"nodes\":[{\"mesh\":0,}]}", ""),
       "glTF JSON at line 2, column 20 (byte 47): "},
      {"no asset", GlbFile("{\"nodes\":[]}", ""), "glTF asset: is missing (this is no glTF document)"},
      {"version 1.0", replaced("\"version\":\"2.0\"", "\"version\":\"1.0\""), "glTF asset.version: glTF 1.0 is not read"},
      {"buffer shorter than its byteLength",
       replaced("\"byteLength\":" + std::to_string(t.doc.Binary.size()) + "}]",
                "\"byteLength\":" + std::to_string(t.doc.Binary.size() + 100) + "}]"),
       "glTF buffers[0]: byteLength is"},
      {"view past its buffer", replaced("\"byteOffset\":0,\"byteLength\":36", "\"byteOffset\":100,\"byteLength\":36"),
       "glTF bufferViews[0]: bytes 100 to 136 lie past the end of buffers[0]"},
      {"accessor past its view", replaced("\"count\":3,\"type\":\"VEC3\"", "\"count\":4,\"type\":\"VEC3\""),
       "glTF accessors[0]: 4 elements of 12 bytes from offset 0 do not fit into bufferViews[0] (36 bytes)"},
      {"bad component type", replaced("\"componentType\":5126", "\"componentType\":5124"),
       "glTF accessors[0].componentType: 5124 is not a component type of glTF"},
      {"bad accessor type", replaced("\"type\":\"VEC3\"", "\"type\":\"VEC5\""),
       "glTF accessors[0].type: \"VEC5\" is not an accessor type of glTF"},
      {"POSITION of the wrong type", replaced("\"POSITION\":0", "\"POSITION\":2"),
       "glTF accessors[2]: POSITION needs VEC3, not VEC2"},
      {"accessor index out of range", replaced("\"indices\":3", "\"indices\":9"),
       "glTF meshes[0].primitives[0].indices: names accessors[9], but the file has 4 accessors"},
      {"negative count", replaced("\"count\":3,\"type\":\"SCALAR\"", "\"count\":-3,\"type\":\"SCALAR\""),
       "glTF accessors[3].count: -3 is out of range"},
      {"node loop", replaced("\"nodes\":[{\"mesh\":0}]", "\"nodes\":[{\"mesh\":0},{\"children\":[2]},{\"children\":[1]}]"),
       "(loaded)"},
      {"two parents", replaced("\"nodes\":[{\"mesh\":0}]", "\"nodes\":[{\"children\":[2]},{\"children\":[2]},{\"mesh\":0}]"),
       "glTF nodes[1].children[0]: nodes[2] is a child of both nodes[0] and nodes[1]"},
      {"own child", replaced("\"nodes\":[{\"mesh\":0}]", "\"nodes\":[{\"mesh\":0,\"children\":[0]}]"),
       "glTF nodes[0].children[0]: a node cannot be its own child"},
      {"bad data URI", GlbFile(t.doc.Json(t.Members(), "data:application/octet-stream;base64,AAA*"), ""),
       "glTF buffers[0].uri: data URI is not valid base64 at character"},
      {"absolute URI", GlbFile(t.doc.Json(t.Members(), "/etc/passwd"), ""),
       "glTF buffers[0].uri: absolute URIs are not read"},
      {"URI with a scheme", GlbFile(t.doc.Json(t.Members(), "https://example.com/a.bin"), ""),
       "glTF buffers[0].uri: URIs with a scheme are not read"},
      {"missing buffer file", GlbFile(t.doc.Json(t.Members(), "nowhere.bin"), ""),
       "glTF buffers[0].uri: Cannot open file nowhere.bin"},
      {"no buffer data", GlbFile(t.doc.Json(t.Members()), "", false),
       "glTF buffers[0]: has no uri and the file has no GLB binary chunk"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // No folder is given, so the case with the missing buffer file expects the bare name from the
    // document in its message.
    const std::string error = LoadError(c.bytes);
    // Compares the beginning only; many messages go on with figures or details that the table
    // leaves out. The full error is printed when they differ.
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << error;
  }
}

TEST(GltfReaderMalformed, IndexOutOfRangeAndBadJointsNameTheAccessorAndTheEntry) {
  TTriangleDocument t;
  // The fifth accessor of the document, hence accessors[4] in the message. Its last entry, 7, has
  // no vertex in a triangle with vertices 0 to 2.
  int bad = t.doc.Shorts({0, 1, 7});
  std::string members = t.Members();
  // 11 is the length of the text searched for, and 14 plays the same part for the joint lists
  // below; a changed search text needs a changed length.
  members.replace(members.find("\"indices\":3"), 11, "\"indices\":" + std::to_string(bad));
  EXPECT_EQ(LoadError(t.doc.Glb(members)),
            "glTF accessors[4]: index 7 (entry 2) is out of range of the 3 vertices of meshes[0].primitives[0]");

  TSkinDocument s;
  std::string oneJoint = s.members;
  oneJoint.replace(oneJoint.find("\"joints\":[1,2]"), 14, "\"joints\":[1]");
  // Accessor 1 names joint 1 of vertex 0; a one-joint skin has no joint 1.
  EXPECT_EQ(LoadError(s.doc.Glb(oneJoint)),
            "glTF accessors[1]: joint 1 of vertex 0 is out of range of the 1 joints of the skin");
  std::string threeJoints = s.members;
  // The third joint, node 0, is a valid node, so the fault is the list of matrices, which holds
  // two for three joints.
  threeJoints.replace(threeJoints.find("\"joints\":[1,2]"), 14, "\"joints\":[1,2,0]");
  EXPECT_EQ(LoadError(s.doc.Glb(threeJoints)),
            "glTF skins[0].inverseBindMatrices: holds fewer matrices than the skin has joints");
}

// Meshes are made in file order and filled afterwards (several at once): a
// load that fails leaves each mesh whole or empty, never with counts its
// lists do not hold.
TEST(GltfReaderMalformed, AFailedLoadLeavesNoMeshWithCountsItsListsLack) {
  TTriangleDocument t;
  int bad = t.doc.Shorts({0, 1, 9});
  const std::string good = t.Primitive();
  std::string wrong = t.Primitive();
  wrong.replace(wrong.find("\"indices\":3"), 11, "\"indices\":" + std::to_string(bad));
  std::string strip = wrong;
  // Goes in before the closing brace of the primitive. As a strip the three corners still make one
  // triangle and the bad index is the same, but the primitive now takes the strip path.
  strip.insert(strip.size() - 1, ",\"mode\":5");
  // A good primitive, one whose own fill fails, and then one that fails
  // while the meshes are still being made.
  for (const std::string& primitives : {good + "," + wrong, good + "," + strip, wrong + "," + good}) {
    SCOPED_TRACE(primitives);
    TAll3dsMesh model;
    try {
      LoadGltfFromBytes(model, t.doc.Glb("\"meshes\":[{\"primitives\":[" + primitives + "]}],\"nodes\":[{\"mesh\":0}]"), "",
                        KeepAxes());
      ADD_FAILURE() << "loaded";
    } catch (const TException& error) {
      // The same index must be named in all three orders, so the message may not depend on which
      // mesh was being worked on.
      EXPECT_NE(std::string(error.what()).find("index 9 (entry 2) is out of range"), std::string::npos) << error.what();
    }
    // Looks at whatever meshes the failed load left in the model. An empty mesh passes with counts
    // of 0 and empty lists; one whose counts were set before its lists were filled does not.
    for (const T3dsMesh* mesh : model.Meshes) {
      EXPECT_EQ(mesh->Indices.size(), static_cast<size_t>(mesh->NumIndices));
      EXPECT_EQ(mesh->Faces.size(), static_cast<size_t>(mesh->NumIndices / 3));
      EXPECT_EQ(mesh->Vertices.size(), static_cast<size_t>(mesh->NumVertices));
      EXPECT_EQ(mesh->NormalIndices.size(), static_cast<size_t>(mesh->NumIndices));
    }
  }
}

TEST(GltfReaderMalformed, HugeCountsStopAtTheMemoryBudget) {
  // A tiny file whose JSON asks for a vast primitive without data (an
  // accessor without a bufferView reads as zeros).
  TGltfDocument doc;
  // The count fits a signed 32-bit number, but at 12 bytes an element the positions alone would
  // take 24 GB. The load has to be refused before such a list is made.
  std::string members = "\"accessors\":[{\"componentType\":5126,\"count\":2000000000,\"type\":\"VEC3\"}],"
                        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],\"nodes\":[{\"mesh\":0}]";
  // The last argument leaves out the binary chunk, so nothing in the file backs the count.
  const std::string error = LoadError(GlbFile("{\"asset\":{\"version\":\"2.0\"}," + members + "}", "", false));
  // 28 is the length of the text compared. The check stops there because the figures that follow
  // may depend on the route.
  EXPECT_EQ(error.substr(0, 28), "Not enough memory allowed fo") << error;
}

TEST(GltfReader, LooksLikeGltfByContent) {
  EXPECT_TRUE(gltf::LooksLikeGltf(GlbFile("{}", "")));
  // White space before the brace, and between a name and its colon, must not hide a JSON document.
  EXPECT_TRUE(gltf::LooksLikeGltf("  {\n \"asset\": {\"version\": \"2.0\"}}"));
  // A UTF-8 byte order mark may stand in front of the JSON.
  EXPECT_TRUE(gltf::LooksLikeGltf("\xEF\xBB\xBF{\"asset\":{}}"));
  // Being JSON is not enough: the "asset" member, which glTF requires, is what tells the document
  // apart.
  EXPECT_FALSE(gltf::LooksLikeGltf("{\"nodes\":[]}"));
  // Three bytes, shorter than the four-byte magic of a .glb, so the check must cope with a text
  // that ends early.
  EXPECT_FALSE(gltf::LooksLikeGltf("glT"));
  // The word "asset" in quotes does not count when the text does not begin as a JSON object.
  EXPECT_FALSE(gltf::LooksLikeGltf("Named object: \"asset\""));
}

}  // namespace
}  // namespace ketrel2
