// Field-by-field comparison of two models, for the writers' round trips: the
// meshes, materials and the active skeleton, floats compared bit for bit
// unless a field is given a tolerance. Returns one line per difference (the
// first few), empty when the models agree.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

// What to compare and how closely. The defaults compare everything exactly, so a test for a format
// that cannot hold some field switches off or loosens just that part.
struct TModelCompare {
  bool Normals = true;          // Normals and NormalIndices
  bool ColourFlags = true;      // HasAmbient, HasDiffuse, HasSpecular
  bool GroupNames = true;       // GroupMaterialNames
  bool Skeleton = true;         // the active skeleton, bone by bone
  bool VertexBones = true;      // VertexBones
  // Unbound vertices are compared bit for bit whatever this is set to.
  float PositionTolerance = 0;  // for vertices that are bound to a bone in `a`
  bool BoundPositions = true;   // compare those at all
  bool Bounds = true;           // the model's and the meshes' boxes
  bool KeyValues = true;        // the bones' key values
  // Largest absolute difference accepted; 0 asks for identical bits.
  float AlphaTolerance = 0;
  float BumpTolerance = 0;
};

// Collects differences as lines of text. Nothing stops at the first mismatch, so one report can
// show several related ones.
class TModelDifferences {
 public:
  void Float(const std::string& where, float a, float b, float tolerance = 0) {
    // Without a tolerance the bits decide: 0 and -0 differ, while two NaNs with the same bits
    // agree. With a tolerance of 0.01, 1 and 1.005 agree, but a NaN on either side fails the test
    // and is reported.
    if (tolerance > 0 ? std::fabs(a - b) <= tolerance : std::memcmp(&a, &b, sizeof a) == 0) return;
    Add(where + ": " + Text(a) + " against " + Text(b));
  }
  void Vector(const std::string& where, const TVector3& a, const TVector3& b, float tolerance = 0) {
    Float(where + ".x", a.x, b.x, tolerance);
    Float(where + ".y", a.y, b.y, tolerance);
    Float(where + ".z", a.z, b.z, tolerance);
  }
  template <typename T>
  void Same(const std::string& where, const T& a, const T& b) {
    // Needs only operator== of the type, so whole lists can be passed; the values are not printed
    // because many of these types have no text form.
    if (!(a == b)) Add(where + " differs");
  }
  void Add(const std::string& line) {
    // Later differences are dropped without a note, so a report of 20 lines means 20 or more.
    if (lines_.size() < 20) lines_.push_back(line);
  }
  std::string Report() const {
    std::string out;
    for (const std::string& line : lines_) out += line + "\n";
    return out;
  }

 private:
  static std::string Text(float v) {
    char buffer[48];
    // Nine significant digits are enough to tell any two different finite floats apart, so a
    // one-bit difference stays visible in the message.
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    return buffer;
  }
  std::vector<std::string> lines_;
};

