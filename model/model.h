// The in-memory model: TAll3dsMesh owns its meshes (T3dsMesh), materials
// (T3dsMaterial) and skeletons (TSkeleton); the records T3dsFace, T3dsEdge
// and TTexCoord. The model's finishing services (bounds, draw order, scale,
// pivots, look-ups, flat normals) live in model.cpp and normals.cpp, one
// loader per file beside them. The members marked "rendering library" are
// defined there (the material's texture and GL state in render/material.cpp,
// drawing in render/mesh_draw.cpp, shadow volumes in
// render/shadow_volume.cpp); a program that links only the model library
// never calls them.
//
// Ownership: the model destroys what it created, the most recently created
// first; the lists (Meshes, Materials, Skeletons) hold plain references.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ketrel2/math/glmath.h"
#include "ketrel2/skeleton/owned_object.h"
#include "ketrel2/model/texture_builder.h"
#include "ketrel2/io/load_budget.h"

namespace ketrel2 {

class TAll3dsMesh;
class TSkeleton;
class TStream;

// Material index meaning "this triangle has no material".
constexpr uint16_t kNoMaterial = 0xFFFF;

struct TTexCoord {
  float U = 0.0f;
  float V = 0.0f;
  bool operator==(const TTexCoord&) const = default;
};

struct T3dsEdge {
  uint16_t V1 = 0;
  uint16_t V2 = 0;
  int32_t Counter = 0;  // scratch of the shadow-volume code; 0 between calls
};

struct T3dsFace {
  std::array<uint16_t, 3> Vertex{};
  std::array<uint16_t, 3> Normal{};
  std::array<T3dsEdge, 3> Edges{};  // (a, b), (b, c), (c, a)
};

// Fills a face from its corners: Vertex, Normal and the three edges with
// their counters at 0. Inline: the binary loaders build millions of them.
inline T3dsFace MakeFace(uint16_t a, uint16_t b, uint16_t c, uint16_t na, uint16_t nb, uint16_t nc) {
  T3dsFace face;
  face.Vertex = {a, b, c};
  face.Normal = {na, nb, nc};
  face.Edges[0] = {a, b, 0};
  face.Edges[1] = {b, c, 0};
  face.Edges[2] = {c, a, 0};
  return face;
}

// Colours are stored blue, green, red: element 0 is blue, element 2 red.
using TColourBGR = std::array<float, 3>;

class T3dsMaterial : public TOwnedObject {
 public:
  explicit T3dsMaterial(TAll3dsMesh* owner);
  // Frees the texture through its handle (the texture name with it).
  ~T3dsMaterial() override;
  T3dsMaterial(const T3dsMaterial&) = delete;
  T3dsMaterial& operator=(const T3dsMaterial&) = delete;

  TAll3dsMesh* Owner;
  TColourBGR Ambient{};
  std::string BumpMapName;
  float BumpStrength = 0.0f;
  TColourBGR Diffuse{};
  std::string TextureName;
  bool HasBumpMap = false;
  bool HasOpacityMap = false;
  bool HasTexture = false;
  bool HasAmbient = false;
  bool HasDiffuse = false;
  bool HasSpecular = false;
  std::string Name;
  std::string OpacityMapName;
  TColourBGR Specular{};
  uint32_t TextureId = 0;
  // What the texture builder made (null when nothing was built); owns the
  // texture that TextureId names.
  std::unique_ptr<TTextureHandle> Texture;
  // The colour texture's picture when the model file holds it (glTF), else
  // null: TextureName then names a file.
  std::shared_ptr<const TEmbeddedPicture> TexturePicture;
  float Alpha = 1.0f;
  bool TwoSided = false;
  // Maps the file names that drawing does not use (a 3DS material's
  // specular, shininess, reflection, self-illumination or second texture
  // map), kept so that a writer can carry them or say that it cannot.
  struct TOtherMap {
    std::string Kind;  // "specular map", "shininess map", ...
    std::string FileName;
  };
  std::vector<TOtherMap> OtherMaps;
};

class T3dsMesh : public TOwnedObject {
 public:
  explicit T3dsMesh(TAll3dsMesh* owner) : Owner(owner) {}

  // The box of the vertices that the triangles use (only when NumIndices > 0).
  void CalcBounds();
  // Flat normals for this mesh alone, as the model's CalcNormals makes them
  // for every mesh.
  void CalcNormals();
  // The model's ApplyPivots and ApplyScale for this mesh alone.
  void ApplyPivot();
  void ApplyScale(float scale);

