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
#include "ketrel2/model/model.h"

using namespace ketrel2;

namespace {

constexpr int kMeshes = 16;
constexpr int kVerticesPerMesh = 62500;
constexpr int kTrianglesPerMesh = 125000;

void Append(std::string& out, int value) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void Append(std::string& out, float value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  out.append(buffer, result.ptr);
}

std::string MakeModelText() {
  std::string text = "Generated test model\nMeshes: " + std::to_string(kMeshes) + "\n";
  unsigned seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65536.0f;
  };
  for (int m = 0; m < kMeshes; ++m) {
    text += "\"Part" + std::to_string(m) + "\" 0 " + std::to_string(m % 2 ? -1 : 0) + "\n";
    Append(text, kVerticesPerMesh);
    text += '\n';
    for (int j = 0; j < kVerticesPerMesh; ++j) {
      Append(text, j);
      for (int k = 0; k < 5; ++k) {
        text += ' ';
        Append(text, (k < 3 ? 20.0f : 1.0f) * next() - (k < 3 ? 10.0f : 0.0f));
      }
      text += " -1\n";
    }
    Append(text, kVerticesPerMesh);
    text += '\n';
    for (int j = 0; j < kVerticesPerMesh; ++j) {
      for (int k = 0; k < 3; ++k) {
        if (k) text += ' ';
        Append(text, 2.0f * next() - 1.0f);
      }
      text += '\n';
    }
    Append(text, kTrianglesPerMesh);
    text += '\n';
    for (int t = 0; t < kTrianglesPerMesh; ++t) {
      int a = t / 2, b = (a + 1) % kVerticesPerMesh, c = (a + 250) % kVerticesPerMesh;
      int corners[6] = {a, b, c, a, b, c};
      Append(text, t);
      for (int v : corners) {
        text += ' ';
        Append(text, v);
      }
      text += '\n';
    }
  }
  text += "Materials: 1\n\"Stone\"\n0.2 0.2 0.2 1\n0.8 0.8 0.8 1\n0 0 0 1\n-\n-\n0.01\n\"stone.jpg\"\n\"\"\n";
  text += "Bones: 0\nend\n";
  return text;
}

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
  char path[] = "/tmp/ketrel2-bench-XXXXXX.txt";
  int fd = mkstemps(path, 4);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    state.SkipWithError("cannot write the model file");
    if (fd >= 0) close(fd);
    return;
  }
  close(fd);
  double fileBytes = static_cast<double>(text.size());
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
      if (model.NumMeshes != kMeshes || model.Meshes[kMeshes - 1]->NumIndices != 3 * kTrianglesPerMesh)
        state.SkipWithError("model not loaded in full");
      arrays = ArrayBytes(model);
      const long long resident = residentPeak.Bytes();
      peakKnown = peakKnown && resident >= 0;
      peakGrowth = std::max(peakGrowth, static_cast<double>(resident));
      heapPeak = std::max(heapPeak, static_cast<double>(loadHeapPeak.Bytes()));
      state.ResumeTiming();
    }
  }
  unlink(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fileBytes));
  double budget = 3 * arrays + fileBytes;
  state.counters["file_MB"] = fileBytes / 1e6;
  state.counters["arrays_MB"] = arrays / 1e6;
  state.counters["peak_MB"] = peakGrowth / 1e6;
  state.counters["heap_peak_MB"] = heapPeak / 1e6;
  state.counters["budget_MB"] = budget / 1e6;
  if (!peakKnown) state.SkipWithError("peak memory cannot be reset on this system");
  else if (peakGrowth > budget) state.SkipWithError("peak memory above three times the arrays plus the file");
}

}  // namespace

BENCHMARK(BM_TextModelLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
