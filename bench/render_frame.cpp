// One RenderFrame of the demo's model (data/meshes/test.txt) without a GL
// driver: against a counting stand-in, whose entry points only count (the
// cost of the scene, drawing and volume code alone), and, in builds with the
// tests, against the recording stand-in, which prints every call as text.
// Reports microseconds and GL calls per frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <type_traits>

#include "apps/demo/glapp.h"
#include "ketrel2/model/model.h"
#include "ketrel2/render/gl.h"
#if KETREL_HAVE_RECORDER
#include "tests/support/gl_recorder.h"
#endif

using namespace ketrel2;

namespace {

uint64_t gCalls = 0;
uint32_t gTicks = 0;

template <typename F>
struct TCounting;
template <typename R, typename... A>
struct TCounting<R(APIENTRY*)(A...)> {
  static R APIENTRY Call(A...) {
    ++gCalls;
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

void APIENTRY CountingGetFloatv(GLenum, GLfloat* params) {
  ++gCalls;
  // Matrix reads answer the identity, as the scene's read-back expects.
  for (int i = 0; i < 16; ++i) params[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

TGlFunctions CountingTable() {
  TGlFunctions table;
#define KETREL_COUNTING(ret, name, params, args, fmt) table.name = &TCounting<decltype(table.name)>::Call;
  KETREL_GL_CORE_FUNCTIONS(KETREL_COUNTING)
  KETREL_GL_EXTENSION_FUNCTIONS(KETREL_COUNTING)
#undef KETREL_COUNTING
  table.GetFloatv = &CountingGetFloatv;
  return table;
}

TGluFunctions CountingGluTable() {
  TGluFunctions table;
#define KETREL_COUNTING(ret, name, params, args, fmt) table.name = &TCounting<decltype(table.name)>::Call;
  KETREL_GLU_FUNCTIONS(KETREL_COUNTING)
#undef KETREL_COUNTING
  return table;
}

// Loads the demo's model (its pictures are decoded; the uploads go to the
// stand-in) from the data folder.
void LoadDemoScene() {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(KETREL_DATA_DIR);
  ScenePlatform.TickCount = [] { return gTicks; };
  SetupScene();
  std::filesystem::current_path(previous);
}

void BM_RenderFrameCounting(benchmark::State& state) {
  TGlFunctions savedGl = gl;
  TGluFunctions savedGlu = glu;
  gl = CountingTable();
  glu = CountingGluTable();
  LoadDemoScene();
  uint64_t frames = 0;
  gCalls = 0;
  for (auto _ : state) {
    gTicks += 17;  // the light moves as in the demo
    RenderFrame();
    ++frames;
  }
  state.counters["gl_calls_per_frame"] = static_cast<double>(gCalls) / static_cast<double>(frames);
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  ReleaseScene();
  gl = savedGl;
  glu = savedGlu;
}
BENCHMARK(BM_RenderFrameCounting)->Unit(benchmark::kMicrosecond);

#if KETREL_HAVE_RECORDER
void BM_RenderFrameRecording(benchmark::State& state) {
  TGlRecorder recorder;
  LoadDemoScene();
  uint64_t frames = 0, calls = 0;
  for (auto _ : state) {
    recorder.Clear();
    gTicks += 17;
    RenderFrame();
    calls += recorder.Calls.size();
    ++frames;
  }
  state.counters["gl_calls_per_frame"] = static_cast<double>(calls) / static_cast<double>(frames);
  ReleaseScene();
}
BENCHMARK(BM_RenderFrameRecording)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
