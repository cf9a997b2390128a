// The viewer's shadow volumes on a closed sphere whose triangles have
// corners of their own (as the loaders give them, so the corners must be
// welded by position): finding the closed surface once at load, and
// building the infinite volume for a moving light every frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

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

}  // namespace

BENCHMARK_MAIN();
