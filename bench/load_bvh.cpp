// Loads a generated BVH file of 60 joints and 10,000 frames from memory:
// throughput, and the peak heap in use during one load beyond what was in
// use before it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/alloc_counter.h"
#include "bench/large_text_files.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

constexpr int kFrames = 10000;

std::string MakeBvh() { return LargeBvhMotion(kFrames); }

void LoadBvh(benchmark::State& state) {
  static const std::string file = MakeBvh();
  TMemoryStream stream(file);
  long long peak = 0;
  for (auto _ : state) {
    alloc_counter::THeapPeak heapPeak;
    auto model = std::make_unique<TAll3dsMesh>();
    TSkeleton* skeleton = model->CreateSkeleton();
    stream.SetPosition(0);
    skeleton->LoadBvhFromStream(stream);
    benchmark::DoNotOptimize(skeleton->Bones.data());
    if (skeleton->NumBones != kLargeBvhBones || skeleton->Bones[1]->NumRotateKeys != kFrames)
      state.SkipWithError("skeleton did not load");
    peak = heapPeak.Bytes();
    // Freeing the skeleton is not part of the load.
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["bones"] = kLargeBvhBones;
  state.counters["frames"] = kFrames;
}
BENCHMARK(LoadBvh)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
