// Skeleton loads whose cost lies in finding parents: a BVH chain of 40,000
// nested joints and a text skeleton of 40,000 bones (each parent looked up
// by name), and a BVH whose 100,000 joints stand inside 100,000 bare blocks
// (each joint's enclosing bone block found through them). All three grow
// linearly with the file.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ketrel2/model/model.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

// Leaves every block open until all joints are written, so each joint is the child of the one
// before: with 3 bones, Bone2 lies in Bone1, which lies in Bone0, and three braces close them.
std::string BvhChain(int bones) {
  std::string out = "HIERARCHY\nROOT Bone0\n{\nOFFSET 0 1 0\nCHANNELS 3 Zrotation Xrotation Yrotation\n";
  for (int i = 1; i < bones; ++i)
    out += "JOINT Bone" + std::to_string(i) + "\n{\nOFFSET 0 1 0\nCHANNELS 3 Zrotation Xrotation Yrotation\n";
  for (int i = 0; i < bones; ++i) out += "}\n";
  return out + "MOTION\nFrames: 0\nFrame Time: 0.1\n";
}

std::string BvhInsideBareBlocks(int blocks, int joints) {
  std::string out = "HIERARCHY\nROOT Root\n{\nOFFSET 0 0 0\n";
  for (int i = 0; i < blocks; ++i) out += "{\n";
  for (int i = 0; i < joints; ++i) out += "JOINT J" + std::to_string(i) + "\n";
  for (int i = 0; i <= blocks; ++i) out += "}\n";  // a whole hierarchy: every block closed
  return out + "MOTION\nFrames: 0\nFrame Time: 0.1\n";
}

std::string TextChain(int bones) {
  std::string out = "Bones: " + std::to_string(bones) + "\n";
  for (int i = 0; i < bones; ++i) {
    // The parent is written as "bone0" where the bone itself is "Bone0", so the lookup has to
    // match names that differ in case.
    out += "\"Bone" + std::to_string(i) + "\"\n\"" + (i ? "bone" + std::to_string(i - 1) : std::string()) + "\"\n";
    out += "0 0 1 0 0 0 0\n0\n0\n";
  }
  return out + "end\n";
}

// Times building the model and loading from a stream that is rewound each round; freeing the model
// is left out of the time. The last bone must have a parent, and it is looked at only when the
// bone count is right.
template <typename Load>
void Run(benchmark::State& state, const std::string& file, int expectedBones, Load load) {
  TMemoryStream stream(file);
  for (auto _ : state) {
    auto model = std::make_unique<TAll3dsMesh>();
    TSkeleton* skeleton = model->CreateSkeleton();
    stream.SetPosition(0);
    load(*skeleton, stream);
    if (skeleton->NumBones != expectedBones || !skeleton->Bones.back()->Parent)
      state.SkipWithError("skeleton did not load as expected");
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  state.counters["bones"] = expectedBones;
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

void BvhChainOf40000(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the number
  // of iterations; the text is built once.
  static const std::string file = BvhChain(40000);
  Run(state, file, 40000, [](TSkeleton& s, TStream& in) { s.LoadBvhFromStream(in); });
}
BENCHMARK(BvhChainOf40000)->Unit(benchmark::kMillisecond);

void TextSkeletonOf40000(benchmark::State& state) {
  static const std::string file = TextChain(40000);
  Run(state, file, 40000, [](TSkeleton& s, TStream& in) { s.LoadTextFromStream(in); });
}
BENCHMARK(TextSkeletonOf40000)->Unit(benchmark::kMillisecond);

void BvhJointsInside100000BareBlocks(benchmark::State& state) {
  static const std::string file = BvhInsideBareBlocks(100000, 100000);
  // The 100,000 joints and Root.
  Run(state, file, 100001, [](TSkeleton& s, TStream& in) { s.LoadBvhFromStream(in); });
}
BENCHMARK(BvhJointsInside100000BareBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
