// The inner loop of every text load: a 50 MB text of vertex lines is split
// into lines and fields and its numbers parsed (an integer, five floats, an
// integer per line, as in "0 1.25 -3.5e-2 7 0.25 0.75 -1"). Reports bytes per
// second and the heap allocations of one pass, which must not grow with the
// number of fields.
#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <string>

#include "bench/alloc_counter.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/text.h"

using namespace ketrel2;

namespace {

constexpr size_t kTextBytes = 50u << 20;

// Vertex-like lines with varied numbers: plain decimals, exponents, signs.
const std::string& VertexText() {
  static const std::string text = [] {
    std::string out;
    out.reserve(kTextBytes + 128);
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    char number[32];
    auto put = [&out, &number](auto value, auto... format) {
      auto result = std::to_chars(number, number + sizeof number, value, format...);
      out.append(number, result.ptr);
    };
    for (int line = 0; out.size() < kTextBytes; ++line) {
      put(line % 1000);
      out += ' ';
      for (int k = 0; k < 5; ++k) {
        float value = static_cast<float>(static_cast<int32_t>(next() % 20001) - 10000) / 64.0f;
        if (k == 2) put(value / 1000.0f, std::chars_format::scientific, 2);  // like -3.5e-2
        else put(value);
        out += ' ';
      }
      put(static_cast<int>(next() % 40) - 1);
      out += (line % 2) ? "\r\n" : "\n";
    }
    return out;
  }();
  return text;
}

// Splits and parses every line; returns the number of lines.
int64_t ReadLines(const TTextLines& textLines) {
  TFields fields;
  double sum = 0;
  int64_t bones = 0;
  for (int i = 0; i < textLines.Count(); ++i) {
    fields.Split(textLines.Line(i));
    bones += fields.Int(0);
    for (int k = 1; k <= 5; ++k) sum += fields.Float(k);
    bones += fields.Int(6);
  }
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(bones);
  return textLines.Count();
}

void Report(benchmark::State& state, int64_t lines, int64_t allocationsPerPass) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(VertexText().size()));
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["fields"] = static_cast<double>(lines * 7);
  state.counters["allocations_per_pass"] = static_cast<double>(allocationsPerPass);
  // A pass may allocate the text, the line list and the field list; anything
  // that grows with the lines or fields is a fault of the reading layer.
  if (allocationsPerPass > 64) state.SkipWithError("the reading layer allocates per line or field");
}

// The reading layer alone: the text is handed to the line list as a string
// of its own (the copy is made with the clock stopped).
void BM_ReadVertexLines(benchmark::State& state) {
  int64_t lines = 0;
  int64_t allocationsPerPass = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string text = VertexText();
    state.ResumeTiming();
    const int64_t before = alloc_counter::Allocations.load(std::memory_order_relaxed);
    TTextLines textLines(std::move(text));
    lines = ReadLines(textLines);
    allocationsPerPass = alloc_counter::Allocations.load(std::memory_order_relaxed) - before;
  }
  Report(state, lines, allocationsPerPass);
}
BENCHMARK(BM_ReadVertexLines)->Unit(benchmark::kMillisecond);

// As a loader reads: from a stream over the bytes, which copies them once
// more into the text.
void BM_ReadVertexLinesFromStream(benchmark::State& state) {
  int64_t lines = 0;
  int64_t allocationsPerPass = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TMemoryStream stream(VertexText());
    state.ResumeTiming();
    const int64_t before = alloc_counter::Allocations.load(std::memory_order_relaxed);
    TTextLines textLines = TTextLines::FromStream(stream);
    lines = ReadLines(textLines);
    allocationsPerPass = alloc_counter::Allocations.load(std::memory_order_relaxed) - before;
  }
  Report(state, lines, allocationsPerPass);
}
BENCHMARK(BM_ReadVertexLinesFromStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
