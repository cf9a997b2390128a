// What the main loop pays per pass for its messages: the idle check of an
// empty queue with the two timers of the demo (every frame pays it), a
// message posted and taken (every input event), a due timer taken (every
// tick), and the frame-rate caption text (once a second).
#include <benchmark/benchmark.h>

#include "apps/demo/glwin.h"
#include "window/message_queue.h"

using namespace ketrel2;

namespace {

HWND const kWindow = reinterpret_cast<HWND>(std::uintptr_t{0x1000});

void IdlePassWithTwoTimers(benchmark::State& state) {
  TMessageQueue queue;
  queue.SetTimer(kWindow, 1, 1000, 0);
  queue.SetTimer(kWindow, 2, 17, 0);
  MSG message;
  std::uint32_t now = 1;
  for (auto _ : state) {
    bool taken = queue.Take(now, message);  // nothing is due before 17 ms
    benchmark::DoNotOptimize(taken);
    now = (now % 16) + 1;
  }
}
BENCHMARK(IdlePassWithTwoTimers);

void PostAndTake(benchmark::State& state) {
  TMessageQueue queue;
  MSG message;
  for (auto _ : state) {
    queue.Post(MSG{kWindow, WM_KEYDOWN, 65, 1, 0});
    bool taken = queue.Take(0, message);
    benchmark::DoNotOptimize(taken);
  }
}
BENCHMARK(PostAndTake);

void DueTimer(benchmark::State& state) {
  TMessageQueue queue;
  queue.SetTimer(kWindow, 2, 17, 0);
  MSG message;
  std::uint32_t now = 0;
  for (auto _ : state) {
    now += 17;
    bool taken = queue.Take(now, message);
    benchmark::DoNotOptimize(taken);
  }
}
BENCHMARK(DueTimer);

void FrameRateCaptionText(benchmark::State& state) {
  std::int32_t frames = 0;
  for (auto _ : state) {
    std::string caption = FrameRateCaption(frames++ % 5000, 1000);
    benchmark::DoNotOptimize(caption.data());
  }
}
BENCHMARK(FrameRateCaptionText);

}  // namespace

BENCHMARK_MAIN();
