// The memory budget of a load, measured with the benchmarks' allocation
// counter (this program replaces operator new, so it runs on its own): a
// hostile file of each kind is refused with the limit in the message, and
// the heap it took until then stays within the limit; valid models load as
// before and stay far below it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(Budget, HostileFileTest, ::testing::ValuesIn(hostile::Kinds()),
                         [](const ::testing::TestParamInfo<hostile::TKind>& param) {
                           return std::string(param.param.Name);
                         });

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
