// Loading a large text model without textures: one million vertices and two
// million triangles in sixteen meshes, written by the benchmark into a
// temporary file. Reports the reading speed and the peak memory the load
// takes (growth of the peak resident set, and the peak of live heap bytes;
// bench/alloc_counter.h, each load on its own), against a budget of three
// times the loaded arrays plus the file's size.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>  // mkstemps
#include <string>

#include "bench/alloc_counter.h"
#include "bench/large_text_files.h"
#include "ketrel2/model/model.h"

using namespace ketrel2;

namespace {

// Generates a model text in memory, writes it once to a temporary file and loads that file in each
// benchmark iteration. MakeModelText builds the text through the Append overloads, and ArrayBytes
// sizes the loaded model to set the memory budget. The text has to be freed before the first load,
// or its bytes would count in the memory figures. The mesh constants both shape the text and check
// that a load was complete.
constexpr int kMeshes = 16;
constexpr int kVerticesPerMesh = 62500;
constexpr int kTrianglesPerMesh = 125000;

std::string MakeModelText() { return LargeTextModel(kMeshes, kVerticesPerMesh, kTrianglesPerMesh); }

template <typename T>
double Bytes(const std::vector<T>& list) {
  return static_cast<double>(list.size() * sizeof(T));
}

double ArrayBytes(const TAll3dsMesh& model) {
  double total = 0;
  for (const T3dsMesh* mesh : model.Meshes)
    total += Bytes(mesh->Vertices) + Bytes(mesh->TexCoords) + Bytes(mesh->VertexBones) + Bytes(mesh->Normals) +
             Bytes(mesh->Indices) + Bytes(mesh->NormalIndices) + Bytes(mesh->Faces) + Bytes(mesh->FaceMaterials);
  return total;
}

void BM_TextModelLoad(benchmark::State& state) {
  std::string text = MakeModelText();
  // A writable array, since mkstemps puts the final name into it; the 4 passed below is the length
  // of ".txt".
  char path[] = "/tmp/ketrel2-bench-XXXXXX.txt";
  int fd = mkstemps(path, 4);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    state.SkipWithError("cannot write the model file");
    if (fd >= 0) close(fd);
    return;
  }
  close(fd);
  double fileBytes = static_cast<double>(text.size());
  // Swapping with an empty string releases the buffer, which clear() need not do.
  std::string().swap(text);

  double peakGrowth = 0;
  double heapPeak = 0;
  double arrays = 0;
  bool peakKnown = true;
  alloc_counter::ReturnFreedMemory();
  for (auto _ : state) {
    state.PauseTiming();
    alloc_counter::TResidentPeak residentPeak;
    alloc_counter::THeapPeak loadHeapPeak;
    state.ResumeTiming();
    {
      TAll3dsMesh model;
      model.LoadFromFile(path);
      state.PauseTiming();
      // The count is tested first, so the last mesh is looked up only when all sixteen are there.
      if (model.NumMeshes != kMeshes || model.Meshes[kMeshes - 1]->NumIndices != 3 * kTrianglesPerMesh)
        state.SkipWithError("model not loaded in full");
      arrays = ArrayBytes(model);
      const long long resident = residentPeak.Bytes();
      peakKnown = peakKnown && resident >= 0;
      peakGrowth = std::max(peakGrowth, static_cast<double>(resident));
      heapPeak = std::max(heapPeak, static_cast<double>(loadHeapPeak.Bytes()));
      // The clock restarts before the scope closes, so destroying the model is timed too.
      state.ResumeTiming();
    }
  }
  unlink(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fileBytes));
  // With 100 MB of arrays and a 150 MB file the budget is 450 MB; only the resident peak is held
  // to it, the heap peak is just reported.
  double budget = 3 * arrays + fileBytes;
  state.counters["file_MB"] = fileBytes / 1e6;
  state.counters["arrays_MB"] = arrays / 1e6;
  state.counters["peak_MB"] = peakGrowth / 1e6;
  state.counters["heap_peak_MB"] = heapPeak / 1e6;
  state.counters["budget_MB"] = budget / 1e6;
  // Tested first, because an unknown peak leaves the growth too low and would pass the budget.
  if (!peakKnown) state.SkipWithError("peak memory cannot be reset on this system");
  else if (peakGrowth > budget) state.SkipWithError("peak memory above three times the arrays plus the file");
}

}  // namespace

BENCHMARK(BM_TextModelLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
