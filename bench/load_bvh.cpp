// Loads a generated BVH file of 60 joints and 10,000 frames from memory:
// throughput, and the peak heap in use during one load beyond what was in
// use before it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/alloc_counter.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

constexpr int kChains = 5;
constexpr int kJointsPerChain = 12;  // with the root: 61 bones, 60 of them joints
constexpr int kFrames = 10000;

std::string MakeBvh() {
  std::string out = "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0.000000 35.000000 0.000000\n"
                    "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n";
  char line[256];
  int channels = 6;
  for (int c = 0; c < kChains; ++c) {
    for (int j = 0; j < kJointsPerChain; ++j) {
      std::string indent(static_cast<size_t>(j + 1), '\t');
      std::snprintf(line, sizeof line, "%sJOINT Chain%dJoint%d\n%s{\n%s\tOFFSET %.6f %.6f %.6f\n", indent.c_str(), c, j,
                    indent.c_str(), indent.c_str(), 1.5 * c - 3.0, -2.25 + 0.1 * j, 0.5);
      out += line;
      out += indent + "\tCHANNELS 3 Zrotation Xrotation Yrotation\n";
      channels += 3;
    }
    std::string indent(static_cast<size_t>(kJointsPerChain + 1), '\t');
    out += indent + "End Site\n" + indent + "{\n" + indent + "\tOFFSET 0.000000 -1.000000 0.000000\n" + indent + "}\n";
    for (int j = kJointsPerChain - 1; j >= 0; --j) out += std::string(static_cast<size_t>(j + 1), '\t') + "}\n";
  }
  out += "}\nMOTION\n";
  out += "Frames: " + std::to_string(kFrames) + "\nFrame Time: 0.008333\n";
  unsigned seed = 7;
  for (int f = 0; f < kFrames; ++f) {
    for (int k = 0; k < channels; ++k) {
      seed = seed * 1664525u + 1013904223u;
      double value = static_cast<double>(seed >> 8) / (1 << 24) * 360.0 - 180.0;
      std::snprintf(line, sizeof line, k ? " %.4f" : "%.4f", value);
      out += line;
    }
    out += '\n';
  }
  return out;
}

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
    if (skeleton->NumBones != 1 + kChains * kJointsPerChain || skeleton->Bones[1]->NumRotateKeys != kFrames)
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
  state.counters["bones"] = 1 + kChains * kJointsPerChain;
  state.counters["frames"] = kFrames;
}
BENCHMARK(LoadBvh)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