  TAll3dsMesh* Owner;
  std::vector<int32_t> VertexBones;
  std::vector<T3dsFace> Faces;
  std::vector<uint16_t> Indices;
  std::vector<TTexCoord> TexCoords;
  std::vector<uint16_t> FaceMaterials;
  std::vector<std::string> GroupMaterialNames;
  TVector3 BoundsMax{};
  TVector3 BoundsMin{};
  std::string Name;
  std::vector<uint16_t> NormalIndices;
  int32_t NumIndices = 0;
  int32_t NumVertices = 0;
  TVector3 Pivot{};
  std::vector<TVector3> Vertices;
  std::vector<TVector3> Normals;
};

// Rendering library: L + 1.2 (X - L), a point pushed away from the light.
TVector3 ExtrudeFromLight(const TVector3& light, const TVector3& point);

// The light position in the model's own coordinates: written by the scene
// every frame, read by mesh drawing for the bump offsets.
extern TVector3 SceneLightPosition;

class TAll3dsMesh {
 public:
  TAll3dsMesh() = default;
  ~TAll3dsMesh();
  TAll3dsMesh(const TAll3dsMesh&) = delete;
  TAll3dsMesh& operator=(const TAll3dsMesh&) = delete;

  int32_t ActiveSkeleton = 0;
  bool HasBones = false;
  float Scale = 0.0f;
  std::vector<T3dsMaterial*> Materials;
  TVector3 BoundsMax{};
  std::vector<T3dsMesh*> Meshes;
  TVector3 BoundsMin{};
  std::string FileName;
  int32_t NumMaterials = 0;
  int32_t NumMeshes = 0;
  int32_t NumSkeletons = 0;
  std::vector<int32_t> DrawOrder;
  std::vector<TSkeleton*> Skeletons;
  std::string TexturePath;

  // Builds the materials' textures when the loaders ask for them (not
  // owned; it must outlive the loads). Null by default: the loaders then
  // build nothing, so a model loads without any graphics context. The scene
  // installs the rendering library's builder before it loads.
  TTextureBuilder* TextureBuilder = nullptr;

  // The threads a load may use for the work it does mesh by mesh once the
  // file is read (pivots, scale, normals, boxes): 0 lets the load choose
  // from the machine and the model's size, 1 keeps every step on the calling
  // thread. The model comes out the same bit for bit either way.
  int32_t LoadThreads = 0;

  // The heap each load of this model (and of its skeletons) may take, per
  // byte read and in all (io/load_budget.h); a load that would need
  // more ends with an error. Textures are not counted.
  TMemoryLimit MemoryLimit;

  // What the last load noticed that did not stop it (a 3DS file cut short
  // after the model's data, say), one sentence each; emptied when a load
  // starts. Programs show them as warnings.
  std::vector<std::string> Warnings;

  // New objects owned by this model (not yet placed in any list).
  T3dsMesh* CreateMesh();
  T3dsMaterial* CreateMaterial();
  TSkeleton* CreateSkeleton();

  void LoadFromFile(const std::string& fileName);
  void Load3dsFromFile(const std::string& fileName);
  void Load3dsFromStream(TStream& stream);
  void LoadTextFromFile(const std::string& fileName);
  void LoadTextFromStream(TStream& stream);
  void LoadBinFromFile(const std::string& fileName);
  void LoadBinFromStream(TStream& stream);

  T3dsMesh* GetMesh(int32_t index) const { return Meshes[static_cast<size_t>(index)]; }
  T3dsMaterial* GetMaterial(int32_t index) const { return Materials[static_cast<size_t>(index)]; }
  int32_t FindMaterial(const std::string& name) const;
  // Each mesh's box (T3dsMesh::CalcBounds), then the model's from them.
  void CalcBounds();
  // The model's box from the boxes its meshes hold already (a loader that
  // made them as it filled each mesh): the second half of CalcBounds.
  void CalcBoundsFromMeshBoxes();
  void SortDrawOrder();
  void ApplyScale();
  void ApplyPivots();
  // ApplyPivots, ApplyScale, CalcNormals and CalcBounds with the result of
  // running them in that order, each mesh's share of all four done at once
  // on one of up to `threads` threads (at most 1: the four in turn on the
  // calling thread). `first`, when given, is run on each of the meshes the
  // passes walk before anything else touches it (a loader's own step). The
  // meshes must be distinct objects.
  void PlaceAndShadeMeshes(int32_t threads, void (*first)(T3dsMesh&) = nullptr);

  // The texture builder on materials 0 to NumMaterials - 1, in order; does
  // nothing without a builder.
  void LoadTextures();

  // Flat normals for files that carry none (normals.cpp).
  void CalcNormals();

  // skeleton/skinning.cpp: moves bone-bound vertices into their bones' space.
  void BindVerticesToBones();

 private:
  std::vector<std::unique_ptr<TOwnedObject>> owned_;  // in order of creation
};

}  // namespace ketrel2
