// Peak heap of one load of each hostile kind of file (tests/support/
// hostile_files.h) of 32 MB, against the file's size: a load may take at
// most 16 bytes per byte it has read plus 256 MB, and ends with an error
// before it would take more. Reports the peak, its ratio to the file size,
// and whether the load was refused. Then /dev/zero read by content, as the
// tools read it: refused from its first bytes, at a peak of a few MB.
#include <benchmark/benchmark.h>

#include <memory>
#include <new>
#include <string>

#include "bench/alloc_counter.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/model/file_content.h"
#include "tests/support/hostile_files.h"
#include "tests/support/hostile_load.h"

using namespace ketrel2;

namespace {

constexpr size_t kFileBytes = 32u << 20;

// Loads the stream as the kind's loader would; true when it raised an error.
bool Load(const hostile::TKind& kind, TMemoryStream& stream) {
  auto model = std::make_unique<TAll3dsMesh>();
  try {
    hostile::LoadWith(kind.Loader, *model, stream);
  } catch (const TException&) {
    return true;
  } catch (const std::bad_alloc&) {
    return true;
  }
  return false;
}

void HostileLoad(benchmark::State& state) {
  const hostile::TKind& kind = hostile::Kinds()[static_cast<size_t>(state.range(0))];
  state.SetLabel(kind.Name);
  const std::string bytes = kind.Make(kFileBytes);
  long long peak = 0;
  bool refused = false;
  for (auto _ : state) {
    TMemoryStream stream(bytes);  // the file's bytes are not the load's
    alloc_counter::THeapPeak heapPeak;
    refused = Load(kind, stream);
    peak = heapPeak.Bytes();
  }
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["heap_per_byte"] = static_cast<double>(peak) / static_cast<double>(bytes.size());
  state.counters["refused"] = refused ? 1 : 0;
}
BENCHMARK(HostileLoad)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(1);

// A device that never ends, read by content: the head check refuses it
// before the stream's buffer grows past its first chunks.
void DevZeroByContent(benchmark::State& state) {
  long long peak = 0;
  bool refused = false;
  for (auto _ : state) {
    TAll3dsMesh model;
    alloc_counter::THeapPeak heapPeak;
    try {
      LoadModelOrSkeleton(model, "/dev/zero");
    } catch (const TException&) {
      refused = true;
    }
    peak = heapPeak.Bytes();
  }
  if (!refused) state.SkipWithError("/dev/zero loaded");
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["refused"] = refused ? 1 : 0;
}
BENCHMARK(DevZeroByContent)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