// Goes through the meshes, then the materials, then the first skeleton of each model. Paired lists
// are walked only to the shorter length, and a separate comparison of the lengths reports the
// rest, so models of different sizes can be compared without reading past an end.
inline std::string ModelDifferences(const TAll3dsMesh& a, const TAll3dsMesh& b, const TModelCompare& how = {}) {
  TModelDifferences d;
  d.Same("NumMeshes", a.NumMeshes, b.NumMeshes);
  d.Same("NumMaterials", a.NumMaterials, b.NumMaterials);
  d.Same("DrawOrder", a.DrawOrder, b.DrawOrder);
  if (how.Bounds) {
    d.Vector("BoundsMin", a.BoundsMin, b.BoundsMin);
    d.Vector("BoundsMax", a.BoundsMax, b.BoundsMax);
  }
  for (size_t i = 0; i < a.Meshes.size() && i < b.Meshes.size(); ++i) {
    const T3dsMesh& m = *a.Meshes[i];
    const T3dsMesh& n = *b.Meshes[i];
    const std::string w = "mesh " + std::to_string(i);
    d.Same(w + " Name", m.Name, n.Name);
    d.Same(w + " NumVertices", m.NumVertices, n.NumVertices);
    d.Same(w + " NumIndices", m.NumIndices, n.NumIndices);
    if (how.Bounds) {
      d.Vector(w + " BoundsMin", m.BoundsMin, n.BoundsMin);
      d.Vector(w + " BoundsMax", m.BoundsMax, n.BoundsMax);
    }
    d.Same(w + " Indices", m.Indices, n.Indices);
    d.Same(w + " FaceMaterials", m.FaceMaterials, n.FaceMaterials);
    if (how.GroupNames) d.Same(w + " GroupMaterialNames", m.GroupMaterialNames, n.GroupMaterialNames);
    if (how.VertexBones) d.Same(w + " VertexBones", m.VertexBones, n.VertexBones);
    d.Same(w + " vertex count", m.Vertices.size(), n.Vertices.size());
    d.Same(w + " texture coordinate count", m.TexCoords.size(), n.TexCoords.size());
    for (size_t j = 0; j < m.Vertices.size() && j < n.Vertices.size(); ++j) {
      // Decided by `a` alone. A vertex beyond the end of its VertexBones counts as unbound and so
      // is compared exactly.
      const bool bound = j < m.VertexBones.size() && m.VertexBones[j] != -1;
      // Skips the position only; the vertex's texture coordinates and normal are still compared
      // below.
      if (bound && !how.BoundPositions) continue;
      d.Vector(w + " vertex " + std::to_string(j), m.Vertices[j], n.Vertices[j], bound ? how.PositionTolerance : 0);
    }
    for (size_t j = 0; j < m.TexCoords.size() && j < n.TexCoords.size(); ++j) {
      d.Float(w + " u " + std::to_string(j), m.TexCoords[j].U, n.TexCoords[j].U);
      d.Float(w + " v " + std::to_string(j), m.TexCoords[j].V, n.TexCoords[j].V);
    }
    // Turning Normals off also skips the faces' Normal entries further down, as they are indices
    // into the same list.
    if (how.Normals) {
      d.Same(w + " NormalIndices", m.NormalIndices, n.NormalIndices);
      d.Same(w + " normal count", m.Normals.size(), n.Normals.size());
      for (size_t j = 0; j < m.Normals.size() && j < n.Normals.size(); ++j)
        d.Vector(w + " normal " + std::to_string(j), m.Normals[j], n.Normals[j]);
    }
    d.Same(w + " face count", m.Faces.size(), n.Faces.size());
    for (size_t f = 0; f < m.Faces.size() && f < n.Faces.size(); ++f) {
      // Of each face, only the corner numbers and normal numbers are compared, not its Edges.
      d.Same(w + " face " + std::to_string(f) + " Vertex", m.Faces[f].Vertex, n.Faces[f].Vertex);
      if (how.Normals) d.Same(w + " face " + std::to_string(f) + " Normal", m.Faces[f].Normal, n.Faces[f].Normal);
    }
  }
  d.Same("mesh list length", a.Meshes.size(), b.Meshes.size());
  for (size_t i = 0; i < a.Materials.size() && i < b.Materials.size(); ++i) {
    const T3dsMaterial& m = *a.Materials[i];
    const T3dsMaterial& n = *b.Materials[i];
    const std::string w = "material " + std::to_string(i);
    d.Same(w + " Name", m.Name, n.Name);
    for (size_t k = 0; k < 3; ++k) {
      d.Float(w + " Ambient[" + std::to_string(k) + "]", m.Ambient[k], n.Ambient[k]);
      d.Float(w + " Diffuse[" + std::to_string(k) + "]", m.Diffuse[k], n.Diffuse[k]);
      d.Float(w + " Specular[" + std::to_string(k) + "]", m.Specular[k], n.Specular[k]);
    }
    d.Float(w + " Alpha", m.Alpha, n.Alpha, how.AlphaTolerance);
    d.Float(w + " BumpStrength", m.BumpStrength, n.BumpStrength, how.BumpTolerance);
    d.Same(w + " HasTexture", m.HasTexture, n.HasTexture);
    d.Same(w + " TextureName", m.TextureName, n.TextureName);
    d.Same(w + " HasBumpMap", m.HasBumpMap, n.HasBumpMap);
    d.Same(w + " BumpMapName", m.BumpMapName, n.BumpMapName);
    d.Same(w + " HasOpacityMap", m.HasOpacityMap, n.HasOpacityMap);
    d.Same(w + " OpacityMapName", m.OpacityMapName, n.OpacityMapName);
    d.Same(w + " TwoSided", m.TwoSided, n.TwoSided);
    if (how.ColourFlags) {
      d.Same(w + " HasAmbient", m.HasAmbient, n.HasAmbient);
      d.Same(w + " HasDiffuse", m.HasDiffuse, n.HasDiffuse);
      d.Same(w + " HasSpecular", m.HasSpecular, n.HasSpecular);
    }
  }
  d.Same("material list length", a.Materials.size(), b.Materials.size());
  if (how.Skeleton) {
    d.Same("skeleton count", a.Skeletons.size(), b.Skeletons.size());
    // Entry 0 is the skeleton compared. If either model has none, the count above has already told
    // whether they differ.
    if (!a.Skeletons.empty() && !b.Skeletons.empty()) {
      const TSkeleton& s = *a.Skeletons[0];
      const TSkeleton& t = *b.Skeletons[0];
      d.Same("NumBones", s.NumBones, t.NumBones);
      d.Same("NumFrames", s.NumFrames, t.NumFrames);
      d.Same("CurrentFrame", s.CurrentFrame, t.CurrentFrame);
      for (size_t k = 0; k < s.Bones.size() && k < t.Bones.size(); ++k) {
        const T3dsBone& p = *s.Bones[k];
        const T3dsBone& q = *t.Bones[k];
        const std::string w = "bone " + std::to_string(k);
        d.Same(w + " BoneName", p.BoneName, q.BoneName);
        // Parent points into the bone's own model, so the pointers of two models cannot be
        // compared directly. The parent's position in Bones is used instead: a parent at Bones[2]
        // gives 2, and a root, or a parent that is not in the list, gives -1.
        const auto parentIndex = [](const TSkeleton& sk, const T3dsBone& bone) {
          for (size_t i = 0; i < sk.Bones.size(); ++i)
            if (sk.Bones[i] == bone.Parent) return static_cast<long>(i);
          return -1L;
        };
        d.Same(w + " parent", parentIndex(s, p), parentIndex(t, q));
        d.Vector(w + " Translation", p.Translation, q.Translation);
        d.Vector(w + " Rotation", p.Rotation, q.Rotation);
        for (size_t e = 0; e < 16; ++e)
          d.Float(w + " Matrix[" + std::to_string(e) + "]", p.Matrix->Elements[e], q.Matrix->Elements[e]);
        d.Same(w + " NumTranslateKeys", p.NumTranslateKeys, q.NumTranslateKeys);
        d.Same(w + " NumRotateKeys", p.NumRotateKeys, q.NumRotateKeys);
        // Pass 0 takes the translate keys and pass 1 the rotate keys, so both get the same tests.
        for (int pass = 0; pass < 2; ++pass) {
          const auto& x = pass ? p.RotateKeys : p.TranslateKeys;
          const auto& y = pass ? q.RotateKeys : q.TranslateKeys;
          d.Same(w + " key count", x.size(), y.size());
          for (size_t k2 = 0; k2 < x.size() && k2 < y.size(); ++k2) {
            const std::string kw = w + (pass ? " rotate key " : " translate key ") + std::to_string(k2);
            // Frames are compared even with KeyValues off, so the timing of the keys is still
            // checked when their values are not.
            d.Same(kw + " Frame", x[k2].Frame, y[k2].Frame);
            if (how.KeyValues) d.Vector(kw + " Value", x[k2].Value, y[k2].Value);
          }
        }
      }
      d.Same("bone list length", s.Bones.size(), t.Bones.size());
    }
  }
  // Empty when no difference was added, which callers can take as agreement.
  return d.Report();
}

}  // namespace ketrel2
