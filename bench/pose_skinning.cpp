// One animation frame of a typical character: a BVH skeleton of 60 bones
// (root with position and rotation channels, joints with three rotations)
// sampled at a fractional frame, then 100,000 bone-bound vertices placed
// through the sampled matrices. Reported as frames per second on one core,
// with the two halves timed apart as well.
//
// The library's sampling and skinning (what the viewer plays) run beside a
// plain single-precision reference written here: per bone a
// float slerp between the two keys' quaternions (converted once, ahead) and
// a float 3x4 matrix product down the parent chain, then p = R p + t per
// vertex. The last line prints the library's time over the reference's
// (goal: at most 1.2).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/math/quaternion.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/skeleton/skeleton.h"
#include "ketrel2/model/skinned_positions.h"

using namespace ketrel2;

namespace {

constexpr int kChains = 5;
// The first four chains give 48 joints. The cap at kBones then stops the fifth after 11, so 1 + 48
// + 11 = 60 bones.
constexpr int kJointsPerChain = 12;  // minus the last of the last chain: 59 joints and the root
constexpr int kBones = 60;
constexpr int kFrames = 240;
constexpr size_t kVertices = 100000;
constexpr size_t kVerticesPerMesh = 50000;  // vertex indices are 16 bits

// Builds the skeleton as BVH text for the library's own loader. The channel tally grows with each
// CHANNELS line written, 6 + 59 x 3 = 183, because each motion row must hold exactly that many
// numbers.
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
    // One brace for each joint of the chain returns to the root's level, so the next chain hangs
    // from the root and not from the last joint.
    for (int j = 0; j < depth; ++j) out += "}\n";
  }
  out += "}\nMOTION\nFrames: " + std::to_string(kFrames) + "\nFrame Time: 0.033333\n";
  unsigned seed = 7;
  for (int f = 0; f < kFrames; ++f) {
    for (int k = 0; k < channels; ++k) {
      // The fixed seed and unsigned wraparound give the same motion on each run, which keeps
      // timings comparable.
      seed = seed * 1664525u + 1013904223u;
      // The top 24 bits of the seed, divided by 2^24, give a fraction from 0 up to but not
      // including 1, which is scaled to -180..180 before rounding to four decimals. The root's
      // positions get the same range as the angles.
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
  // The order matters: the skeleton is loaded and registered with the model first, then the meshes
  // are filled, and binding comes last because it needs both.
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
        // The remainder keeps the index within 0..59, so each vertex names an existing bone.
        // Neighbouring vertices mostly use different bones, so skinning cannot stay on one matrix.
        mesh->VertexBones.push_back(static_cast<int32_t>((seed >> 10) % kBones));
      }
      // Takes vertices in threes without sharing. The last triangle starts at 49995, and the loop
      // ends at 49998, well before a 16-bit index could wrap, leaving the last two vertices out of
      // the faces.
      for (uint16_t j = 0; j + 2u < kVerticesPerMesh; j = static_cast<uint16_t>(j + 3)) {
        mesh->Faces.push_back(MakeFace(j, static_cast<uint16_t>(j + 1), static_cast<uint16_t>(j + 2), j,
                                       static_cast<uint16_t>(j + 1), static_cast<uint16_t>(j + 2)));
        mesh->Indices.insert(mesh->Indices.end(), {j, static_cast<uint16_t>(j + 1), static_cast<uint16_t>(j + 2)});
      }
      // The counts are kept apart from the lists, so they are set only once the lists are full.
      mesh->NumVertices = static_cast<int32_t>(mesh->Vertices.size());
      mesh->NumIndices = static_cast<int32_t>(mesh->Indices.size());
      model.Meshes.push_back(mesh);
      // The post-increment appends this mesh's own index, 0 and then 1, and raises the count in
      // the same step.
      model.DrawOrder.push_back(model.NumMeshes++);
    }
    model.BindVerticesToBones();
  }
  TAll3dsMesh model;
  TSkeleton* skeleton = nullptr;
};

// Built on the first call and then shared by the benchmarks, which each fetch it before their
// timed loop, so loading and binding are not measured.
TScene& Scene() {
  static TScene scene;
  return scene;
}

