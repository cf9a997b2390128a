// The memory budget of a load, measured with the benchmarks' allocation
// counter (this program replaces operator new, so it runs on its own): a
// hostile file of each kind is refused with the limit in the message, and
// the heap it took until then stays within the limit; valid models load as
// before and stay far below it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "ketrel2/model/bin_writer.h"
#include "ketrel2/model/model.h"
#include "ketrel2/model/text_loader.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "support/hostile_files.h"
#include "support/hostile_load.h"

using namespace ketrel2;

namespace {

constexpr int64_t kBase = int64_t{1} << 20;  // a small base, so files of a few MB show the rule
constexpr size_t kFileBytes = size_t{4} << 20;

struct TLoadResult {
  std::string Error;  // empty when the load succeeded
  long long PeakHeap = 0;
};

TLoadResult Load(const hostile::TKind& kind, const std::string& bytes, TMemoryLimit limit) {
  TMemoryStream stream(bytes);
  TLoadResult result;
  alloc_counter::THeapPeak heapPeak;
  {
    auto model = std::make_unique<TAll3dsMesh>();
    model->MemoryLimit = limit;
    try {
      hostile::LoadWith(kind.Loader, *model, stream);
    } catch (const TException& error) {
      result.Error = error.what();
    }
    result.PeakHeap = heapPeak.Bytes();
  }
  return result;
}

// Kinds that a loader now reads in a heap of fixed size, whatever the
// file's size: the text model loader keeps neither the text nor a list of
// its lines, so a file of line ends only gives it nothing to build.
bool ReadInAFixedHeap(const hostile::TKind& kind) { return std::string(kind.Name) == "textNewlinesOnly"; }

std::vector<hostile::TKind> KindsWhere(bool fixedHeap) {
  std::vector<hostile::TKind> kinds;
  for (const hostile::TKind& kind : hostile::Kinds())
    if (ReadInAFixedHeap(kind) == fixedHeap) kinds.push_back(kind);
  return kinds;
}

class HostileFileTest : public ::testing::TestWithParam<hostile::TKind> {};

TEST_P(HostileFileTest, IsRefusedWithinTheBudget) {
  const hostile::TKind& kind = GetParam();
  const std::string bytes = kind.Make(kFileBytes);
  ASSERT_GE(bytes.size(), kFileBytes - 64);
  TLoadResult result = Load(kind, bytes, TMemoryLimit{16, kBase});
  EXPECT_NE(result.Error.find("Not enough memory allowed for "), std::string::npos) << result.Error;
  EXPECT_NE(result.Error.find("over its limit of 16 bytes per byte read plus 1 MB"), std::string::npos)
      << result.Error;
  const long long allowed = 16 * static_cast<long long>(bytes.size()) + kBase;
  EXPECT_LE(result.PeakHeap, allowed) << "peak heap " << result.PeakHeap << " for " << bytes.size() << " bytes";
  // Under the default limit a file of this size is below the 256 MB base:
  // the budget does not change what loads.
  TLoadResult unlimited = Load(kind, bytes, TMemoryLimit{});
  EXPECT_GT(unlimited.PeakHeap, allowed) << "the file is not hostile enough to show the limit";
}

INSTANTIATE_TEST_SUITE_P(Budget, HostileFileTest, ::testing::ValuesIn(KindsWhere(false)),
                         [](const ::testing::TestParamInfo<hostile::TKind>& param) {
                           return std::string(param.param.Name);
                         });

class FixedHeapFileTest : public ::testing::TestWithParam<hostile::TKind> {};

// Under the tight limit, at 4 MB and at four times that, the load ends as it
// does under the default limit and its heap stays below the limit's base:
// the same window and the empty model, however long the file. (The slack
// is for what the program allocates once, on its first load; 12 MB more of
// the file would add megabytes at even one byte per line.)
TEST_P(FixedHeapFileTest, LoadsInAHeapThatDoesNotGrowWithTheFile) {
  const hostile::TKind& kind = GetParam();
  constexpr long long kSlack = 64 << 10;
  long long peaks[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const std::string bytes = kind.Make(kFileBytes << (2 * i));
    TLoadResult tight = Load(kind, bytes, TMemoryLimit{16, kBase});
    TLoadResult unlimited = Load(kind, bytes, TMemoryLimit{});
    EXPECT_EQ(tight.Error, unlimited.Error);
    EXPECT_LE(std::llabs(tight.PeakHeap - unlimited.PeakHeap), kSlack);
    EXPECT_LT(tight.PeakHeap, kBase) << "peak heap " << tight.PeakHeap << " for " << bytes.size() << " bytes";
    peaks[i] = tight.PeakHeap;
  }
  EXPECT_LE(peaks[1], peaks[0] + kSlack);
}

INSTANTIATE_TEST_SUITE_P(Budget, FixedHeapFileTest, ::testing::ValuesIn(KindsWhere(true)),
                         [](const ::testing::TestParamInfo<hostile::TKind>& param) {
                           return std::string(param.param.Name);
                         });

// A count far beyond what the file holds, followed by megabytes of lines: the
// list takes room for what the bytes left could fill, not for the count, so
// the load ends at the first line that is no vertex, as under any limit,
// within a few bytes of heap per byte of the file.
TEST(Budget, ACountBeyondTheFileTakesRoomOnlyForWhatItsBytesCouldHold) {
  const std::string head = "Meshes: 1\n\"A\" 0 -1\n2000000000\n0 0 0 0 0 0 -1\n";
  const hostile::TKind text{"text", hostile::TLoader::ModelText, nullptr};
  for (const char* rest : {"\n", "not a vertex line at all, but a long one to take many bytes\n"}) {
    SCOPED_TRACE(rest);
    std::string bytes = head;
    while (bytes.size() < kFileBytes) bytes += rest;
    TLoadResult result = Load(text, bytes, TMemoryLimit{16, kBase});
    EXPECT_EQ(result.Error, rest[0] == '\n' ? "line 5: List index out of bounds (1)"
                                             : "line 5: 'a' is not a valid floating point value");
    EXPECT_LE(result.PeakHeap, 3 * static_cast<long long>(bytes.size()));
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(Budget, ValidModelsLoadFarBelowTheLimit) {
  // The demo model with its skeleton, and the same model in the binary
  // format, under the tight limit: far below 16 bytes of heap per byte.
  const std::string demo = ReadFile(std::string(KETREL_SOURCE_DIR) + "/data/meshes/test.txt");
  ASSERT_FALSE(demo.empty());
  std::string bin;
  for (int format = 0; format < 2; ++format) {
    const std::string& bytes = format == 0 ? demo : bin;
    TMemoryStream stream(bytes);
    alloc_counter::THeapPeak heapPeak;
    {
      TAll3dsMesh model;
      model.MemoryLimit = TMemoryLimit{16, kBase};
      if (format == 0) {
        LoadTextModelWithSkeleton(model, stream, "test.txt");
        EXPECT_EQ(model.NumSkeletons, 1);
        bin = SaveBinToString(model);
      } else {
        model.LoadBinFromStream(stream);
      }
      EXPECT_GT(model.NumMeshes, 0);
    }
    long long peak = heapPeak.Bytes();
    EXPECT_LT(peak, 8 * static_cast<long long>(bytes.size())) << "peak " << peak << " for " << bytes.size() << " bytes";
  }
}

TEST(Budget, TheDefaultLimitIsNamedInTheError) {
  // 8 MB of 3DS named objects need more than 16 bytes for each byte plus
  // 256 MB: the default limit ends the load, and says so.
  const hostile::TKind& objects = hostile::Kinds()[0];
  ASSERT_EQ(std::string(objects.Name), "3dsNamedObjects");
  const std::string bytes = objects.Make(size_t{8} << 20);
  TLoadResult result = Load(objects, bytes, TMemoryLimit{});
  EXPECT_NE(result.Error.find("Not enough memory allowed for a 3DS named object: the load would take "),
            std::string::npos)
      << result.Error;
  EXPECT_NE(result.Error.find("over its limit of 16 bytes per byte read plus 256 MB"), std::string::npos)
      << result.Error;
  EXPECT_LE(result.PeakHeap, 16 * static_cast<long long>(bytes.size()) + (256ll << 20));
}

}  // namespace
