// Arbitrary bytes as a text model, loaded with its skeleton steps but without
// textures. A load either ends with the system's own error or gives a model
// whose every index that drawing, skinning and shadow volumes follow lies
// inside its list, and whose skeleton samples and skins at any frame;
// anything else aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/model/text_loader.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/skeleton/skeleton.h"
#include "ketrel2/model/skinned_positions.h"

using namespace ketrel2;

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "loaded model is unsafe to draw: %s\n", what);
  std::abort();
}

// Walks what DrawModel, DrawMesh, DrawShadowVolume and CalcBounds read.
void CheckDrawable(const TAll3dsMesh& model) {
  Require(model.NumMeshes >= 0 && static_cast<size_t>(model.NumMeshes) <= model.Meshes.size(), "NumMeshes");
  Require(static_cast<size_t>(model.NumMeshes) <= model.DrawOrder.size(), "DrawOrder length");
  Require(model.NumMaterials >= 0 && static_cast<size_t>(model.NumMaterials) <= model.Materials.size(),
          "NumMaterials");
  for (int32_t i = 0; i < model.NumMaterials; ++i) Require(model.Materials[static_cast<size_t>(i)], "material");

  const TSkeleton* skeleton = nullptr;
  if (!model.Skeletons.empty()) {
    Require(model.ActiveSkeleton >= 0 && static_cast<size_t>(model.ActiveSkeleton) < model.Skeletons.size(),
            "ActiveSkeleton");
    skeleton = model.Skeletons[static_cast<size_t>(model.ActiveSkeleton)];
    Require(skeleton, "skeleton");
    if (skeleton->NumBones <= 0) skeleton = nullptr;
  }
  if (skeleton) {
    Require(static_cast<size_t>(skeleton->NumBones) <= skeleton->Bones.size(), "NumBones");
    for (int32_t b = 0; b < skeleton->NumBones; ++b) Require(skeleton->Bones[static_cast<size_t>(b)], "bone");
  }

  for (int32_t k = 0; k < model.NumMeshes; ++k) {
    int32_t index = model.DrawOrder[static_cast<size_t>(k)];
    Require(index >= 0 && index < model.NumMeshes, "DrawOrder entry");
    const T3dsMesh* mesh = model.Meshes[static_cast<size_t>(index)];
    Require(mesh, "mesh");
    if (mesh->NumIndices <= 0) continue;
    size_t numIndices = static_cast<size_t>(mesh->NumIndices);
    Require(numIndices % 3 == 0, "NumIndices");
    Require(mesh->Indices.size() >= numIndices && mesh->NormalIndices.size() >= numIndices, "index lists");
    Require(mesh->Faces.size() >= numIndices / 3, "Faces");
    bool materials = !mesh->FaceMaterials.empty() && mesh->FaceMaterials[0] != kNoMaterial;
    bool skinned = skeleton && !mesh->VertexBones.empty();
    for (size_t f = 0; f < numIndices / 3; ++f) {
      const T3dsFace& face = mesh->Faces[f];
      if (materials) {
        Require(f < mesh->FaceMaterials.size(), "FaceMaterials length");
        Require(mesh->FaceMaterials[f] < model.NumMaterials, "material index");
      }
      for (size_t c = 0; c < 3; ++c) {
        uint16_t vertex = mesh->Indices[3 * f + c];
        Require(face.Vertex[c] < mesh->Vertices.size(), "face vertex");
        Require(face.Edges[c].V1 < mesh->Vertices.size() && face.Edges[c].V2 < mesh->Vertices.size(), "edge");
        Require(vertex < mesh->Vertices.size() && vertex < mesh->TexCoords.size(), "vertex index");
        Require(mesh->NormalIndices[3 * f + c] < mesh->Normals.size(), "normal index");
        if (skinned) {
          Require(vertex < mesh->VertexBones.size(), "VertexBones length");
          int32_t bone = mesh->VertexBones[vertex];
          Require(bone == -1 || (bone >= 0 && bone < skeleton->NumBones), "bone index");
        }
      }
    }
  }
}

// Samples the skeleton before, between and after its keys and places the
// vertices there: one matrix per bone, one position per vertex.
void CheckPoses(const TAll3dsMesh& model) {
  if (model.Skeletons.empty()) return;
  const TSkeleton& skeleton = *model.Skeletons[static_cast<size_t>(model.ActiveSkeleton)];
  TPoseSampler sampler(skeleton);
  TSkeletonPose pose;
  std::vector<TMeshPositions> positions;
  for (double frame : {sampler.FirstFrame() - 1.0, sampler.FirstFrame() + 0.5,
                       0.5 * (sampler.FirstFrame() + sampler.LastFrame()), sampler.LastFrame() + 1.0}) {
    sampler.Sample(frame, pose);
    Require(pose.Matrices.size() == skeleton.Bones.size(), "pose size");
    SkinnedPositions(model, pose, positions);
    Require(positions.size() == model.Meshes.size(), "positions per mesh");
    for (size_t i = 0; i < positions.size(); ++i)
      Require(positions[i].size() == model.Meshes[i]->Vertices.size(), "positions per vertex");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TAll3dsMesh model;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  try {
    LoadTextModelWithSkeleton(model, stream, "fuzz.txt");
  } catch (const TException&) {
    return 0;  // a malformed file ends its load with a message
  }
  CheckDrawable(model);
  CheckPoses(model);
  return 0;
}