// The next fractional frame: the keys around it change from one call to
// the next.
double NextFrame(double& frame) {
  frame += 0.37;
  // Subtracting, rather than resetting to zero, keeps the fraction: 240.2 becomes 0.2. The result
  // stays above 0 and at most 240.
  if (frame > kFrames) frame -= kFrames;
  return frame;
}

bool Ready(benchmark::State& state, const TScene& scene) {
  // The bone count is tested first, so Bones[1] is read only when the skeleton has its 60 bones.
  // On false the run is already marked as failed, and the caller must return without entering its
  // loop.
  if (scene.skeleton->NumBones == kBones && scene.skeleton->Bones[1]->NumRotateKeys == kFrames) return true;
  state.SkipWithError("skeleton did not load");
  return false;
}

void SampleAndSkin(benchmark::State& state) {
  TScene& scene = Scene();
  if (!Ready(state, scene)) return;
  // The sampler, pose and positions live outside the loop, so their construction is not timed and
  // each frame hands the same objects back to the library.
  TPoseSampler sampler(*scene.skeleton);
  TSkeletonPose pose;
  std::vector<TMeshPositions> positions;
  double frame = 1.0;
  for (auto _ : state) {
    sampler.Sample(NextFrame(frame), pose);
    SkinnedPositions(scene.model, pose, positions);
    // Reading the last vertex of the second mesh keeps the compiler from dropping the work. It
    // relies on the scene having two meshes that are not empty.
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
  // One pose, sampled before the loop, serves all iterations, so only the vertex work is timed.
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

// The plain reference: what a small engine of its own would do per frame.
class TPlainReference {
 public:
  using TRow3x4 = std::array<float, 12>;  // row-major 3x4: rotation and translation

  // Does the costly conversions once, so that Sample works on floats alone but for the frame
  // arithmetic. The scene must outlive this object, since the meshes are kept as pointers and not
  // copied.
  explicit TPlainReference(const TScene& scene) {
    const TSkeleton& skeleton = *scene.skeleton;
    TPoseSampler sampler(skeleton);
    bones_.resize(skeleton.Bones.size());
    for (size_t i = 0; i < bones_.size(); ++i) {
      const T3dsBone& bone = *skeleton.Bones[i];
      TBone& out = bones_[i];
      out.Parent = static_cast<int>(sampler.ParentIndex(i));
      // A null result means the channel layout gives no order of its own, and kAnglesOrder is used
      // instead.
      const TAxisOrder* order = ChannelAxisOrder(bone.ChannelLayout);
      for (int32_t k = 0; k < bone.NumRotateKeys; ++k) {
        TQuaternion q = AnglesRotation(bone.RotateKeys[static_cast<size_t>(k)].Value, order ? *order : kAnglesOrder);
        out.Rotations.push_back({static_cast<float>(q.W), static_cast<float>(q.X), static_cast<float>(q.Y),
                                 static_cast<float>(q.Z)});
      }
      // When the keys hold no data the list stays empty, and Sample takes that as the sign to use
      // the fixed offset.
      if (KeysHoldData(bone.TranslateKeys, bone.NumTranslateKeys))
        for (int32_t k = 0; k < bone.NumTranslateKeys; ++k) out.Translations.push_back(bone.TranslateKeys[static_cast<size_t>(k)].Value);
      out.Offset = bone.Translation;
      out.FirstFrame = bone.NumRotateKeys > 0 ? bone.RotateKeys[0].Frame : 0;
    }
    for (const T3dsMesh* mesh : scene.model.Meshes) meshes_.push_back(mesh);
    matrices_.resize(bones_.size());
  }

  // Fills matrices_ for Skin, which must run after it. A bone's parent has to come earlier in the
  // list, because the product below reads the parent's matrix for this same frame.
  void Sample(double frame) {
    for (size_t i = 0; i < bones_.size(); ++i) {
      const TBone& bone = bones_[i];
      const double at = frame - bone.FirstFrame;
      const size_t last = bone.Rotations.empty() ? 0 : bone.Rotations.size() - 1;
      // Tests the sign before the cast, since converting a negative double to size_t is undefined.
      // With 240 keys, 17.25 gives k = 17, next = 18 and u = 0.25, while 239.6 gives k = next =
      // 239 and u = 0, holding the last key.
      const size_t k = at <= 0 ? 0 : std::min(static_cast<size_t>(at), last);
      const size_t next = std::min(k + 1, last);
      const float u = at <= 0 || k == last ? 0.0f : static_cast<float>(at - static_cast<double>(k));
      std::array<float, 4> q = bone.Rotations.empty() ? std::array<float, 4>{1, 0, 0, 0}
                                                      : Slerp(bone.Rotations[k], bone.Rotations[next], u);
      TVector3 t = bone.Offset;
      if (!bone.Translations.empty()) {
        // Both indices were limited by the number of rotation keys, so they are limited again here
        // in case there are fewer translations. The interpolated value replaces the offset and is
        // not added to it.
        const TVector3& a = bone.Translations[std::min(k, bone.Translations.size() - 1)];
        const TVector3& b = bone.Translations[std::min(next, bone.Translations.size() - 1)];
        t = TVector3{a.x + u * (b.x - a.x), a.y + u * (b.y - a.y), a.z + u * (b.z - a.z)};
      }
      const TRow3x4 local = FromQuaternion(q, t);
      matrices_[i] = bone.Parent >= 0 ? Multiply(matrices_[static_cast<size_t>(bone.Parent)], local) : local;
    }
  }

  void Skin(std::vector<TMeshPositions>& positions) const {
    positions.resize(meshes_.size());
    for (size_t m = 0; m < meshes_.size(); ++m) {
      const T3dsMesh& mesh = *meshes_[m];
      positions[m].resize(mesh.Vertices.size());
      TVector3* out = positions[m].data();
      for (size_t j = 0; j < mesh.Vertices.size(); ++j) {
        const TVector3 v = mesh.Vertices[j];
        // The unsigned cast turns -1 into 4294967295, so the single comparison below catches
        // negative and too large indices alike. Such vertices are copied unchanged.
        const uint32_t b = static_cast<uint32_t>(mesh.VertexBones[j]);
        if (b >= matrices_.size()) {
          out[j] = v;
          continue;
        }
        const TRow3x4& r = matrices_[b];
        out[j] = TVector3{r[0] * v.x + r[1] * v.y + r[2] * v.z + r[3], r[4] * v.x + r[5] * v.y + r[6] * v.z + r[7],
                          r[8] * v.x + r[9] * v.y + r[10] * v.z + r[11]};
      }
    }
  }

 private:
  struct TBone {
    int Parent = -1;
    int32_t FirstFrame = 0;
    std::vector<std::array<float, 4>> Rotations;  // w, x, y, z per key frame
    std::vector<TVector3> Translations;
    TVector3 Offset{};
  };

  // Takes b by value because it may be negated. Both inputs are expected to be unit quaternions.
  static std::array<float, 4> Slerp(const std::array<float, 4>& a, std::array<float, 4> b, float u) {
    float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same rotation, so flipping b when the dot product is negative makes the
    // blend take the shorter arc.
    if (dot < 0) {
      dot = -dot;
      for (float& c : b) c = -c;
    }
    float wa = 1 - u, wb = u;
    // Close to parallel, the sine nears zero and rounding can push the dot above 1, where acos
    // gives NaN, so the linear weights stay. Otherwise, a dot of 0.5 is an angle of 60 degrees,
    // and u = 0.5 gives both weights sin 30 / sin 60, about 0.577.
    if (dot < 0.9995f) {
      const float angle = std::acos(dot), sine = std::sin(angle);
      wa = std::sin((1 - u) * angle) / sine;
      wb = std::sin(u * angle) / sine;
    }
    std::array<float, 4> q{wa * a[0] + wb * b[0], wa * a[1] + wb * b[1], wa * a[2] + wb * b[2], wa * a[3] + wb * b[3]};
    // The linear weights give a result slightly shorter than 1, and FromQuaternion is a pure
    // rotation only for unit length.
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& c : q) c /= length;
    return q;
  }

  static TRow3x4 FromQuaternion(const std::array<float, 4>& q, const TVector3& t) {
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    return {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),     t.x,
            2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),     t.y,
            2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y), t.z};
  }

  // Treats both as 4x4 matrices with an implied last row of 0 0 0 1, so b is applied first and
  // then a.
  static TRow3x4 Multiply(const TRow3x4& a, const TRow3x4& b) {
    TRow3x4 r{};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 4; ++col)
        r[4 * row + col] = a[4 * row] * b[col] + a[4 * row + 1] * b[4 + col] + a[4 * row + 2] * b[8 + col];
      // Column 3 so far holds only b's translation turned by a. The implied 1 in b's last row adds
      // a's own translation.
      r[4 * row + 3] += a[4 * row + 3];
    }
    return r;
  }

  std::vector<TBone> bones_;
  std::vector<const T3dsMesh*> meshes_;
  std::vector<TRow3x4> matrices_;
};

