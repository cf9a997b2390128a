// A .glb read in place (its binary chunk read where the document points,
// never held whole) from a file that is cut short while it is read: at
// every byte the load either ends with an error that says where, leaving no
// mesh with counts its lists lack, or, where the bytes cut off are ones the
// document never reads, gives the model the whole file gives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/gltf_document.h"
#include "support/model_consistency.h"
#include "ketrel2/gltf_reader/gltf_reader.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/model/model.h"

namespace ketrel2 {
namespace {

constexpr const char* kCutWhileRead = "(it was cut short while it was read)";

// A stream that says it holds all of `bytes` but delivers only the first
// `cut` of them: a file that was cut short after it was opened.
class TCutStream : public TStream {
 public:
  TCutStream(std::string bytes, size_t cut) : bytes_(std::move(bytes)), cut_(cut) {}
  size_t Read(void* buffer, size_t count) override {
    size_t got = 0;
    ReadAt(position_, buffer, count, got);
    position_ += static_cast<int64_t>(got);
    return got;
  }
  int64_t Position() const override { return position_; }
  void SetPosition(int64_t position) override { position_ = position; }
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  bool ReadAt(int64_t position, void* buffer, size_t count, size_t& got) const override {
    got = 0;
    if (position < 0 || static_cast<size_t>(position) >= cut_) return true;
    got = std::min(count, cut_ - static_cast<size_t>(position));
    std::memcpy(buffer, bytes_.data() + position, got);
    return true;
  }

