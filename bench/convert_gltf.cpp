// Converting a 200 MB 3DS file to binary glTF (ketrel2-convert IN OUT.glb):
// the load as the tool does it, then the .glb written through its temporary
// file and synced. Each iteration times the two parts on their own; the goal
// is a conversion at no less than half the speed of the load alone, that is
// "speed_vs_load" (load time over conversion time) at 0.5 or more.
//
// Figures: MB/s of 3DS data converted (bytes_per_second), the file sizes,
// the seconds of the load and of the write, and their ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ketrel2/gltf/gltf_writer.h"
#include "bench/large_3ds.h"
#include "ketrel2/model/model.h"

using namespace ketrel2;

namespace {

// 112 meshes of 1.8 MB: a 200 MB file.
constexpr int kMeshes = 112;

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void BM_Convert3dsToGlb(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string stem = "bench_convert_gltf_" + std::to_string(::getpid());
  const std::filesystem::path in = folder / (stem + ".3ds");
  const std::filesystem::path out = folder / (stem + ".glb");
  size_t fileBytes = 0;
  {
    std::string file = large_3ds::BuildFile(kMeshes);
    fileBytes = file.size();
    std::ofstream(in, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  double load = 0, write = 0, glbBytes = 0;
  int64_t meshes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto model = std::make_unique<TAll3dsMesh>();
    model->LoadFromFile(in.string());
    auto loaded = std::chrono::steady_clock::now();
    gltf::TGltfOptions options;
    options.Name = stem;
    gltf::SaveGltfToFile(*model, out.string(), options);
    auto written = std::chrono::steady_clock::now();
    glbBytes = static_cast<double>(std::filesystem::file_size(out));
    load += Seconds(start, loaded);
    write += Seconds(loaded, written);
    meshes = model->NumMeshes;
    // Neither the model's release nor the removal of the last output (each
    // conversion writes a new file) is part of the conversion.
    state.PauseTiming();
    model.reset();
    std::filesystem::remove(out);
    state.ResumeTiming();
  }
  std::filesystem::remove(in);
  if (meshes != kMeshes) state.SkipWithError("the model did not load all meshes");
  constexpr double MB = 1024.0 * 1024.0;
  const double n = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fileBytes));
  state.counters["file_MB"] = static_cast<double>(fileBytes) / MB;
  state.counters["glb_MB"] = glbBytes / MB;
  state.counters["load_s"] = load / n;
  state.counters["write_s"] = write / n;
  state.counters["speed_vs_load"] = load / (load + write);
}

}  // namespace

BENCHMARK(BM_Convert3dsToGlb)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
