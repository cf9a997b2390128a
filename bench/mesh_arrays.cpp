// What array drawing adds to a load: a 3DS scene of a million triangles (200
// closed spheres of 5000 triangles on a floor, written by the tests' 3DS
// writer) is loaded, then its drawing arrays are laid out (TModelArrays,
// which needs no GL for that).
//
// Figures: the load and the layout timed apart in every iteration, and
// their ratio "layout_per_load" (goal: at most 0.33); the bytes of the
// model's own arrays and of the drawing arrays, and their ratio
// "arrays_per_model" (goal: at most 1). The drawing arrays are counted as
// laid out, before an upload to buffer objects would release the lists
// that only GL needs; with buffer objects the same bytes then live in the
// buffers instead. A second benchmark times the per-frame CPU work of a
// bump-mapped, bone-bound model (the demo's).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/model_array_bytes.h"
#include "ketrel2/model/model.h"
#include "ketrel2/render/mesh_arrays.h"
#include "ketrel2/render/mesh_layout.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/model/skinned_positions.h"
#include "tests/support/sphere_scene_3ds.h"

using namespace ketrel2;

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_LayoutMillionTriangles(benchmark::State& state) {
  const TSphereScene scene;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("bench_mesh_arrays_" + std::to_string(::getpid()) + ".3ds");
  {
    const std::string file = SphereScene3ds(scene);
    std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  double loadSeconds = 0, layoutSeconds = 0;
  size_t modelBytes = 0, arrayBytes = 0;
  int64_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto model = std::make_unique<TAll3dsMesh>();
    auto start = std::chrono::steady_clock::now();
    model->Load3dsFromFile(path.string());
    auto loaded = std::chrono::steady_clock::now();
    state.ResumeTiming();
    TModelArrays arrays(*model);
    state.PauseTiming();
    auto laidOut = std::chrono::steady_clock::now();
    loadSeconds += Seconds(loaded - start);
    layoutSeconds += Seconds(laidOut - loaded);
    modelBytes = ModelArrayBytes(*model);
    arrayBytes = arrays.Bytes();
    triangles = 0;
    for (size_t i = 0; i < arrays.NumLayouts(); ++i) triangles += static_cast<int64_t>(arrays.Layout(i).NumIndices() / 3);
    state.ResumeTiming();
  }
  std::filesystem::remove(path);
  if (triangles != scene.Triangles()) state.SkipWithError("the scene did not lay out all its triangles");
  const double n = static_cast<double>(state.iterations());
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["load_ms"] = 1000 * loadSeconds / n;
  state.counters["layout_ms"] = 1000 * layoutSeconds / n;
  state.counters["layout_per_load"] = layoutSeconds / loadSeconds;
  state.counters["model_MB"] = static_cast<double>(modelBytes) / (1024.0 * 1024.0);
  state.counters["arrays_MB"] = static_cast<double>(arrayBytes) / (1024.0 * 1024.0);
  state.counters["arrays_per_model"] = static_cast<double>(arrayBytes) / static_cast<double>(modelBytes);
}

// One frame's CPU share of the demo's model: bone-bound positions at the
// rest pose and the bump coordinates for a moving light, every mesh.
void BM_PerFrameUpdatesOfTheDemoModel(benchmark::State& state) {
  TAll3dsMesh model;
  model.LoadFromFile(std::string(KETREL_DATA_DIR) + "/meshes/test.txt");
  std::vector<TMeshLayout> layouts;
  for (const T3dsMesh* mesh : model.Meshes) layouts.push_back(LayoutMesh(*mesh));
  const TSkeletonPose pose = RestPose(*model.Skeletons[0]);
  std::vector<TVector3> positions;
  float x = 0;
  for (auto _ : state) {
    x += 0.01f;
    for (size_t i = 0; i < layouts.size(); ++i) {
      if (layouts[i].HasBoneBoundEntries()) {
        SkinnedMeshPositions(model, *model.Meshes[i], pose, positions);
        UpdateBoneBoundPositions(layouts[i], positions);
      }
      UpdateBumpCoordinates(layouts[i], TVector3{x, -10, 1});
    }
    benchmark::DoNotOptimize(layouts.back().Positions.data());
  }
}

}  // namespace

BENCHMARK(BM_LayoutMillionTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PerFrameUpdatesOfTheDemoModel)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
