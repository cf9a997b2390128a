// The viewer's shadow volumes on a closed sphere whose triangles have
// corners of their own (as the loaders give them, so the corners must be
// welded by position): finding the closed surface once at load, and
// building the infinite volume for a moving light every frame.
//
// BM_FindShadowCasters/S runs the whole search of the viewer's first
// shadowed picture on the measurements' sphere scene (S spheres of 5000
// triangles on a floor, loaded from a 3DS file) and prints both sides of
// its two goals: load_ms (the file's load, median of three) beside the
// search's own time (search_share, at most 1/3), and the casters' bytes
// beside the model's own arrays (bytes_share, at most 1).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/model_array_bytes.h"
#include "ketrel2/model/model.h"
#include "tests/support/sphere_scene_3ds.h"

#include "apps/viewer/closed_surface.h"
#include "apps/viewer/shadow_caster.h"

using namespace ketrel2;

namespace {

// About `triangles` triangles on a unit sphere: rings x segments quads of
// two triangles, one triangle each in the two rows at the poles.
std::vector<TVector3> SphereCorners(int triangles) {
  const int segments = static_cast<int>(std::sqrt(triangles / 2.0)) + 3;
  const int rings = segments;
  auto point = [&](int ring, int segment) {
    // The poles exactly, so that their corners weld.
    if (ring == 0) return TVector3{0, 0, 1};
    if (ring == rings) return TVector3{0, 0, -1};
    const double theta = 3.14159265358979 * ring / rings, phi = 2 * 3.14159265358979 * (segment % segments) / segments;
    return TVector3{static_cast<float>(std::sin(theta) * std::cos(phi)),
                    static_cast<float>(std::sin(theta) * std::sin(phi)), static_cast<float>(std::cos(theta))};
  };
  std::vector<TVector3> corners;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const TVector3 a = point(r, s), b = point(r + 1, s), c = point(r + 1, s + 1), d = point(r, s + 1);
      // The polar rows: the quad's two corners at the pole are one point.
      if (r != rings - 1) corners.insert(corners.end(), {a, b, c});
      if (r != 0) corners.insert(corners.end(), {a, c, d});
    }
  return corners;
}

void BM_FindClosedSurface(benchmark::State& state) {
  const std::vector<TVector3> corners = SphereCorners(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto surface = FindClosedSurface(corners);
    if (!surface) state.SkipWithError("the sphere is not closed");
    benchmark::DoNotOptimize(surface);
  }
  state.counters["triangles"] = static_cast<double>(corners.size() / 3);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corners.size() / 3));
}
BENCHMARK(BM_FindClosedSurface)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_BuildInfiniteVolume(benchmark::State& state) {
  const std::vector<TVector3> corners = SphereCorners(static_cast<int>(state.range(0)));
  auto surface = FindClosedSurface(corners);
  if (!surface) {
    state.SkipWithError("the sphere is not closed");
    return;
  }
  std::vector<TVector3> positions;
  WeldedPositions(*surface, corners, positions);
  std::vector<TVector4> volume;
  double angle = 0;
  for (auto _ : state) {
    // A light circling at three radii, as the viewer's L key makes it.
    angle += 0.01;
    const TVector3 light{static_cast<float>(3 * std::cos(angle)), static_cast<float>(3 * std::sin(angle)), 2.0f};
    volume.clear();
    BuildInfiniteVolume(*surface, positions, light, volume);
    benchmark::DoNotOptimize(volume.data());
  }
  state.counters["triangles"] = static_cast<double>(corners.size() / 3);
  state.counters["volume_triangles"] = static_cast<double>(volume.size() / 3);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corners.size() / 3));
}
BENCHMARK(BM_BuildInfiniteVolume)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// What the viewer redoes when the light moves: which triangles face it and
// the sides (the caps only for a volume counted depth-fail).
void BM_FacingAndSides(benchmark::State& state) {
  const std::vector<TVector3> corners = SphereCorners(static_cast<int>(state.range(0)));
  auto surface = FindClosedSurface(corners);
  if (!surface) {
    state.SkipWithError("the sphere is not closed");
    return;
  }
  std::vector<TVector3> positions;
  WeldedPositions(*surface, corners, positions);
  std::vector<bool> lit;
  std::vector<TVector4> sides;
  double angle = 0;
  for (auto _ : state) {
    angle += 0.01;
    const TVector3 light{static_cast<float>(3 * std::cos(angle)), static_cast<float>(3 * std::sin(angle)), 2.0f};
    FacingLight(*surface, positions, light, lit);
    sides.clear();
    AppendSides(*surface, positions, light, lit, sides);
    benchmark::DoNotOptimize(sides.data());
  }
  state.counters["side_triangles"] = static_cast<double>(sides.size() / 3);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corners.size() / 3));
}
BENCHMARK(BM_FacingAndSides)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FindShadowCasters(benchmark::State& state) {
  TSphereScene scene;
  scene.Spheres = static_cast<int>(state.range(0));
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("bench_shadow_casters_" + std::to_string(::getpid()) + ".3ds");
  {
    const std::string bytes = SphereScene3ds(scene);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<double> loads;
  TAll3dsMesh model;
  for (int i = 0; i < 3; ++i) {
    TAll3dsMesh loaded;
    const auto start = std::chrono::steady_clock::now();
    loaded.Load3dsFromFile(path.string());
    loads.push_back(SecondsSince(start));
    if (i == 2) model.Load3dsFromFile(path.string());
  }
  std::filesystem::remove(path);
  std::sort(loads.begin(), loads.end());
  double searching = 0;
  size_t casterBytes = 0, casters = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<TShadowCaster> found = FindShadowCasters(model);
    searching += SecondsSince(start);
    state.PauseTiming();
    casters = found.size();
    casterBytes = 0;
    for (const TShadowCaster& caster : found) casterBytes += caster.Bytes();
    found.clear();  // freeing is not the search's time
    state.ResumeTiming();
  }
  const double search = searching / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["triangles"] = static_cast<double>(scene.Triangles());
  state.counters["casters"] = static_cast<double>(casters);
  state.counters["load_ms"] = 1000 * loads[1];
  state.counters["search_ms"] = 1000 * search;
  state.counters["search_share"] = search / loads[1];
  state.counters["caster_MB"] = static_cast<double>(casterBytes) / (1024.0 * 1024.0);
  state.counters["model_arrays_MB"] = static_cast<double>(ModelArrayBytes(model)) / (1024.0 * 1024.0);
  state.counters["bytes_share"] = static_cast<double>(casterBytes) / static_cast<double>(ModelArrayBytes(model));
}
BENCHMARK(BM_FindShadowCasters)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
