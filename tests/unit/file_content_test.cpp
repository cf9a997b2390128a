// Loading by content: the kind each file's first bytes tell, the warning for
// a name that disagrees, and the refusals (empty, not a model or skeleton),
// on real files in a scratch folder and on a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/model/bin_writer.h"
#include "ketrel2/model/file_content.h"
#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"
#include "support/chunk_writer_3ds.h"

using namespace ketrel2;

namespace {

std::string Fixture(const std::string& name) { return std::string(KETREL_FIXTURES) + "/" + name; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One triangle in a main chunk, with a keyframer block after the editor.
std::string Triangle3ds() {
  TChunkWriter3ds w;
  w.Begin(0x4D4D).Begin(0x0002).U32(3).End();
  w.Begin(0x3D3D).Begin(0x4000).Str("Tri").Begin(0x4100).VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  w.BeginFaceList({{0, 1, 2}}).End().End().End().End();
  w.Begin(0xB000).Begin(0xB002).Begin(0xB013).Floats({0, 0, 0}).End().End().End();
  w.End();
  return w.Take();
}

// A 3DS file of one material and no object.
std::string MaterialOnly3ds() {
  TChunkWriter3ds w;
  w.Begin(0x4D4D).Begin(0x3D3D).Begin(0xAFFF).StringChunk(0xA000, "Red").End().End().End();
  return w.Take();
}

class FileContent : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("file_content_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path dir_;
};

TEST(FileKind, FromTheFirstBytes) {
  const std::string triangle = Triangle3ds();
  struct TCase {
    const char* Name;
    std::string Head;
    TFileKind Kind;
  };
  const TCase cases[] = {
      {"3DS main chunk", triangle, TFileKind::Model3ds},
      {"3DS cut inside its first header", triangle.substr(0, 3), TFileKind::Model3ds},
      {"3DS id with a length below its header", std::string("MM\x02\0\0\0", 6), TFileKind::Unknown},
      {"binary magic", "qmb\x01", TFileKind::BinaryModel},
      {"BVH", "HIERARCHY\nROOT Hips\n", TFileKind::Bvh},
      {"BVH in small letters after blanks and a byte order mark", "\xEF\xBB\xBF \r\nhierarchy\n", TFileKind::Bvh},
      {"text model", "Meshes: 1\n", TFileKind::TextModel},
      {"text model after a comment line, CR line ends", "A comment\rMaterials: 0\r", TFileKind::TextModel},
      {"text bone section only", "Frames: 3\nBones: 1\n", TFileKind::TextModel},
      {"section word not at the start of its line", " Meshes: 1\n", TFileKind::Unknown},
      {"section after a NUL, which ends the text", std::string("x\0\nMeshes: 1\n", 13), TFileKind::Unknown},
      {"other text", "Dear reader,\nthis is a letter.\n", TFileKind::Unknown},
      {"zeros", std::string(4096, '\0'), TFileKind::Unknown},
      {"HIERARCHY later in the file", "x\nHIERARCHY\n", TFileKind::Unknown},
      {"GLB magic", std::string("glTF\x02\0\0\0", 8), TFileKind::Gltf},
      {"glTF JSON with its asset", "\xEF\xBB\xBF\n  {\"asset\": {\"version\": \"2.0\"}}", TFileKind::Gltf},
      {"JSON without an asset", "{\"nodes\": []}", TFileKind::Unknown},
      {"\"asset\" in text that is no JSON object", "Named \"asset\"\n", TFileKind::Unknown},
  };
  for (const TCase& c : cases) EXPECT_EQ(KindOfContent(c.Head), c.Kind) << c.Name;

  std::mt19937 random(23);
  std::string noise(65536, '\0');
  for (char& b : noise) b = static_cast<char>(random());
  noise[0] = 'x';  // not the 3DS id by chance
  EXPECT_EQ(KindOfContent(noise), TFileKind::Unknown);

  EXPECT_EQ(KindOfName("a/b.3DS"), TFileKind::Model3ds);
  EXPECT_EQ(KindOfName("b.Bin"), TFileKind::BinaryModel);
  EXPECT_EQ(KindOfName("b.txt"), TFileKind::TextModel);
  EXPECT_EQ(KindOfName("b.BVH"), TFileKind::Bvh);
  EXPECT_EQ(KindOfName("b.GLB"), TFileKind::Gltf);
  EXPECT_EQ(KindOfName("b.gltf"), TFileKind::Gltf);
  EXPECT_EQ(KindOfName("b.xgltf"), TFileKind::Unknown);
  EXPECT_EQ(KindOfName("model"), TFileKind::Unknown);
  EXPECT_EQ(KindOfName("b.obj"), TFileKind::Unknown);
}

// The content decides; a known extension that disagrees gives a warning
// that names what was read; a name without a known extension none.
TEST_F(FileContent, ContentDecidesAndAMismatchedNameIsNamed) {
  TAll3dsMesh text;
  text.LoadFromFile(Fixture("text/two_meshes.txt"));
  const std::string bin = SaveBinToString(text);
  struct TCase {
    const char* Name;
    std::string Bytes;
    TFileKind Kind;
    std::string Warning;  // after the file's path, "" for none
  };
  const std::string bvh = ReadFile(Fixture("bvh/siblings.bvh"));
  const TCase cases[] = {
      {"tri.3ds", Triangle3ds(), TFileKind::Model3ds, ""},
      {"tri", Triangle3ds(), TFileKind::Model3ds, ""},
      {"tri.txt", Triangle3ds(), TFileKind::Model3ds, " is named .txt but holds a 3DS model; read as 3DS"},
      {"tri.bin", Triangle3ds(), TFileKind::Model3ds, " is named .bin but holds a 3DS model; read as 3DS"},
      {"model.3ds", bin, TFileKind::BinaryModel, " is named .3ds but holds a binary model; read as a binary model"},
      {"motion.3ds", bvh, TFileKind::Bvh, " is named .3ds but holds a BVH motion capture; read as BVH"},
      {"motion.data", bvh, TFileKind::Bvh, ""},
      {"two.bvh", ReadFile(Fixture("text/two_meshes.txt")), TFileKind::TextModel,
       " is named .bvh but holds a text model; read as a text model"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Write(c.Name, c.Bytes);
    TAll3dsMesh model;
    TLoadedFile loaded = LoadModelOrSkeleton(model, path);
    EXPECT_EQ(loaded.Kind, c.Kind);
    std::vector<std::string> expected;
    if (!c.Warning.empty()) expected.push_back(path + c.Warning);
    EXPECT_EQ(loaded.Warnings, expected);
    if (c.Kind == TFileKind::Bvh) {
      ASSERT_NE(loaded.Skeleton, nullptr);
      EXPECT_EQ(loaded.Skeleton->NumBones, 5);
      EXPECT_EQ(loaded.Skeleton->NumFrames, 3);
      EXPECT_EQ(loaded.Skeleton->FileName, path);
    } else {
      EXPECT_EQ(loaded.Skeleton, nullptr);
      EXPECT_EQ(model.FileName, path);
      EXPECT_GT(model.NumMeshes, 0);
    }
  }
  // The model read by content is the one its own loader reads.
  TAll3dsMesh byContent;
  LoadModelOrSkeleton(byContent, Write("copy", bin));
  EXPECT_EQ(SaveBinToString(byContent), bin);
}

TEST_F(FileContent, RefusalsSayWhy) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Error;  // after the file's path
  };
  const TCase cases[] = {
      {"empty.3ds", "", " is empty"},
      {"zeros.3ds", std::string(100000, '\0'), " is not a model or skeleton file"},
      {"letter.txt", "Dear reader,\nno model here.\n", " is not a model or skeleton file"},
      {"noise.bin", "\x01\x02garbage\xff", " is not a model or skeleton file"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Write(c.Name, c.Bytes);
    TAll3dsMesh model;
    try {
      LoadModelOrSkeleton(model, path);
      ADD_FAILURE() << "loaded";
    } catch (const TException& error) {
      EXPECT_EQ(std::string(error.what()), path + c.Error);
    }
    EXPECT_EQ(model.NumMeshes, 0);
  }
  // A model asked for as a skeleton.
  TAll3dsMesh model;
  const std::string path = Write("tri.3ds", Triangle3ds());
  try {
    LoadModelOrSkeleton(model, path, true);
    ADD_FAILURE() << "loaded";
  } catch (const TException& error) {
    EXPECT_EQ(std::string(error.what()), path + " holds a 3DS model, not a skeleton");
  }
}

// Whole files that hold nothing to draw or play load, and say so; the
// loaders' own warnings follow the file name.
TEST_F(FileContent, OddButWholeFilesAndTheLoadersWarnings) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool Skeleton;
    std::vector<std::string> Warnings;  // each after the file's path
  };
  const std::string bvhHierarchy = "HIERARCHY\nROOT A\n{\nOFFSET 0 0 0\nCHANNELS 3 Xrotation Yrotation Zrotation\n}\n";
  const std::string bone = "\"A\"\n\"\"\n0 0 0 0 0 0 0\n1\n0 1 2 3\n0\n";
  const std::string triangle = Triangle3ds();
  const TCase cases[] = {
      {"materials.3ds", MaterialOnly3ds(), false, {" holds no meshes"}},
      {"none.txt", "Meshes: 0\nMaterials: 0\nend\n", false, {" holds no meshes"}},
      {"bones.txt", "Meshes: 0\nFrames: 2\nBones: 1\n" + bone + "end\n", true, {}},
      {"bones-cut.txt", "Meshes: 0\nBones: 1\n" + bone.substr(0, bone.size() - 1), true,
       {": line 8: the file ends inside this line (no line break after it), so it may be cut short"}},
      {"still.txt", "Meshes: 0\nBones: 1\n\"A\"\n\"\"\n0 0 0 0 0 0 0\n0\n0\nend\n", true, {" holds no key frames"}},
      {"still.bvh", bvhHierarchy + "MOTION\nFrames: 0\nFrame Time: 0.1\n", true, {" holds no key frames"}},
      {"short.bvh", bvhHierarchy + "MOTION\nFrames: 3\nFrame Time: 0.1\n1 2 3\n", true,
       {": BVH line 10: the file ends after 1 of 3 frames"}},
      {"cut-keyframer.3ds", triangle.substr(0, triangle.size() - 4), false,
       {": 3DS file is cut short at offset " + std::to_string(triangle.size() - 4) +
        ", after the model's data: chunk 0xB013 at offset " + std::to_string(triangle.size() - 18) +
        " needs 18 bytes, 14 remain"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Write(c.Name, c.Bytes);
    TAll3dsMesh model;
    TLoadedFile loaded = LoadModelOrSkeleton(model, path);
    EXPECT_EQ(loaded.Skeleton != nullptr, c.Skeleton);
    std::vector<std::string> expected;
    for (const std::string& w : c.Warnings) expected.push_back(path + w);
    EXPECT_EQ(loaded.Warnings, expected);
  }
  // A text skeleton asked for as such: its bone section alone.
  TAll3dsMesh model;
  TLoadedFile loaded = LoadModelOrSkeleton(model, Fixture("text/skinned.txt"), true);
  ASSERT_NE(loaded.Skeleton, nullptr);
  EXPECT_GT(loaded.Skeleton->NumBones, 0);
  EXPECT_EQ(model.NumMeshes, 0);
}

// A pipe of zeros is refused from its first bytes: the reader stops after
// its head, so the writer can put little more than that (and the pipe's
// buffer) into it before the pipe is closed.
TEST_F(FileContent, APipeOfZerosIsRefusedFromItsHead) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::atomic<int64_t> written{0};
  std::thread writer([&] {
    const std::string zeros(65536, '\0');
    for (int i = 0; i < 4096; ++i) {  // 256 MiB at most
      ssize_t n = ::write(ends[1], zeros.data(), zeros.size());
      if (n <= 0) break;  // EPIPE once the read end is closed
      written += n;
    }
    ::close(ends[1]);
  });
  ::signal(SIGPIPE, SIG_IGN);
  // The pipe under a name, as a shell gives one (/dev/stdin, <(...)).
  const std::string name = "/proc/self/fd/" + std::to_string(ends[0]);
  TAll3dsMesh model;
  std::string error;
  try {
    LoadModelOrSkeleton(model, name);
  } catch (const TException& e) {
    error = e.what();
  }
  ::close(ends[0]);
  writer.join();
  EXPECT_EQ(error, name + " is not a model or skeleton file");
  EXPECT_LT(written.load(), int64_t{4} << 20);
}

}  // namespace
