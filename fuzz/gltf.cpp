// Loads arbitrary bytes as glTF (binary or JSON). The load may fail with
// the library's exception, never otherwise; what it leaves behind, complete
// or not, must hold only indices that drawing and shadow volumes can follow,
// no mesh beyond 65536 vertices and only bones the skeleton has. Relative
// URIs point into a folder that does not exist, so no file is read. The same
// bytes are also loaded from a stream read whole and from one read in place
// (as a file is: the binary chunk never held whole); the two must end alike,
// with the same error or the same meshes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/whole_model_check.h"
#include "ketrel2/gltf_reader/gltf_reader.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

// The whole-model checks, and what glTF adds: skeleton counts that match,
// no mesh beyond what 16-bit indices reach, bone indices the skeleton has.
void CheckModel(const TAll3dsMesh& model) {
  Require(model.NumSkeletons == static_cast<int32_t>(model.Skeletons.size()));
  const int32_t bones = model.Skeletons.empty() ? 0 : model.Skeletons[0]->NumBones;
  if (!model.Skeletons.empty()) Require(bones == static_cast<int32_t>(model.Skeletons[0]->Bones.size()));
  RequireWholeModel(model);
  for (const T3dsMesh* mesh : model.Meshes) {
    Require(mesh->Vertices.size() <= 65536);
    for (int32_t b : mesh->VertexBones) Require(b >= -1 && b < bones);
  }
}

// A stream that can only be read in turn: the reader takes it in whole.
class TInTurnStream : public TStream {
 public:
  explicit TInTurnStream(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t Read(void* buffer, size_t count) override { return bytes_.Read(buffer, count); }
  int64_t Position() const override { return bytes_.Position(); }
  void SetPosition(int64_t position) override { bytes_.SetPosition(position); }
  int64_t Size() const override { return bytes_.Size(); }

 private:
  TMemoryStream bytes_;
};

// The error of a load from `stream` (empty: it loaded), the model checked.
std::string LoadStream(TAll3dsMesh& model, TStream& stream) {
  std::string error;
  try {
    gltf::LoadGltfFromStream(model, stream, "/nonexistent-ketrel2-fuzz/model.glb");
  } catch (const TException& e) {
    error = e.what();
  }
  CheckModel(model);
  return error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    TAll3dsMesh model;
    try {
      gltf::LoadGltfFromBytes(model, bytes, "/nonexistent-ketrel2-fuzz/");
    } catch (const TException&) {
    }
    CheckModel(model);
  }
  TAll3dsMesh whole, inPlace;
  TInTurnStream inTurn{std::string(bytes)};
  TMemoryStream atAnyPlace{std::string(bytes)};
  const std::string wholeError = LoadStream(whole, inTurn);
  const std::string inPlaceError = LoadStream(inPlace, atAnyPlace);
  Require(wholeError == inPlaceError);
  if (wholeError.empty()) {
    Require(whole.NumMeshes == inPlace.NumMeshes);
    for (int32_t m = 0; m < whole.NumMeshes; ++m) {
      const T3dsMesh& a = *whole.Meshes[static_cast<size_t>(m)];
      const T3dsMesh& b = *inPlace.Meshes[static_cast<size_t>(m)];
      Require(a.Indices == b.Indices && a.VertexBones == b.VertexBones && a.Vertices.size() == b.Vertices.size());
      Require(a.Vertices.empty() ||
              std::memcmp(a.Vertices.data(), b.Vertices.data(), a.Vertices.size() * sizeof(TVector3)) == 0);
    }
  }
  return 0;
}
