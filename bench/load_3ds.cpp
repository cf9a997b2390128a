// Loading a large 3DS file without textures (large_3ds.h: 100 meshes of
// 60,000 vertices with texture coordinates and 60,000 faces, every face in
// one face-material group). The file is generated once into the temporary
// folder and loaded through Load3dsFromFile.
//
// Figures: MB/s of file data (bytes_per_second), the file size, the size of
// the arrays the model holds afterwards, and the peak memory of a load two
// ways (bench/alloc_counter.h, each load on its own): the high-water mark of
// live heap bytes (every operator new counted) and the growth of the
// process's peak resident set. The target is a peak below twice
// the arrays plus the file size ("peak_ratio" below 1). A second benchmark
// times the finishing services alone (CalcNormals and CalcBounds).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/alloc_counter.h"
#include "bench/large_3ds.h"
#include "bench/model_array_bytes.h"
#include "ketrel2/model/model.h"

using namespace ketrel2;

namespace {

using large_3ds::BuildFile;
using large_3ds::kMeshes;

void BM_Load3dsFile(benchmark::State& state) {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("bench_load_3ds_" + std::to_string(::getpid()) + ".3ds");
  size_t fileBytes = 0;
  {
    std::string file = BuildFile();
    fileBytes = file.size();
    std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  constexpr double MB = 1024.0 * 1024.0;
  double heapPeakMb = 0, hwmGrowthMb = -1, arraysMb = 0;
  int64_t meshes = 0;
  bool first = true;
  alloc_counter::ReturnFreedMemory();
  for (auto _ : state) {
    auto* model = new TAll3dsMesh;
    state.PauseTiming();
    alloc_counter::TResidentPeak residentPeak;
    state.ResumeTiming();
    alloc_counter::THeapPeak heapPeak;
    model->Load3dsFromFile(path.string());
    state.PauseTiming();
    heapPeakMb = static_cast<double>(heapPeak.Bytes()) / MB;
    // The first load of a repetition starts from returned memory; later
    // ones reuse what the previous one freed, which the resident set does
    // not show as growth.
    const long long resident = residentPeak.Bytes();
    if (first && resident >= 0) hwmGrowthMb = static_cast<double>(resident) / MB;
    first = false;
    arraysMb = static_cast<double>(ModelArrayBytes(*model)) / MB;
    meshes = model->NumMeshes;
    delete model;
    state.ResumeTiming();
  }
  std::filesystem::remove(path);
  if (meshes != kMeshes) state.SkipWithError("the model did not load all meshes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fileBytes));
  double fileMb = static_cast<double>(fileBytes) / MB;
  state.counters["file_MB"] = fileMb;
  state.counters["arrays_MB"] = arraysMb;
  state.counters["heap_peak_MB"] = heapPeakMb;
  state.counters["hwm_growth_MB"] = hwmGrowthMb;
  state.counters["peak_ratio"] = heapPeakMb / (2 * arraysMb + fileMb);
}

// The share of a load that the finishing services take: flat normals and
// boxes, run again on a loaded model (its memory already in place).
void BM_Load3dsFinishing(benchmark::State& state) {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("bench_load_3ds_" + std::to_string(::getpid()) + ".3ds");
  size_t fileBytes = 0;
  {
    std::string file = BuildFile();
    fileBytes = file.size();
    std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  TAll3dsMesh model;
  model.Load3dsFromFile(path.string());
  std::filesystem::remove(path);
  for (auto _ : state) {
    model.CalcNormals();
    model.CalcBounds();
    benchmark::DoNotOptimize(model.BoundsMax);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fileBytes));
}

}  // namespace

BENCHMARK(BM_Load3dsFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load3dsFinishing)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
