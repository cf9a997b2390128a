// The text model writer: the sections in the order the loader scans them
// (meshes, materials, then the frame headers and the bones), every name in
// double quotes so that no name line can read as a section keyword.
#include "ketrel2/model/text_writer.h"

#include <algorithm>
#include <charconv>  // std::to_chars: the shortest text that reads back to the same float
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "ketrel2/model/conversion_notes.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/ascii.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/math/quaternion.h"
#include "ketrel2/model/bone_placement.h"
#include "ketrel2/skeleton/pose.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace {

size_t Count(int32_t value) { return value > 0 ? static_cast<size_t>(value) : 0; }

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(const TVector3& a, const TVector3& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

class TTextOut {
 public:
  explicit TTextOut(TConversionNotes& losses) : losses_(losses) {}

  // A float in its shortest round-trip form. The format has no infinity or
  // NaN: those are written as 0.
  TTextOut& Number(float value, const std::string& item) {
    if (!std::isfinite(value)) {
      losses_.Add("infinite and NaN numbers have no text form and are written as 0", item);
      value = 0.0f;
    }
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text_.append(buffer, result.ptr);
    return *this;
  }
  TTextOut& Int(long long value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text_.append(buffer, result.ptr);
    return *this;
  }
  TTextOut& Text(std::string_view text) {
    text_ += text;
    return *this;
  }
  TTextOut& Space() {
    text_ += ' ';
    return *this;
  }
  TTextOut& End() {
    text_ += '\n';
    return *this;
  }
  // A name in double quotes. The loader removes every double quote of the
  // line, and a line ends at CR or LF and the text at NUL: such characters
  // cannot be part of a name and are dropped (CR, LF and NUL become blanks).
  TTextOut& Quoted(const std::string& name, const char* kind, const std::string& item) {
    std::string stored;
    stored.reserve(name.size());
    bool changed = false;
    for (char c : name) {
      if (c == '"') {
        changed = true;
      } else if (c == '\r' || c == '\n' || c == '\0') {
        stored += ' ';
        changed = true;
      } else {
        stored += c;
      }
    }
    if (changed)
      losses_.Add(std::string(kind) + " with double quotes, line breaks or NUL: the quotes are dropped, the others "
                                      "become blanks",
                  item);
    text_ += '"';
    text_ += stored;
    text_ += '"';
    return *this;
  }
  std::string& Result() { return text_; }

 private:
  TConversionNotes& losses_;
  std::string text_;
};

// The stored v for a texture coordinate V: the loader computes 1 - v in
// float arithmetic, so the writer looks for the float whose 1 - v is V
// itself. Near 1 - V the map from v to 1 - v is monotonic and moves by at
// most one float per step, so a few neighbours settle it; when no float
// gives V (a V closer to 0 than the floats near 1 can express), the nearest
// result is taken and `exact` is false.
float StoredV(float v, bool& exact) {
  exact = true;
  if (!std::isfinite(v)) return v;
  const float guess = static_cast<float>(1.0 - static_cast<double>(v));
  // The guess first, then its neighbours outwards, so that of several
  // floats that give V back the one nearest the guess is written (and the
  // same V always gets the same text).
  float best = guess;
  double bestError = INFINITY;
  float below = guess, above = guess;
  for (int k = 0; k <= 4; ++k) {
    for (float candidate : {below, above}) {
      const float back = 1.0f - candidate;
      if (SameBits(back, v)) return candidate;
      const double error = std::fabs(static_cast<double>(back) - static_cast<double>(v));
      if (error < bestError) {
        bestError = error;
        best = candidate;
      }
    }
    below = std::nextafter(below, -INFINITY);
    above = std::nextafter(above, INFINITY);
  }
  exact = false;
  return best;
}

// Where the rest pose draws a vertex held in its bone's space, and the
// model-space position to write so that binding it at load gives back the
// stored bone-space value. Several floats near the drawn position may bind
// back exactly; the file the model came from held one of them, and the
// mesh's box (computed at load from the file's positions) tells which where
// it matters: a candidate inside the box is preferred, and of those one
// that lies on more of the box's faces, so the box reads back the same.
// `exact` is false when no position within two floats per axis binds back;
// the one that binds back nearest is taken then, so that the value read
// back binds back exactly from it when the file is written again.
TVector3 ModelSpacePosition(const clsMatrix& matrix, const TVector3& boneSpace, const TVector3& boxMin,
                            const TVector3& boxMax, bool& exact) {
  TVector3 drawn = boneSpace;
  PlaceBoundVertex(matrix, drawn);
  auto bound = [&](const TVector3& p) {
    TVector3 back = p;
    matrix.RemoveTranslation(back);
    matrix.ApplyInverseRotation(back);
    return back;
  };
  auto step = [](float value, int steps) {
    for (; steps > 0; --steps) value = std::nextafter(value, INFINITY);
    for (; steps < 0; ++steps) value = std::nextafter(value, -INFINITY);
    return value;
  };
  // Higher is better: inside the box on every axis first, then the number
  // of box faces the position lies on, then nearness to the drawn position.
  auto score = [&](const TVector3& p, int distance) {
    const float c[3] = {p.x, p.y, p.z}, lo[3] = {boxMin.x, boxMin.y, boxMin.z}, hi[3] = {boxMax.x, boxMax.y, boxMax.z};
    int inside = 0, faces = 0;
    for (int k = 0; k < 3; ++k) {
      inside += c[k] >= lo[k] && c[k] <= hi[k];
      faces += (c[k] == lo[k]) + (c[k] == hi[k]);
    }
    return inside * 1000 + faces * 100 - distance;
  };
  // Candidates per axis. Binding rounds p - t to a float q first, then
  // R^T q: so the positions that bind back are those whose q lies near
  // R v (as drawing computes it before the translation), on the float grid
  // of q, which near 0 is far coarser than that of p. Each q of that grid
  // near R v gives the position float(q + t); the drawn value is one more.
  TVector3 turned = boneSpace;
  matrix.ApplyRotation(turned);
  const float q0[3] = {turned.x, turned.y, turned.z};
  const float* e = matrix.Elements.data();
  const float drawnAxes[3] = {drawn.x, drawn.y, drawn.z};
  std::vector<float> axes[3];
  for (int k = 0; k < 3; ++k) {
    auto add = [&](float v) {
      if (std::find_if(axes[k].begin(), axes[k].end(), [&](float a) { return SameBits(a, v); }) == axes[k].end())
        axes[k].push_back(v);
    };
    add(drawnAxes[k]);
    for (int d : {0, -1, 1, -2, 2, -3, 3}) add(static_cast<float>(double{step(q0[k], d)} + e[12 + k]));
  }
  exact = false;
  TVector3 best = drawn;
  int bestScore = 0;
  double bestError = INFINITY;
  for (size_t i = 0; i < axes[0].size(); ++i)
    for (size_t j = 0; j < axes[1].size(); ++j)
      for (size_t k = 0; k < axes[2].size(); ++k) {
        const TVector3 p{axes[0][i], axes[1][j], axes[2][k]};
        const TVector3 back = bound(p);
        if (!SameBits(back, boneSpace)) {
          const double error = std::fabs(double{back.x} - boneSpace.x) + std::fabs(double{back.y} - boneSpace.y) +
                               std::fabs(double{back.z} - boneSpace.z);
          if (!exact && error < bestError) {
            bestError = error;
            best = p;
          }
          continue;
        }
        // Nearness: how many axes leave the drawn value (the first of each list).
        const int s = score(p, static_cast<int>((i != 0) + (j != 0) + (k != 0)));
        if (!exact || s > bestScore) {
          best = p;
          bestScore = s;
          exact = true;
        }
      }
  return best;
}

// The skeleton written with the model: the one drawing uses (the active
// one), or the first when a model has only skeletons.
const TSkeleton* WrittenSkeleton(const TAll3dsMesh& model) {
  if (model.ActiveSkeleton < 0 || static_cast<size_t>(model.ActiveSkeleton) >= model.Skeletons.size()) return nullptr;
  return model.Skeletons[static_cast<size_t>(model.ActiveSkeleton)];
}

size_t BoneCount(const TSkeleton* skeleton) {
  return skeleton ? std::min(Count(skeleton->NumBones), skeleton->Bones.size()) : 0;
}

// The material index of a mesh header for one group of triangles:
// -1 for "no material" and for indices that name no written material (the
// loader rejects those).
int32_t HeaderMaterial(uint16_t material, size_t materialCount, const std::string& item, TConversionNotes& losses) {
  if (material == kNoMaterial) return -1;
  if (material >= materialCount) {
    losses.Add("triangle materials that name no stored material are written as \"no material\" (the reader rejects "
               "them otherwise)",
               item);
    return -1;
  }
  return material;
}

class TTextModelWriter {
 public:
  TTextModelWriter(const TAll3dsMesh& model, TConversionNotes& losses)
      : model_(model), losses_(losses), out_(losses), skeleton_(WrittenSkeleton(model)) {
    materialCount_ = std::min(Count(model.NumMaterials), model.Materials.size());
    meshCount_ = std::min(Count(model.NumMeshes), model.Meshes.size());
    boneCount_ = BoneCount(skeleton_);
  }

  std::string Write() {
    out_.Text("// Ketrel2 text model").End();
    WriteMeshes();
    WriteMaterials();
    WriteSkeleton();
    out_.Text("// end of model").End();
    NoteModelLosses();
    return std::move(out_.Result());
  }

 private:
  // One mesh of the file: some triangles of a mesh, which share one
  // material. `All`: the mesh's own vertex and normal lists are written
  // whole (the mesh is not split), otherwise only what the triangles use.
  struct TPart {
    size_t Mesh = 0;
    bool All = true;
    std::vector<size_t> Triangles;
    int32_t Material = -1;
    std::string Name;
  };

  std::vector<TPart> Parts() {
    std::vector<TPart> parts;
    for (size_t i = 0; i < meshCount_; ++i) {
      const T3dsMesh* mesh = model_.Meshes[i];
      if (!mesh) continue;
      const std::string item = DescribeObject("mesh", i, mesh->Name);
      const size_t triangles = std::min(Count(mesh->NumIndices), mesh->Indices.size()) / 3;
      if (triangles * 3 != Count(mesh->NumIndices))
        losses_.Add("corner lists that are not whole triangles, or shorter than NumIndices, are cut to whole "
                    "triangles",
                    item);
      const std::string name = MeshName(mesh->Name, item);
      if (mesh->FaceMaterials.empty() && triangles > 0)
        losses_.Add("meshes without per-triangle materials get \"no material\" on every triangle", item);
      // Triangles grouped by material, in the order their materials first
      // appear; a triangle that names a missing vertex cannot be read back.
      const size_t vertexCount = std::min(Count(mesh->NumVertices), mesh->Vertices.size());
      std::vector<int32_t> order;
      std::map<int32_t, std::vector<size_t>> groups;
      bool dropped = false;
      for (size_t t = 0; t < triangles; ++t) {
        if (mesh->Indices[3 * t] >= vertexCount || mesh->Indices[3 * t + 1] >= vertexCount ||
            mesh->Indices[3 * t + 2] >= vertexCount) {
          dropped = true;
          continue;
        }
        uint16_t m = t < mesh->FaceMaterials.size() ? mesh->FaceMaterials[t] : kNoMaterial;
        int32_t header = HeaderMaterial(m, materialCount_, item, losses_);
        auto [it, inserted] = groups.try_emplace(header);
        if (inserted) order.push_back(header);
        it->second.push_back(t);
      }
      if (dropped) losses_.Add("triangles that name a missing vertex are not stored", item);
      if (order.size() <= 1) {
        TPart part;
        part.Mesh = i;
        part.Material = order.empty() ? FirstMaterial(*mesh) : order[0];
        if (!order.empty()) part.Triangles = std::move(groups[order[0]]);
        part.Name = name;
        parts.push_back(std::move(part));
        continue;
      }
      losses_.Add("meshes whose triangles use several materials are written as one mesh per material (named "
                  "NAME.2, NAME.3, ... after the first), each with the vertices and normals its triangles use",
                  item);
      for (size_t g = 0; g < order.size(); ++g) {
        TPart part;
        part.Mesh = i;
        part.All = false;
        part.Triangles = std::move(groups[order[g]]);
        part.Material = order[g];
        part.Name = g == 0 ? name : name + "." + std::to_string(g + 1);
        parts.push_back(std::move(part));
      }
    }
    return parts;
  }

  // A mesh without triangles keeps the material index its list starts with.
  int32_t FirstMaterial(const T3dsMesh& mesh) {
    if (mesh.FaceMaterials.empty() || mesh.FaceMaterials[0] == kNoMaterial) return -1;
    return mesh.FaceMaterials[0] < materialCount_ ? mesh.FaceMaterials[0] : -1;
  }

  // The loader takes the header's text before the first blank as the name:
  // blanks become underscores, and so do line breaks and NUL, which would
  // otherwise become blanks.
  std::string MeshName(const std::string& name, const std::string& item) {
    std::string stored = name;
    bool changed = false;
    for (char& c : stored)
      if (c == ' ' || c == '\r' || c == '\n' || c == '\0') {
        c = '_';
        changed = true;
      }
    if (changed) losses_.Add("mesh names cannot hold blanks, line breaks or NUL: each becomes an underscore", item);
    return stored;
  }

  void WriteMeshes() {
    std::vector<TPart> parts = Parts();
    out_.Text("Meshes: ").Int(static_cast<long long>(parts.size())).End();
    for (const TPart& part : parts) WriteMesh(part);
    if (boundInexact_)
      losses_.Add("bone-bound vertices for which no model-space position binds back to the same bits are written "
                  "where the rest pose draws them (they read back within float rounding)",
                  std::to_string(boundInexact_) + " vertices");
    if (vInexact_)
      losses_.Add("texture coordinates v that no stored value gives back exactly through the format's 1 - v are "
                  "written as the nearest",
                  std::to_string(vInexact_) + " coordinates");
  }

  void WriteMesh(const TPart& part) {
    const T3dsMesh& mesh = *model_.Meshes[part.Mesh];
    const std::string item = DescribeObject("mesh", part.Mesh, mesh.Name);
    const size_t vertexCount = Count(mesh.NumVertices);
    if (mesh.Vertices.size() != vertexCount || mesh.TexCoords.size() != vertexCount ||
        mesh.VertexBones.size() != vertexCount)
      losses_.Add("vertex lists whose length differs from NumVertices are written NumVertices long (missing entries "
                  "zero, texture coordinate (0, 0), no bone)",
                  item);
    // The vertices and normals the part writes, as indices into the mesh's
    // lists, and the part's own index of each.
    std::vector<size_t> vertices, normals;
    std::vector<uint32_t> vertexSlot, normalSlot;
    if (part.All) {
      vertices.resize(vertexCount);
      for (size_t j = 0; j < vertexCount; ++j) vertices[j] = j;
      normals.resize(mesh.Normals.size());
      for (size_t j = 0; j < normals.size(); ++j) normals[j] = j;
    } else {
      vertexSlot.assign(std::max(vertexCount, mesh.Vertices.size()) + 1, UINT32_MAX);
      normalSlot.assign(mesh.Normals.size() + 1, UINT32_MAX);
      for (size_t t : part.Triangles)
        for (size_t k = 0; k < 3; ++k) {
          size_t v = mesh.Indices[3 * t + k];
          if (v < vertexSlot.size() && vertexSlot[v] == UINT32_MAX) {
            vertexSlot[v] = static_cast<uint32_t>(vertices.size());
            vertices.push_back(v);
          }
          size_t n = 3 * t + k < mesh.NormalIndices.size() ? mesh.NormalIndices[3 * t + k] : 0;
          if (n < mesh.Normals.size() && normalSlot[n] == UINT32_MAX) {
            normalSlot[n] = static_cast<uint32_t>(normals.size());
            normals.push_back(n);
          }
        }
    }

    out_.Quoted(part.Name, "mesh names", item).Text(" 0 ").Int(part.Material).End();

    // Bone-bound vertices of a mesh with triangles are held in their bones'
    // space; the file holds them in model space.
    const bool bound = skeleton_ && boneCount_ > 0 && mesh.NumIndices > 0 && !mesh.VertexBones.empty();
    out_.Int(static_cast<long long>(vertices.size())).End();
    for (size_t j = 0; j < vertices.size(); ++j) {
      const size_t v = vertices[j];
      TVector3 p = v < mesh.Vertices.size() ? mesh.Vertices[v] : TVector3{};
      TTexCoord t = v < mesh.TexCoords.size() ? mesh.TexCoords[v] : TTexCoord{};
      int32_t bone = v < mesh.VertexBones.size() ? mesh.VertexBones[v] : -1;
      if (bound && bone != -1) {
        const clsMatrix* matrix = BoneMatrix(*skeleton_, bone);
        if (matrix) {
          bool exact = true;
          p = ModelSpacePosition(*matrix, p, mesh.BoundsMin, mesh.BoundsMax, exact);
          if (!exact) ++boundInexact_;
        } else {
          losses_.Add("bone indices that name no bone of the skeleton are written as -1 (the reader rejects them "
                      "otherwise)",
                      item);
          bone = -1;
        }
      }
      bool exact = true;
      const float storedV = StoredV(t.V, exact);
      if (!exact) ++vInexact_;
      out_.Int(static_cast<long long>(j)).Space();
      out_.Number(p.x, item).Space().Number(p.y, item).Space().Number(p.z, item).Space();
      out_.Number(t.U, item).Space().Number(storedV, item).Space().Int(bone).End();
    }

    // Corners: the part's vertex and normal index of each. A corner whose
    // normal index names no normal takes normal 0 (a zero normal is written
    // when the part has none).
    std::vector<uint32_t> corners;
    corners.reserve(6 * part.Triangles.size());
    bool strayNormal = false;
    for (size_t t : part.Triangles)
      for (size_t k = 0; k < 6; ++k) {
        const size_t at = 3 * t + k % 3;
        if (k < 3) {
          const size_t v = mesh.Indices[at];
          corners.push_back(part.All ? static_cast<uint32_t>(v) : vertexSlot[v]);
          continue;
        }
        const size_t n = at < mesh.NormalIndices.size() ? mesh.NormalIndices[at] : mesh.Normals.size();
        if (n >= mesh.Normals.size()) {
          strayNormal = true;
          corners.push_back(0);
        } else {
          corners.push_back(part.All ? static_cast<uint32_t>(n) : normalSlot[n]);
        }
      }
    if (strayNormal)
      losses_.Add("normal indices that name no normal are written as 0 (the reader rejects them otherwise)", item);
    const bool zeroNormal = strayNormal && normals.empty();

    out_.Int(static_cast<long long>(normals.size() + (zeroNormal ? 1 : 0))).End();
    for (size_t n : normals) {
      const TVector3& normal = mesh.Normals[n];
      out_.Number(normal.x, item).Space().Number(normal.y, item).Space().Number(normal.z, item).End();
    }
    if (zeroNormal) out_.Text("0 0 0").End();

    out_.Int(static_cast<long long>(part.Triangles.size())).End();
    for (size_t i = 0; i < part.Triangles.size(); ++i) {
      out_.Int(static_cast<long long>(i));
      for (size_t k = 0; k < 6; ++k) out_.Space().Int(corners[6 * i + k]);
      out_.End();
    }
    if (mesh.Pivot.x != 0.0f || mesh.Pivot.y != 0.0f || mesh.Pivot.z != 0.0f)
      losses_.Add("pivots are not stored (they are already subtracted from the vertices)", item);
  }

  void WriteMaterials() {
    out_.Text("Materials: ").Int(static_cast<long long>(materialCount_)).End();
    static const T3dsMaterial kDefault(nullptr);
    for (size_t i = 0; i < materialCount_; ++i) {
      const T3dsMaterial& m = model_.Materials[i] ? *model_.Materials[i] : kDefault;
      const std::string item = DescribeObject("material", i, m.Name);
      out_.Quoted(m.Name, "material names", item).End();
      Colour(m.Ambient, 1.0f, item).End();
      Colour(m.Diffuse, m.Alpha, item).End();
      Colour(m.Specular, 1.0f, item).End();
      out_.Text("0 0 0 1").End();  // not read
      out_.Text("0").End();        // not read
      out_.Number(m.BumpStrength, item).End();
      MapName(m.HasTexture, m.TextureName, "texture", item);
      MapName(m.HasBumpMap, m.BumpMapName, "bump-map", item);

      // The loader sets each colour's flag when the colour is not black.
      auto lit = [](const TColourBGR& c) { return c[0] != 0.0f || c[1] != 0.0f || c[2] != 0.0f; };
      if (m.HasAmbient != lit(m.Ambient))
        losses_.Add("HasAmbient is stored as \"the ambient colour is not black\", which differs here (drawing then "
                    "takes a different ambient colour)",
                    item);
      if (m.HasDiffuse != lit(m.Diffuse) || m.HasSpecular != lit(m.Specular))
        losses_.Add("HasDiffuse and HasSpecular are stored as \"the colour is not black\", which differs here", item);
      if (m.HasOpacityMap || !m.OpacityMapName.empty()) losses_.Add("opacity maps are not stored", item);
      if (m.TwoSided) losses_.Add("the two-sided flag is not stored", item);
    }
  }

  TTextOut& Colour(const TColourBGR& colour, float fourth, const std::string& item) {
    return out_.Number(colour[2], item).Space().Number(colour[1], item).Space().Number(colour[0], item).Space().Number(
        fourth, item);
  }

  // The loader sets the map's flag exactly when the name is not empty.
  void MapName(bool has, const std::string& name, const char* kind, const std::string& item) {
    if (has && name.empty())
      losses_.Add(std::string(kind) + " maps with an empty file name cannot be stored: the material reads back "
                                      "without that map",
                  item);
    if (!has && !name.empty())
      losses_.Add(std::string(kind) + " file names of materials that do not use them are not stored", item);
    out_.Quoted(has ? name : std::string(), "map file names", item).End();
  }

  void WriteSkeleton() {
    if (model_.Skeletons.size() > 1 || Count(model_.NumSkeletons) > 1)
      losses_.Add("only the active skeleton is stored", std::to_string(model_.Skeletons.size()) + " skeletons");
    if (!skeleton_) {
      out_.Text("Bones: 0").End();
      return;
    }
    const TSkeleton& s = *skeleton_;
    out_.Text("Frames: ").Int(s.NumFrames).End();
    out_.Text("Frame: ").Int(s.CurrentFrame).End();
    if (s.FrameTime != kDefaultFrameTime)
      losses_.Add("the frame time is not stored (the reader plays keys at 30 frames a second)", "");
    const std::vector<std::string> names = BoneNames(s);
    out_.Text("Bones: ").Int(static_cast<long long>(boneCount_)).End();
    static const T3dsBone kEmpty(nullptr);
    for (size_t b = 0; b < boneCount_; ++b) {
      const T3dsBone& bone = s.Bones[b] ? *s.Bones[b] : kEmpty;
      const std::string item = DescribeObject("bone", b, bone.BoneName);
      out_.Quoted(names[b], "bone names", item).End();
      out_.Quoted(ParentLine(s, bone, names), "bone names", item).End();
      out_.Text("0 ");
      out_.Number(bone.Translation.x, item).Space().Number(bone.Translation.y, item).Space();
      out_.Number(bone.Translation.z, item).Space().Number(bone.Rotation.x, item).Space();
      out_.Number(bone.Rotation.y, item).Space().Number(bone.Rotation.z, item).End();
      // A motion capture's keys replace the bone's rest transform and turn in
      // the order of its channels; the format's keys move the bone within
      // its rest frame and turn in one order. Keys that hold data are
      // rewritten so that they give the same poses.
      const bool relative = bone.ChannelLayout != 0;
      const bool moves = relative && KeysHoldData(bone.TranslateKeys, bone.NumTranslateKeys);
      const bool turns = relative && KeysHoldData(bone.RotateKeys, bone.NumRotateKeys);
      Keys(bone.TranslateKeys, bone.NumTranslateKeys, item, [&](const TVector3& v) {
        return moves ? TranslationWithinRest(bone, v) : v;
      });
      const TAxisOrder* channels = ChannelAxisOrder(bone.ChannelLayout);
      const TAxisOrder order = channels ? *channels : kAnglesOrder;
      Keys(bone.RotateKeys, bone.NumRotateKeys, item, [&](const TVector3& v) {
        return turns ? RotationWithinRest(bone, v, order) : v;
      });
      if (moves || turns) rewrittenKeys_ = true;
    }
  }

  // The text skeleton loader finds a parent by name (the first bone of that
  // name, letters compared without regard to case). Names that would find
  // another bone than the one the skeleton links are made unique.
  std::vector<std::string> BoneNames(const TSkeleton& s) {
    std::vector<std::string> names(boneCount_);
    std::map<std::string, size_t> first;  // folded name -> first bone
    bool clash = false;
    for (size_t b = 0; b < boneCount_; ++b) {
      names[b] = s.Bones[b] ? s.Bones[b]->BoneName : std::string();
      auto [it, inserted] = first.try_emplace(AsciiUpperCase(names[b]), b);
      // A bone that is some bone's parent must be the first of its name (and
      // an empty name reads as "no parent").
      if ((!inserted || names[b].empty()) && IsParent(s, b)) clash = true;
    }
    if (!clash) return names;
    losses_.Add("bone names that several bones share (letters compared without regard to case) are made unique "
                "(NAME.2, NAME.3, ...), since the format links a bone to its parent by name",
                "");
    first.clear();
    for (size_t b = 0; b < boneCount_; ++b) {
      std::string name = names[b].empty() ? std::string("bone") : names[b];
      for (size_t n = 2; first.count(AsciiUpperCase(name)); ++n)
        name = (names[b].empty() ? std::string("bone") : names[b]) + "." + std::to_string(n);
      first.emplace(AsciiUpperCase(name), b);
      names[b] = name;
    }
    return names;
  }

  bool IsParent(const TSkeleton& s, size_t b) const {
    for (size_t i = 0; i < boneCount_; ++i)
      if (s.Bones[i] && s.Bones[i]->Parent == s.Bones[b]) return true;
    return false;
  }

  // The parent line: the name of the bone the skeleton links as parent; for
  // a root, its own parent name when that finds no bone (as in the source),
  // else an empty line.
  std::string ParentLine(const TSkeleton& s, const T3dsBone& bone, const std::vector<std::string>& names) const {
    if (bone.Parent) {
      for (size_t i = 0; i < boneCount_; ++i)
        if (s.Bones[i] == bone.Parent) return names[i];
      return {};
    }
    for (const std::string& name : names)
      if (AsciiUpperCase(name) == AsciiUpperCase(bone.ParentName)) return {};
    return bone.ParentName;
  }

  // The translation key t, which replaces the rest translation, as the key
  // that moves the bone within its rest frame to the same place:
  // R^T (t - rest translation).
  static TVector3 TranslationWithinRest(const T3dsBone& bone, const TVector3& t) {
    TVector3 v{static_cast<float>(double{t.x} - bone.Translation.x), static_cast<float>(double{t.y} - bone.Translation.y),
               static_cast<float>(double{t.z} - bone.Translation.z)};
    if (bone.Rotation.x != 0.0f || bone.Rotation.y != 0.0f || bone.Rotation.z != 0.0f) {
      clsMatrix rest;
      rest.SetRotationFromAngles(bone.Rotation.x, bone.Rotation.y, bone.Rotation.z);
      rest.ApplyInverseRotation(v);
    }
    return v;
  }

  // The rotation key `angles`, turned in `order` and replacing the rest
  // rotation, as angles in the format's order that turn the bone from its
  // rest rotation to the same one: rest^-1 x key.
  static TVector3 RotationWithinRest(const T3dsBone& bone, const TVector3& angles, const TAxisOrder& order) {
    TQuaternion rest = AnglesRotation(bone.Rotation, kAnglesOrder);
    rest.X = -rest.X;
    rest.Y = -rest.Y;
    rest.Z = -rest.Z;
    return AnglesOf(Multiply(rest, AnglesRotation(angles, order)));
  }

  template <typename Value>
  void Keys(const std::vector<TBoneKey>& keys, int32_t count, const std::string& item, const Value& value) {
    const size_t n = std::min(Count(count), keys.size());
    if (n != keys.size() || Count(count) != keys.size())
      losses_.Add("key arrays whose length differs from their count are written with the keys both hold", item);
    out_.Int(static_cast<long long>(n)).End();
    for (size_t k = 0; k < n; ++k) {
      const TBoneKey& key = keys[k];
      const TVector3 v = value(key.Value);
      out_.Int(key.Frame).Space().Number(v.x, item).Space().Number(v.y, item).Space().Number(v.z, item).End();
      if (key.Source.x != 0.0f || key.Source.y != 0.0f || key.Source.z != 0.0f) sourceValues_ = true;
    }
  }

  void NoteModelLosses() {
    if (rewrittenKeys_)
      losses_.Add("motion-capture keys are written as moves within the rest pose, turned in the format's one axis "
                  "order: the poses are the same within float rounding, the key values are not",
                  "");
    if (sourceValues_)
      losses_.Add("the motion-capture source values of the keys are not stored (their values in radians are)", "");
    if (model_.Meshes.size() > meshCount_)
      losses_.Add("mesh entries beyond NumMeshes (" + std::to_string(model_.NumMeshes) + ") are not drawn and not stored",
                  std::to_string(model_.Meshes.size() - meshCount_) + " entries");
    if (model_.Materials.size() != Count(model_.NumMaterials))
      losses_.Add("NumMaterials (" + std::to_string(model_.NumMaterials) + ") differs from the length of the material "
                  "list; " + std::to_string(materialCount_) + " are stored",
                  "");
    if (model_.Scale != 0.0f && model_.Scale != 1.0f)
      losses_.Add("the scale is not stored (it is already applied to the vertices)", "");
  }

  const TAll3dsMesh& model_;
  TConversionNotes& losses_;
  TTextOut out_;
  const TSkeleton* skeleton_;
  size_t materialCount_ = 0;
  size_t meshCount_ = 0;
  size_t boneCount_ = 0;
  size_t boundInexact_ = 0;
  size_t vInexact_ = 0;
  bool sourceValues_ = false;
  bool rewrittenKeys_ = false;
};

}  // namespace

std::string SaveTextToString(const TAll3dsMesh& model, std::vector<std::string>* warnings) {
  TConversionNotes losses;
  std::string text = TTextModelWriter(model, losses).Write();
  if (warnings) losses.Report(*warnings);
  return text;
}

void SaveTextToFile(const TAll3dsMesh& model, const std::string& fileName, std::vector<std::string>* warnings) {
  WriteFileSafely(fileName, SaveTextToString(model, warnings));
}

}  // namespace ketrel2
