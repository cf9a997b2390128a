// Loading a large binary glTF file (the 3DS scene of the floor measurement,
// written as .glb by the glTF writer): from the file, as the tools load it
// (the binary chunk read where the document points, straight into the
// model), and from the whole file read into memory first (the route for
// bytes a caller already holds). The file is in the page cache after the
// first load; the model's release is not timed.
//
// Figures: MB/s of .glb read (bytes_per_second), the file's size and the
// number of meshes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/large_3ds.h"
#include "ketrel2/gltf/gltf_writer.h"
#include "ketrel2/gltf_reader/gltf_reader.h"
#include "ketrel2/model/model.h"

using namespace ketrel2;

namespace {

// 112 meshes of 60,000 vertices and triangles: a 250 MB .glb.
constexpr int kMeshes = 112;

// The .glb, written once for all benchmarks of the run.
const std::filesystem::path& GlbFile() {
  static const std::filesystem::path glb = [] {
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string stem = "bench_load_gltf_" + std::to_string(::getpid());
    const std::filesystem::path in = folder / (stem + ".3ds");
    const std::filesystem::path out = folder / (stem + ".glb");
    const std::string file = large_3ds::BuildFile(kMeshes);
    std::ofstream(in, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
    TAll3dsMesh model;
    model.LoadFromFile(in.string());
    gltf::TGltfOptions options;
    options.Name = stem;
    gltf::SaveGltfToFile(model, out.string(), options);
    std::filesystem::remove(in);
    return out;
  }();
  return glb;
}

struct TRemoveAtExit {
  ~TRemoveAtExit() {
    std::error_code ignored;
    std::filesystem::remove(GlbFile(), ignored);
  }
};

template <typename Load>
void Run(benchmark::State& state, Load load) {
  static TRemoveAtExit removal;
  const std::string name = GlbFile().string();
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(name));
  int64_t meshes = 0;
  for (auto _ : state) {
    auto model = std::make_unique<TAll3dsMesh>();
    load(*model, name);
    meshes = model->NumMeshes;
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  if (meshes != kMeshes) state.SkipWithError("the model did not load all meshes");
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["meshes"] = static_cast<double>(meshes);
}

void BM_LoadGlbFile(benchmark::State& state) {
  Run(state, [](TAll3dsMesh& model, const std::string& name) { gltf::LoadGltfFromFile(model, name); });
}

void BM_LoadGlbBytes(benchmark::State& state) {
  Run(state, [](TAll3dsMesh& model, const std::string& name) {
    std::string bytes(static_cast<size_t>(std::filesystem::file_size(name)), '\0');
    std::ifstream(name, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    gltf::LoadGltfFromBytes(model, bytes, "");
  });
}

}  // namespace

BENCHMARK(BM_LoadGlbFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadGlbBytes)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
