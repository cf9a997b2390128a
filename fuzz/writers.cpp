// Fuzz target of the text model and 3DS writers: whatever model a loader
// gives (the first byte picks the 3DS, text or binary loader, the rest is
// the file), its text file and its 3DS file load again without an error into
// a consistent model, and the reloaded text model, written and read once
// more, is the same model, bit for bit but for bone-bound vertices (and the
// boxes they span), which a model-space position cannot always hit exactly
// and which must then come back within the rounding of their bone's
// transform.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/model/model.h"
#include "ketrel2/model/text_loader.h"
#include "ketrel2/model/text_writer.h"
#include "ketrel2/model/writer_3ds.h"
#include "ketrel2/skeleton/skeleton.h"
#include "tests/support/model_compare.h"
#include "tests/support/model_consistency.h"

using namespace ketrel2;

namespace {

[[noreturn]] void Fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

void CheckConsistent(const char* what, const TAll3dsMesh& model) {
  const std::string problem = ModelConsistencyProblem(model);
  if (!problem.empty()) Fault(what, problem);
}

// Bone-bound vertices of two loads of one text model lie within the float
// rounding of their bones' transforms of each other.
void CheckBoundVertices(const TAll3dsMesh& a, const TAll3dsMesh& b) {
  if (a.Skeletons.empty() || a.Meshes.size() != b.Meshes.size()) return;
  const TSkeleton& skeleton = *a.Skeletons[0];
  for (size_t i = 0; i < a.Meshes.size(); ++i) {
    const T3dsMesh& m = *a.Meshes[i];
    const T3dsMesh& n = *b.Meshes[i];
    for (size_t j = 0; j < m.Vertices.size() && j < n.Vertices.size() && j < m.VertexBones.size(); ++j) {
      const int32_t bone = m.VertexBones[j];
      if (bone < 0 || bone >= skeleton.NumBones || static_cast<size_t>(bone) >= skeleton.Bones.size()) continue;
      const float* e = skeleton.Bones[static_cast<size_t>(bone)]->Matrix->Elements.data();
      const double reach = 1.0 + std::fabs(e[12]) + std::fabs(e[13]) + std::fabs(e[14]) + std::fabs(m.Vertices[j].x) +
                           std::fabs(m.Vertices[j].y) + std::fabs(m.Vertices[j].z);
      const double apart = std::fabs(double{m.Vertices[j].x} - n.Vertices[j].x) +
                           std::fabs(double{m.Vertices[j].y} - n.Vertices[j].y) +
                           std::fabs(double{m.Vertices[j].z} - n.Vertices[j].z);
      if (!(apart <= 1e-5 * reach) && std::isfinite(reach))
        Fault("a bone-bound vertex moved beyond rounding", "mesh " + std::to_string(i) + " vertex " + std::to_string(j));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  TAll3dsMesh model;
  try {
    switch (data[0] % 3) {
      case 0: model.Load3dsFromStream(stream); break;
      case 1: LoadTextModelWithSkeleton(model, stream, "fuzz.txt"); break;
      default: model.LoadBinFromStream(stream); break;
    }
  } catch (const TException&) {
    return 0;  // only models that load are written
  }

  const std::string text = SaveTextToString(model);
  TAll3dsMesh fromText;
  try {
    TMemoryStream textStream(text);
    LoadTextModelWithSkeleton(fromText, textStream, "fuzz.txt");
  } catch (const TException& error) {
    Fault("the written text model does not load", error.what());
  }
  CheckConsistent("the written text model", fromText);
  TAll3dsMesh again;
  try {
    TMemoryStream textStream(SaveTextToString(fromText));
    LoadTextModelWithSkeleton(again, textStream, "fuzz.txt");
  } catch (const TException& error) {
    Fault("the text model written again does not load", error.what());
  }
  const std::string differences =
      ModelDifferences(fromText, again, {.BoundPositions = false, .Bounds = false});
  if (!differences.empty()) Fault("a text model written and read again differs", differences + text.substr(0, 2000));
  CheckBoundVertices(fromText, again);

  TAll3dsMesh from3ds;
  try {
    TMemoryStream chunks(Save3dsToString(model));
    from3ds.Load3dsFromStream(chunks);
  } catch (const TException& error) {
    Fault("the written 3DS file does not load", error.what());
  }
  CheckConsistent("the written 3DS file", from3ds);
  return 0;
}