// The largest distance between the viewer's positions and the reference's
// at one frame, against the model's extent: the reference must compute the
// same motion for the comparison to mean anything.
double Disagreement(const std::vector<TMeshPositions>& a, const std::vector<TMeshPositions>& b) {
  // Starting the extent at 1 avoids a division by zero. The worst difference is taken per axis:
  // 0.05 in a model reaching 200 gives 0.00025. b must have at least the meshes and vertices of a.
  double worst = 0, extent = 1;
  for (size_t m = 0; m < a.size(); ++m)
    for (size_t j = 0; j < a[m].size(); ++j) {
      const TVector3 p = a[m][j], q = b[m][j];
      worst = std::max({worst, std::fabs(double{p.x} - q.x), std::fabs(double{p.y} - q.y), std::fabs(double{p.z} - q.z)});
      extent = std::max({extent, std::fabs(double{p.x}), std::fabs(double{p.y}), std::fabs(double{p.z})});
    }
  return worst / extent;
}

void PlainReference(benchmark::State& state) {
  TScene& scene = Scene();
  if (!Ready(state, scene)) return;
  TPlainReference reference(scene);
  std::vector<TMeshPositions> positions;
  double frame = 1.0;
  for (auto _ : state) {
    reference.Sample(NextFrame(frame));
    reference.Skin(positions);
    benchmark::DoNotOptimize(positions[1].back());
  }
  // The check runs after the timed loop, so it does not count in the measured time.
  reference.Sample(17.25);
  reference.Skin(positions);
  const double off = Disagreement(SkinnedPositions(scene.model, TPoseSampler(*scene.skeleton).Sample(17.25)), positions);
  state.counters["off_exact"] = off;
  // A run marked as failed here is left out by TRatioReporter, so no ratio is printed against a
  // reference that moves differently.
  if (off > 1e-3) state.SkipWithError("the reference does not compute the same motion");
}
BENCHMARK(PlainReference)->Unit(benchmark::kMicrosecond);

// Prints the benchmarks as usual, then SampleAndSkin's time over the
// reference's.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  TRatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    // Times are kept by benchmark name, and a later run of the same name replaces the earlier one.
    // They are in each benchmark's own unit, microseconds for both that Finalize compares.
    for (const Run& run : runs)
      if (!run.error_occurred) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Either entry can be absent, through a name filter or a failed run, and then the ratio line
    // is left out.
    auto viewer = times_.find("SampleAndSkin"), reference = times_.find("PlainReference");
    if (viewer != times_.end() && reference != times_.end())
      std::printf("sample and skin %.1f us, plain reference %.1f us: %.2f times the reference (goal at most 1.2)\n",
                  viewer->second, reference->second, viewer->second / reference->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // Another output format (json, csv for tools/bench-compare.sh) gets the
  // library's own reporter, without the ratio line.
  bool console = true;
  // Has to come before Initialize, which removes the flags it recognises from argv.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--benchmark_format=", 0) == 0 && arg != "--benchmark_format=console") console = false;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  if (console) benchmark::RunSpecifiedBenchmarks(&reporter);
  else benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

