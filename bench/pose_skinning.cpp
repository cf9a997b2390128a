// One animation frame of a typical character: a BVH skeleton of 60 bones
// (root with position and rotation channels, joints with three rotations)
// sampled at a fractional frame, then 100,000 bone-bound vertices placed
// through the sampled matrices. Reported as frames per second on one core,
// with the two halves timed apart as well.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/skeleton/skeleton.h"
#include "ketrel2/model/skinned_positions.h"

using namespace ketrel2;

namespace {

constexpr int kChains = 5;
constexpr int kJointsPerChain = 12;  // minus the last of the last chain: 59 joints and the root
constexpr int kBones = 60;
constexpr int kFrames = 240;
constexpr size_t kVertices = 100000;
constexpr size_t kVerticesPerMesh = 50000;  // vertex indices are 16 bits

std::string MakeBvh() {
  std::string out =
      "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0 35 0\n"
      "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n";
  char line[256];
  int channels = 6;
  int bones = 1;
  for (int c = 0; c < kChains; ++c) {
    int depth = 0;
    for (int j = 0; j < kJointsPerChain && bones < kBones; ++j, ++bones, ++depth) {
      std::snprintf(line, sizeof line, "JOINT Chain%dJoint%d\n{\n\tOFFSET %.6f %.6f 0.5\n", c, j, 1.5 * c - 3.0,
                    -2.25 + 0.1 * j);
      out += line;
      out += "\tCHANNELS 3 Zrotation Xrotation Yrotation\n";
      channels += 3;
    }
    out += "End Site\n{\n\tOFFSET 0 -1 0\n}\n";
    for (int j = 0; j < depth; ++j) out += "}\n";
  }
  out += "}\nMOTION\nFrames: " + std::to_string(kFrames) + "\nFrame Time: 0.033333\n";
  unsigned seed = 7;
  for (int f = 0; f < kFrames; ++f) {
    for (int k = 0; k < channels; ++k) {
      seed = seed * 1664525u + 1013904223u;
      std::snprintf(line, sizeof line, k ? " %.4f" : "%.4f",
                    static_cast<double>(seed >> 8) / (1 << 24) * 360.0 - 180.0);
      out += line;
    }
    out += '\n';
  }
  return out;
}

// A model of two meshes whose vertices are spread over the bones, bound
// and moved into bone space as a text model's are at load.
struct TScene {
  TScene() {
    std::string bvh = MakeBvh();
    TMemoryStream stream(bvh);
    skeleton = model.CreateSkeleton();
    skeleton->LoadBvhFromStream(stream);
    model.Skeletons.push_back(skeleton);
    model.NumSkeletons = 1;
    unsigned seed = 11;
    for (size_t first = 0; first < kVertices; first += kVerticesPerMesh) {
      T3dsMesh* mesh = model.CreateMesh();
      for (size_t j = 0; j < kVerticesPerMesh; ++j) {
        seed = seed * 1664525u + 1013904223u;
        float x = static_cast<float>(seed % 1000) * 0.01f;
        mesh->Vertices.push_back({x, 0.5f * x, 10.0f - x});
        mesh->VertexBones.push_back(static_cast<int32_t>((seed >> 10) % kBones));
      }
      for (uint16_t j = 0; j + 2u < kVerticesPerMesh; j = static_cast<uint16_t>(j + 3)) {
        mesh->Faces.push_back(MakeFace(j, static_cast<uint16_t>(j + 1), static_cast<uint16_t>(j + 2), j,
                                       static_cast<uint16_t>(j + 1), static_cast<uint16_t>(j + 2)));
        mesh->Indices.insert(mesh->Indices.end(), {j, static_cast<uint16_t>(j + 1), static_cast<uint16_t>(j + 2)});
      }
      mesh->NumVertices = static_cast<int32_t>(mesh->Vertices.size());
      mesh->NumIndices = static_cast<int32_t>(mesh->Indices.size());
      model.Meshes.push_back(mesh);
      model.DrawOrder.push_back(model.NumMeshes++);
    }
    model.BindVerticesToBones();
  }
  TAll3dsMesh model;
  TSkeleton* skeleton = nullptr;
};

TScene& Scene() {
  static TScene scene;
  return scene;
}

// The next fractional frame: the keys around it change from one call to
// the next.
double NextFrame(double& frame) {
  frame += 0.37;
  if (frame > kFrames) frame -= kFrames;
  return frame;
}

bool Ready(benchmark::State& state, const TScene& scene) {
  if (scene.skeleton->NumBones == kBones && scene.skeleton->Bones[1]->NumRotateKeys == kFrames) return true;
  state.SkipWithError("skeleton did not load");
  return false;
}

void SampleAndSkin(benchmark::State& state) {
  TScene& scene = Scene();
  if (!Ready(state, scene)) return;
  TPoseSampler sampler(*scene.skeleton);
  TSkeletonPose pose;
  std::vector<TMeshPositions> positions;
  double frame = 1.0;
  for (auto _ : state) {
    sampler.Sample(NextFrame(frame), pose);
    SkinnedPositions(scene.model, pose, positions);
    benchmark::DoNotOptimize(positions[1].back());
  }
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bones"] = kBones;
  state.counters["vertices"] = static_cast<double>(kVertices);
}
BENCHMARK(SampleAndSkin)->Unit(benchmark::kMicrosecond);

void SampleOnly(benchmark::State& state) {
  TScene& scene = Scene();
  if (!Ready(state, scene)) return;
  TPoseSampler sampler(*scene.skeleton);
  TSkeletonPose pose;
  double frame = 1.0;
  for (auto _ : state) {
    sampler.Sample(NextFrame(frame), pose);
    benchmark::DoNotOptimize(pose.Matrices.back());
  }
  state.counters["poses_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SampleOnly)->Unit(benchmark::kMicrosecond);

void SkinOnly(benchmark::State& state) {
  TScene& scene = Scene();
  if (!Ready(state, scene)) return;
  TSkeletonPose pose = TPoseSampler(*scene.skeleton).Sample(17.5);
  std::vector<TMeshPositions> positions;
  for (auto _ : state) {
    SkinnedPositions(scene.model, pose, positions);
    benchmark::DoNotOptimize(positions[1].back());
  }
  state.counters["vertices_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kVertices), benchmark::Counter::kIsRate);
}
BENCHMARK(SkinOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
