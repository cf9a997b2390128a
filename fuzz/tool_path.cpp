// Fuzz target of the whole path a file takes in the tools: the first byte
// picks the format (text model, 3DS, binary model, BVH skeleton, glTF), the
// rest is the file. What loads is brought to the glTF export's units, then
// written as glTF (the document and the .glb container, in memory) and in
// the binary, text and 3DS formats; its skeleton is sampled at a few times,
// huge and NaN ones among them, and its meshes skinned at those poses; each
// drawn mesh is laid out for arrays, its bump coordinates and bone-bound
// positions updated, searched for a closed surface (the viewer's shadow
// casters); and the viewer's framing and camera run on it. Nothing may
// crash, and the camera's matrices must be finite numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "apps/viewer/camera.h"
#include "apps/viewer/closed_surface.h"
#include "apps/viewer/drawn_positions.h"
#include "apps/viewer/viewer_scene.h"
#include "ketrel2/gltf_reader/gltf_reader.h"
#include "ketrel2/gltf/gltf_writer.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/model/bin_writer.h"
#include "ketrel2/model/model.h"
#include "ketrel2/model/skinned_positions.h"
#include "ketrel2/model/text_writer.h"
#include "ketrel2/model/unit_scale.h"
#include "ketrel2/model/writer_3ds.h"
#include "ketrel2/render/mesh_layout.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

enum TFormat { kText, k3ds, kBin, kBvh, kGltf, kFormats };

bool Load(TFormat format, const std::string& bytes, TAll3dsMesh& model) {
  TMemoryStream stream(bytes);
  try {
    switch (format) {
      case kText: model.LoadTextFromStream(stream); break;
      case k3ds: model.Load3dsFromStream(stream); break;
      case kBin: model.LoadBinFromStream(stream); break;
      case kBvh: {
        TSkeleton* skeleton = model.CreateSkeleton();
        model.Skeletons.push_back(skeleton);
        model.NumSkeletons = 1;
        skeleton->LoadBvhFromStream(stream);
        break;
      }
      default: gltf::LoadGltfFromBytes(model, bytes, ""); break;
    }
  } catch (const TException&) {
    return false;  // the tools stop at a load error
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void Writers(const TAll3dsMesh& model) {
  try {
    gltf::TGltfOptions options;
    options.Name = "fuzz";
    std::vector<std::string> warnings;
    const gltf::TAsset asset = gltf::BuildAsset(model, options, true, &warnings);
    gltf::GlbBytes(asset);
  } catch (const TException&) {
  }
  for (auto* write : {&SaveBinToString, &SaveTextToString, &Save3dsToString}) {
    try {
      std::vector<std::string> warnings;
      write(model, &warnings);
    } catch (const TException&) {
    }
  }
}

void Poses(const TAll3dsMesh& model) {
  if (model.Skeletons.empty() || model.Skeletons[0] == nullptr) return;
  const TPoseSampler sampler(*model.Skeletons[0]);
  const double times[] = {0.0,  static_cast<double>(sampler.FirstFrame()), static_cast<double>(sampler.LastFrame()),
                          2.5,  -1.0, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
  TSkeletonPose pose;
  std::vector<TMeshPositions> positions;
  for (double time : times) {
    sampler.Sample(time, pose);
    SkinnedPositions(model, pose, positions);
  }
}

void Meshes(const TAll3dsMesh& model) {
  const size_t meshes = std::min(model.Meshes.size(), static_cast<size_t>(std::max(model.NumMeshes, 0)));
  std::vector<TVector3> corners, welded;
  const TSkeletonPose rest = model.Skeletons.empty() || model.Skeletons[0] == nullptr
                                 ? TSkeletonPose{}
                                 : RestPose(*model.Skeletons[0]);
  for (size_t m = 0; m < meshes; ++m) {
    const T3dsMesh* mesh = model.Meshes[m];
    if (mesh == nullptr) continue;
    TMeshLayout layout = LayoutMesh(*mesh);
    UpdateBumpCoordinates(layout, TVector3{1, 2, 3});
    TMeshPositions positions;
    SkinnedMeshPositions(model, *mesh, rest, positions);
    UpdateBoneBoundPositions(layout, positions);
    DrawnCorners(*mesh, corners);
    if (const auto surface = FindClosedSurface(corners)) WeldedPositions(*surface, corners, welded);
  }
}

void Camera(TAll3dsMesh& model, bool flatNormals) {
  BringToViewingSize(model, flatNormals);
  const TDrawnBox box = DrawnBox(model);
  if (box.Empty) return;
  TOrbitCamera camera;
  camera.SetBox(box.Min, box.Max);
  camera.Orbit(37, -12);
  camera.Pan(5, 9, 600);
  camera.Zoom(3);
  for (const TMatrix44& m : {camera.ViewMatrix(), camera.ProjectionMatrix(800, 600)})
    for (float e : m)
      if (!std::isfinite(e)) {
        std::fprintf(stderr, "a camera matrix that is not finite for the box (%g %g %g) - (%g %g %g)\n", box.Min.x,
                     box.Min.y, box.Min.z, box.Max.x, box.Max.y, box.Max.z);
        std::abort();
      }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const TFormat format = static_cast<TFormat>(data[0] % kFormats);
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  TAll3dsMesh model;
  if (!Load(format, bytes, model)) return 0;
  ScaleModel(model, format == k3ds ? 10.0 : 1.0);
  Writers(model);
  Poses(model);
  Meshes(model);
  Camera(model, format == k3ds);
  return 0;
}
