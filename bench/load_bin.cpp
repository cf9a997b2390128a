// Loads a generated binary model of one million vertices in sixteen meshes
// (two triangles per vertex) from memory: throughput, and the peak heap in
// use during one load beyond what was in use before it.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/alloc_counter.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/stream.h"

using namespace ketrel2;

namespace {

constexpr int kMeshes = 16;
constexpr int kVerticesPerMesh = 62500;  // 1,000,000 in all
constexpr int kTrianglesPerMesh = 2 * kVerticesPerMesh;

// Writes the low 32 bits, lowest byte first, whatever the machine's own byte order. The wide
// parameter takes sizes, negative numbers and float bit patterns alike: -1 becomes four FF bytes,
// and 1.0f (0x3F800000) becomes 00 00 80 3F.
void PutInt(std::string& out, int64_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                   static_cast<char>(v >> 24)};
  out.append(bytes, 4);
}
void PutFloat(std::string& out, float value) { PutInt(out, std::bit_cast<uint32_t>(value)); }
// The length goes first and no terminator follows, so "Mesh0" takes 4 + 5 bytes.
void PutString(std::string& out, const std::string& text) {
  PutInt(out, static_cast<int64_t>(text.size()));
  out += text;
}

std::string MakeModel() {
  std::string out = "qmb";
  PutInt(out, kMeshes);
  // A fixed seed gives the same bytes on every run, so throughput figures compare like with like.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result is at least 0
    // and always below 1.
    return static_cast<float>(seed >> 8) / static_cast<float>(1 << 24);
  };
  for (int m = 0; m < kMeshes; ++m) {
    PutString(out, "Mesh" + std::to_string(m));
    PutInt(out, m % 4);
    PutInt(out, kVerticesPerMesh);
    for (int v = 0; v < kVerticesPerMesh; ++v) {
      PutFloat(out, next() * 100 - 50);
      PutFloat(out, next() * 100 - 50);
      PutFloat(out, next() * 100 - 50);
      PutFloat(out, next());
      PutFloat(out, next());
      PutInt(out, v % 7 == 0 ? -1 : v % 30);
    }
    PutInt(out, kVerticesPerMesh);
    for (int v = 0; v < kVerticesPerMesh; ++v) {
      PutFloat(out, 0);
      PutFloat(out, next());
      PutFloat(out, 1);
    }
    // Counts corners, not triangles: 375,000 per mesh, each written below as two integers.
    PutInt(out, 3 * kTrianglesPerMesh);
    for (int t = 0; t < kTrianglesPerMesh; ++t) {
      for (int k = 0; k < 3; ++k) {
        // Neighbouring triangles share vertices, and the remainder keeps the last ones in range: t
        // = 124999, k = 2 gives 62499 + 34 + 1 = 62534, which wraps to 34.
        int vertex = (t / 2 + k * 17 + t % 2) % kVerticesPerMesh;
        PutInt(out, vertex);
        PutInt(out, vertex);
      }
    }
    // Runs of 1000 triangles share a number from 0 to 3, matching the four materials written after
    // the meshes.
    for (int t = 0; t < kTrianglesPerMesh; ++t) PutInt(out, (t / 1000) % 4);
  }
  PutInt(out, 4);
  for (int k = 0; k < 4; ++k) {
    PutString(out, "Material" + std::to_string(k));
    for (int c = 0; c < 6; ++c) PutFloat(out, 0.5f);
    PutFloat(out, k == 3 ? 0.5f : 1.0f);
    for (int c = 0; c < 3; ++c) PutFloat(out, 0.1f);
    PutString(out, "texture" + std::to_string(k) + ".tga");
    PutInt(out, 0);
    PutFloat(out, 0);
  }
  return out;
}

void LoadBin(benchmark::State& state) {
  // Static, so the file is built once even when the library calls this function several times to
  // settle on an iteration count.
  static const std::string file = MakeModel();
  TMemoryStream stream(file);
  long long peak = 0;
  for (auto _ : state) {
    // Starts before the model is allocated, so the model object itself counts towards the peak.
    alloc_counter::THeapPeak heapPeak;
    auto model = std::make_unique<TAll3dsMesh>();
    model->LoadBinFromStream(stream);
    benchmark::DoNotOptimize(model->Meshes.data());
    if (model->NumMeshes != kMeshes) state.SkipWithError("model did not load");
    peak = heapPeak.Bytes();
    // Freeing the model is not part of the load.
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["vertices"] = kMeshes * kVerticesPerMesh;
}
BENCHMARK(LoadBin)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