 private:
  std::string bytes_;
  size_t cut_;
  int64_t position_ = 0;
};

// A triangle with positions, interleaved normals and texture coordinates,
// indices, a picture in a buffer view (or none) and an animation.
std::string Document(bool withPicture = true) {
  TGltfDocument doc;
  const int positions = doc.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
  std::string interleaved;
  for (int v = 0; v < 3; ++v) interleaved += FloatBytes({0, 0, 1, 0.5f * static_cast<float>(v), 0.25f});
  const int view = doc.View(interleaved, 20);
  const int normals = doc.Accessor(view, 5126, 3, "VEC3");
  const int texCoords = doc.Accessor(view, 5126, 3, "VEC2", ",\"byteOffset\":12");
  const int indices = doc.Shorts({0, 1, 2});
  const int picture = withPicture ? doc.View(std::string("\x89PNG\r\n\x1a\n", 8) + "picture bytes") : -1;
  const int times = doc.Floats({0, 1, 2}, "SCALAR");
  const int moves = doc.Floats({0, 0, 0, 0, 1, 0, 0, 2, 0}, "VEC3");
  const std::string pictures =
      withPicture ? "\"images\":[{\"bufferView\":" + std::to_string(picture) + ",\"mimeType\":\"image/png\"}],"
                    "\"textures\":[{\"source\":0}],"
                    "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}}],"
                  : "\"materials\":[{}],";
  return doc.Glb(
      pictures +
      "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(positions) +
      ",\"NORMAL\":" + std::to_string(normals) + ",\"TEXCOORD_0\":" + std::to_string(texCoords) +
      "},\"indices\":" + std::to_string(indices) + ",\"material\":0}]}],"
      "\"nodes\":[{\"name\":\"Arm\",\"children\":[1]},{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"scene\":0,"
      "\"animations\":[{\"samplers\":[{\"input\":" + std::to_string(times) + ",\"output\":" + std::to_string(moves) +
      "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"translation\"}}]}]");
}

struct TOutcome {
  std::string Error;  // empty: loaded
  std::string Summary;
};

// What drawing sees of the model, written out.
std::string Summary(const TAll3dsMesh& model) {
  std::string out;
  // Appended piece by piece (GCC 12 warns falsely on "text" + std::string at -O3).
  auto put = [&out](const std::string& text) { out.append(text).append(" "); };
  put(std::to_string(model.NumMeshes));
  for (int32_t m = 0; m < model.NumMeshes; ++m) {
    const T3dsMesh& mesh = *model.Meshes[static_cast<size_t>(m)];
    put(std::to_string(mesh.NumVertices));
    put(std::to_string(mesh.NumIndices));
    for (const TVector3& v : mesh.Vertices) put(std::to_string(v.x)), put(std::to_string(v.y));
    for (const TVector3& n : mesh.Normals) put(std::to_string(n.z));
    for (const TTexCoord& t : mesh.TexCoords) put(std::to_string(t.U)), put(std::to_string(t.V));
    for (uint16_t i : mesh.Indices) put(std::to_string(i));
  }
  for (int32_t m = 0; m < model.NumMaterials; ++m) {
    const T3dsMaterial& material = *model.Materials[static_cast<size_t>(m)];
    put(material.TexturePicture ? material.TexturePicture->Bytes : std::string("none"));
  }
  put(std::to_string(model.NumSkeletons));
  return out;
}

TOutcome LoadFrom(TStream& stream) {
  TOutcome outcome;
  TAll3dsMesh model;
  try {
    gltf::LoadGltfFromStream(model, stream, "model.glb");
  } catch (const TException& error) {
    outcome.Error = error.what();
  }
  const std::string problem = ModelConsistencyProblem(model);
  EXPECT_EQ(problem, "");
  if (outcome.Error.empty()) outcome.Summary = Summary(model);
  return outcome;
}

TEST(GltfReadInPlace, AFileCutWhileItIsReadFailsWithThePlaceOrLoadsAsWhole) {
  const std::string bytes = Document();
  TMemoryStream whole(bytes);
  const TOutcome full = LoadFrom(whole);
  ASSERT_EQ(full.Error, "");
  size_t failed = 0, inBinaryChunk = 0;
  const size_t binaryChunk = bytes.find(std::string("BIN\0", 4)) + 4;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    TCutStream stream(bytes, cut);
    const TOutcome outcome = LoadFrom(stream);
    if (outcome.Error.empty()) {
      // Only bytes the document never reads may be missing.
      EXPECT_EQ(outcome.Summary, full.Summary);
      continue;
    }
    ++failed;
    if (cut >= binaryChunk) ++inBinaryChunk;
    if (cut < 4) {
      // Without the magic the rest is taken for a JSON document.
      EXPECT_TRUE(outcome.Error.starts_with("glTF JSON at line 1, column 1 (byte 0): ")) << outcome.Error;
      continue;
    }
    EXPECT_NE(outcome.Error.find(kCutWhileRead), std::string::npos) << outcome.Error;
    const bool placed = outcome.Error.starts_with("GLB at offset ") || outcome.Error.starts_with("glTF accessors[") ||
                        outcome.Error.starts_with("glTF images[");
    EXPECT_TRUE(placed) << outcome.Error;
  }
  // Every byte up to the binary chunk is read, and most of the chunk too.
  EXPECT_GE(failed, binaryChunk);
  EXPECT_GT(inBinaryChunk, (bytes.size() - binaryChunk) / 2);
}

TEST(GltfReadInPlace, ErrorsNameTheAccessorOrPictureWhoseBytesAreMissing) {
  // Binary chunk: positions (bytes 0-36), normals and texture coordinates
  // interleaved (36-96), indices (96-102), the picture (104-125) when there
  // is one, then the animation's times and moves. Pictures are read first,
  // then each primitive's indices, then its attributes, then the animation.
  struct TCase {
    bool Picture;
    size_t Cut;  // from the binary chunk's start
    const char* Starts;
  };
  const TCase cases[] = {
      {true, 0, "glTF images[0]: the file ends at byte "},
      {true, 110, "glTF images[0]: the file ends at byte "},
      {true, 130, "glTF accessors[4]: the file ends at byte "},
      {true, 160, "glTF accessors[5]: the file ends at byte "},
      {false, 0, "glTF accessors[3]: the file ends at byte "},
      {false, 101, "glTF accessors[3]: the file ends at byte "},
      {false, 110, "glTF accessors[4]: the file ends at byte "},
      {false, 140, "glTF accessors[5]: the file ends at byte "},
  };
  for (const TCase& c : cases) {
    const std::string bytes = Document(c.Picture);
    const size_t binaryChunk = bytes.find(std::string("BIN\0", 4)) + 4;
    TCutStream stream(bytes, binaryChunk + c.Cut);
    const TOutcome outcome = LoadFrom(stream);
    EXPECT_TRUE(outcome.Error.starts_with(c.Starts)) << c.Cut << ": " << outcome.Error;
    EXPECT_NE(outcome.Error.find(kCutWhileRead), std::string::npos) << outcome.Error;
  }
}

TEST(GltfReadInPlace, ARealFileTruncatedAfterItWasOpenedEndsWithAnError) {
  std::string name = "ketrel2-cut-";
  name.append(std::to_string(::getpid())).append(".glb");
  const std::filesystem::path file = std::filesystem::temp_directory_path() / name;
  const std::string bytes = Document();
  std::ofstream(file, std::ios::binary) << bytes;
  {
    TFileStream stream(file.string());
    std::filesystem::resize_file(file, bytes.size() - 40);
    const TOutcome outcome = LoadFrom(stream);
    EXPECT_TRUE(outcome.Error.starts_with("glTF accessors[")) << outcome.Error;
    EXPECT_NE(outcome.Error.find(kCutWhileRead), std::string::npos) << outcome.Error;
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace ketrel2
