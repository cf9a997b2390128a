// The binary model writer: the record layout that LoadBinFromStream reads,
// field by field, little-endian, without gaps.
#include "ketrel2/model/bin_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "ketrel2/model/conversion_notes.h"
#include "ketrel2/model/bone_placement.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace {

class TBinOut {
 public:
  void Int(int32_t value) { Raw(static_cast<uint32_t>(value)); }
  void Float(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Raw(bits);
  }
  // Length, then the bytes. Lengths 0 and 1 are read as "no name", so the
  // caller passes only names that can be stored.
  void Name(const std::string& name) {
    Int(static_cast<int32_t>(name.size()));
    if (name.size() > 1) bytes_ += name;
  }
  void Bytes(const char* text) { bytes_ += text; }
  std::string& Result() { return bytes_; }

 private:
  void Raw(uint32_t bits) {
    for (int shift = 0; shift < 32; shift += 8) bytes_ += static_cast<char>((bits >> shift) & 0xFF);
  }
  std::string bytes_;
};

// A count field: the in-memory count, never negative.
size_t Count(int32_t value) { return value > 0 ? static_cast<size_t>(value) : 0; }

std::string ShortestText(float value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

int32_t MaterialIndexField(uint16_t index) { return index == kNoMaterial ? -1 : index; }

bool IsZero(const TVector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The name as stored: a name of one character cannot be, and is written as
// an empty one.
std::string StorableName(const std::string& name, const std::string& item, const char* kind, TConversionNotes& losses) {
  if (name.size() != 1) return name;
  losses.Add(std::string(kind) + " of one character cannot be stored and read back empty", item);
  return {};
}

// One normal per vertex, as the reader reads it, and the normal indices that
// go with them.
void NormalsForFormat(const T3dsMesh& mesh, size_t vertexCount, size_t cornerCount, const std::string& item,
                      TConversionNotes& losses, std::vector<TVector3>& normals, std::vector<uint16_t>& normalIndices) {
  normals.assign(vertexCount, TVector3{});
  normalIndices.assign(cornerCount, 0);
  for (size_t k = 0; k < cornerCount && k < mesh.NormalIndices.size(); ++k) normalIndices[k] = mesh.NormalIndices[k];
  if (mesh.Normals.size() == vertexCount) {
    normals = mesh.Normals;
    return;
  }
  bool fits = std::all_of(normalIndices.begin(), normalIndices.end(),
                          [&](uint16_t n) { return n < vertexCount; });
  if (fits) {
    // Every corner names a normal below the vertex count: those are kept,
    // the rest is not used by any corner.
    for (size_t i = 0; i < vertexCount && i < mesh.Normals.size(); ++i) normals[i] = mesh.Normals[i];
    losses.Add("normal lists that are not one per vertex are stored as one per vertex (the normals the corners use "
               "are kept, unused ones dropped, missing ones zero)",
               item + " (" + std::to_string(mesh.Normals.size()) + " normals, " + std::to_string(vertexCount) +
                   " vertices)");
    return;
  }
  // Some corner names a normal that a list of one normal per vertex cannot
  // hold: every vertex takes the normal of the first corner that uses it,
  // and the normal indices become the vertex indices.
  std::vector<bool> set(vertexCount, false);
  for (size_t k = 0; k < cornerCount && k < mesh.Indices.size(); ++k) {
    uint16_t v = mesh.Indices[k];
    uint16_t n = k < mesh.NormalIndices.size() ? mesh.NormalIndices[k] : 0;
    if (v < vertexCount && !set[v]) {
      set[v] = true;
      if (n < mesh.Normals.size()) normals[v] = mesh.Normals[n];
    }
  }
  for (size_t k = 0; k < cornerCount; ++k) normalIndices[k] = k < mesh.Indices.size() ? mesh.Indices[k] : 0;
  losses.Add("normals indexed beyond the vertex count do not fit the format's one normal per vertex: each vertex "
             "takes the normal of its first corner and the normal indices are written equal to the vertex indices",
             item + " (" + std::to_string(mesh.Normals.size()) + " normals, " + std::to_string(vertexCount) +
                 " vertices)");
}

// The skeleton whose bone matrices drawing puts bone-bound vertices through
// (the active one, when it has bones), or null when drawing uses the stored
// positions as they are.
const TSkeleton* DrawingSkeleton(const TAll3dsMesh& model) {
  if (model.ActiveSkeleton < 0 || static_cast<size_t>(model.ActiveSkeleton) >= model.Skeletons.size()) return nullptr;
  const TSkeleton* skeleton = model.Skeletons[static_cast<size_t>(model.ActiveSkeleton)];
  return skeleton && skeleton->NumBones > 0 ? skeleton : nullptr;
}


// `skinned`: the model has a skeleton, so the bone-bound vertices of its
// meshes with triangles were moved into their bones' space when it was
// loaded; `drawing` is the skeleton that places them back (may be null).
// `materialCount`: the number of materials written; a triangle material
// that names none of them is written as "no material".
void WriteMesh(TBinOut& out, const T3dsMesh* meshPointer, size_t index, bool skinned, const TSkeleton* drawing,
               size_t materialCount, TConversionNotes& losses) {
  static const T3dsMesh kEmpty(nullptr);
  const T3dsMesh& mesh = meshPointer ? *meshPointer : kEmpty;
  std::string item = DescribeObject("mesh", index, mesh.Name);

  out.Name(StorableName(mesh.Name, item, "mesh names", losses));

  // The reader takes whole triangles only.
  size_t triangles = Count(mesh.NumIndices) / 3;
  size_t corners = 3 * triangles;
  if (corners != Count(mesh.NumIndices))
    losses.Add("corner counts that are not a whole number of triangles are cut to whole triangles", item);
  // The mesh's own material index is overridden by the triangle list when
  // the file is read; it is written for completeness.
  out.Int(mesh.FaceMaterials.empty() ? -1 : MaterialIndexField(mesh.FaceMaterials[0]));

  size_t vertexCount = Count(mesh.NumVertices);
  if (mesh.Vertices.size() != vertexCount || mesh.TexCoords.size() != vertexCount ||
      mesh.VertexBones.size() != vertexCount)
    losses.Add("vertex lists whose length differs from NumVertices are written NumVertices long (missing entries "
               "zero, texture coordinate (0, 0), no bone)",
               item);
  out.Int(static_cast<int32_t>(vertexCount));
  // The format has no skeleton: in a skinned model every bone-bound vertex
  // is written where the rest pose draws it (through its bone's matrix, as
  // mesh drawing does) and without a bone, so the file draws the same
  // picture and gives the same boxes. Meshes without triangles were never
  // moved into bone space and draw nothing; they keep their positions.
  const bool placeBound = skinned && mesh.NumIndices > 0;
  size_t bound = 0;
  for (size_t i = 0; i < vertexCount; ++i) {
    TVector3 p = i < mesh.Vertices.size() ? mesh.Vertices[i] : TVector3{};
    TTexCoord t = i < mesh.TexCoords.size() ? mesh.TexCoords[i] : TTexCoord{};
    int32_t bone = i < mesh.VertexBones.size() ? mesh.VertexBones[i] : -1;
    if (bone != -1 && skinned) {
      ++bound;
      const clsMatrix* matrix = placeBound && drawing ? BoneMatrix(*drawing, bone) : nullptr;
      if (matrix) {
        PlaceBoundVertex(*matrix, p);
      }
      bone = -1;
    }
    out.Float(p.x);
    out.Float(p.y);
    out.Float(p.z);
    out.Float(t.U);
    out.Float(t.V);
    out.Int(bone);
  }
  if (bound)
    losses.Add("vertices bound to bones are written where the rest pose draws them (through their bone's matrix) and "
               "without a bone, since the format has no skeleton: the picture and the boxes stay the same",
               item + " (" + std::to_string(bound) + " vertices)");

  std::vector<TVector3> normals;
  std::vector<uint16_t> normalIndices;
  NormalsForFormat(mesh, vertexCount, corners, item, losses, normals, normalIndices);
  out.Int(static_cast<int32_t>(vertexCount));
  for (const TVector3& n : normals) {
    out.Float(n.x);
    out.Float(n.y);
    out.Float(n.z);
  }

  if (mesh.Indices.size() != Count(mesh.NumIndices))
    losses.Add("corner lists whose length differs from NumIndices are written NumIndices long (missing corners 0)",
               item);
  out.Int(static_cast<int32_t>(corners));
  for (size_t k = 0; k < corners; ++k) {
    out.Int(k < mesh.Indices.size() ? mesh.Indices[k] : 0);
    out.Int(normalIndices[k]);
  }

  if (mesh.FaceMaterials.empty() && triangles > 0)
    losses.Add("meshes without per-triangle materials get \"no material\" (0xFFFF) on every triangle", item);
  else if (mesh.FaceMaterials.size() != triangles)
    losses.Add("per-triangle material lists whose length differs from the triangle count are written one per "
               "triangle (missing entries \"no material\", extra ones dropped)",
               item + " (" + std::to_string(mesh.FaceMaterials.size()) + " entries, " + std::to_string(triangles) +
                   " triangles)");
  bool strayMaterial = false;
  for (size_t t = 0; t < triangles; ++t) {
    uint16_t m = t < mesh.FaceMaterials.size() ? mesh.FaceMaterials[t] : kNoMaterial;
    if (m != kNoMaterial && m >= materialCount) {
      strayMaterial = true;
      m = kNoMaterial;
    }
    out.Int(MaterialIndexField(m));
  }
  if (strayMaterial)
    losses.Add("triangle materials that name no stored material are written as \"no material\" (the reader "
               "rejects them otherwise)",
               item);

  if (!IsZero(mesh.Pivot))
    losses.Add("pivots are not stored (they are already subtracted from the vertices)", item);
  if (!mesh.GroupMaterialNames.empty()) losses.Add("face-group material names are not stored", item);
}

void WriteColour(TBinOut& out, const TColourBGR& colour) {
  out.Float(colour[2]);  // red
  out.Float(colour[1]);  // green
  out.Float(colour[0]);  // blue
}

// A map name is stored only when its Has flag is set and it is at least two
// characters long; anything else reads back as "no map".
void WriteMapName(TBinOut& out, bool has, const std::string& name, const char* kind, const std::string& item,
                  TConversionNotes& losses) {
  if (has && name.size() > 1) {
    out.Name(name);
    return;
  }
  if (has)
    losses.Add(std::string(kind) + " names shorter than two characters cannot be stored: the material reads back "
                                   "without that map",
               item);
  out.Int(0);
}

void WriteMaterial(TBinOut& out, const T3dsMaterial* materialPointer, size_t index, TConversionNotes& losses) {
  static const T3dsMaterial kDefault(nullptr);
  const T3dsMaterial& material = materialPointer ? *materialPointer : kDefault;
  std::string item = DescribeObject("material", index, material.Name);

  out.Name(StorableName(material.Name, item, "material names", losses));
  WriteColour(out, material.Ambient);
  WriteColour(out, material.Diffuse);
  out.Float(material.Alpha);
  WriteColour(out, material.Specular);
  WriteMapName(out, material.HasTexture, material.TextureName, "texture", item, losses);
  WriteMapName(out, material.HasBumpMap, material.BumpMapName, "bump-map", item, losses);
  out.Float(material.BumpStrength);

  if (material.HasAmbient || material.HasDiffuse || material.HasSpecular)
    losses.Add("the colour flags HasAmbient, HasDiffuse and HasSpecular are not stored (they read back false, so "
               "drawing derives the ambient colour from the diffuse one)",
               item);
  if (material.HasOpacityMap) losses.Add("opacity maps are not stored", item);
  if (material.TwoSided) losses.Add("the two-sided flag is not stored", item);
}

}  // namespace

std::string SaveBinToString(const TAll3dsMesh& model, std::vector<std::string>* warnings) {
  TConversionNotes losses;
  TBinOut out;
  out.Bytes("qmb");

  size_t materialCount = std::min(Count(model.NumMaterials), model.Materials.size());
  if (model.Materials.size() != Count(model.NumMaterials))
    losses.Add("NumMaterials (" + std::to_string(model.NumMaterials) + ") differs from the length of the material "
                   "list (" + std::to_string(model.Materials.size()) + "); " + std::to_string(materialCount) +
                   " are stored",
               "");
  size_t meshCount = std::min(Count(model.NumMeshes), model.Meshes.size());
  if (model.Meshes.size() > meshCount)
    losses.Add("mesh entries beyond NumMeshes (" + std::to_string(model.NumMeshes) + ") are not drawn and not stored",
               std::to_string(model.Meshes.size() - meshCount) + " entries");
  if (Count(model.NumMeshes) > meshCount)
    losses.Add("NumMeshes (" + std::to_string(model.NumMeshes) + ") counts more meshes than the model holds; " +
                   std::to_string(meshCount) + " are stored",
               "");
  out.Int(static_cast<int32_t>(meshCount));
  bool skinned = model.NumSkeletons > 0 || !model.Skeletons.empty();
  const TSkeleton* drawing = DrawingSkeleton(model);
  for (size_t i = 0; i < meshCount; ++i)
    WriteMesh(out, model.Meshes[i], i, skinned, drawing, materialCount, losses);

  out.Int(static_cast<int32_t>(materialCount));

  for (size_t i = 0; i < materialCount; ++i) WriteMaterial(out, model.Materials[i], i, losses);

  if (skinned)
    losses.Add("skeletons are not stored", std::to_string(model.Skeletons.size()) + " skeletons");
  if (model.Scale != 0.0f)
    losses.Add("the scale is not stored (it is already applied to the vertices)", ShortestText(model.Scale));

  if (warnings) losses.Report(*warnings);
  return std::move(out.Result());
}

void SaveBinToFile(const TAll3dsMesh& model, const std::string& fileName, std::vector<std::string>* warnings) {
  WriteFileSafely(fileName, SaveBinToString(model, warnings));
}

}  // namespace ketrel2
