// Loads arbitrary bytes as glTF (binary or JSON). The load may fail with
// the library's exception, never otherwise; what it leaves behind, complete
// or not, must hold only indices that drawing and shadow volumes can follow,
// no mesh beyond 65536 vertices and only bones the skeleton has. Relative
// URIs point into a folder that does not exist, so no file is read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ketrel2/gltf_reader/gltf_reader.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckModel(const TAll3dsMesh& model) {
  Require(model.NumSkeletons == static_cast<int32_t>(model.Skeletons.size()));
  const int32_t bones = model.Skeletons.empty() ? 0 : model.Skeletons[0]->NumBones;
  if (!model.Skeletons.empty()) Require(bones == static_cast<int32_t>(model.Skeletons[0]->Bones.size()));
  Require(model.NumMeshes == static_cast<int32_t>(model.Meshes.size()));
  Require(model.DrawOrder.size() == model.Meshes.size());
  for (int32_t k : model.DrawOrder) Require(k >= 0 && k < model.NumMeshes);
  Require(model.NumMaterials == static_cast<int32_t>(model.Materials.size()));
  for (const T3dsMesh* mesh : model.Meshes) {
    size_t vertices = mesh->Vertices.size();
    size_t corners = static_cast<size_t>(mesh->NumIndices);
    Require(mesh->NumIndices >= 0 && mesh->NumIndices % 3 == 0);
    Require(mesh->Indices.size() == corners && mesh->NormalIndices.size() == corners);
    Require(mesh->Faces.size() == corners / 3);
    Require(mesh->TexCoords.size() == vertices && mesh->VertexBones.size() == vertices);
    Require(vertices <= 65536);
    for (int32_t b : mesh->VertexBones) Require(b >= -1 && b < bones);
    for (size_t i = 0; i < corners; ++i) {
      Require(mesh->Indices[i] < vertices);
      Require(mesh->NormalIndices[i] < mesh->Normals.size());
    }
    for (const T3dsFace& face : mesh->Faces) {
      for (int k = 0; k < 3; ++k) {
        Require(face.Vertex[static_cast<size_t>(k)] < vertices);
        Require(face.Normal[static_cast<size_t>(k)] < mesh->Normals.size());
        Require(face.Edges[static_cast<size_t>(k)].V1 < vertices && face.Edges[static_cast<size_t>(k)].V2 < vertices);
        Require(face.Edges[static_cast<size_t>(k)].Counter == 0);
      }
    }
    if (!mesh->FaceMaterials.empty() && mesh->FaceMaterials[0] != kNoMaterial) {
      Require(mesh->FaceMaterials.size() >= corners / 3);
      for (uint16_t m : mesh->FaceMaterials) Require(m == kNoMaterial || m < model.Materials.size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TAll3dsMesh model;
  try {
    gltf::LoadGltfFromBytes(model, std::string_view(reinterpret_cast<const char*>(data), size),
                            "/nonexistent-ketrel2-fuzz/");
  } catch (const TException&) {
  }
  CheckModel(model);
  return 0;
}
