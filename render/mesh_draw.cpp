// Mesh drawing in immediate mode: DrawModel walks the meshes in draw order,
// DrawMesh sends every triangle as its own glBegin/glEnd block with one
// normal, two texture-coordinate sets and one vertex per corner. Materials are
// applied only when the material index changes; bone-bound corners are moved
// back from bone space through their bone's matrix; the second texture
// coordinates are the first ones shifted towards the light by the material's
// BumpStrength (emboss bump mapping, set up by ApplyMaterial).
//
// Touches GL only through the `gl` table and never changes the mesh. Drawing
// stays inside the arrays it reads: a triangle that names a vertex, normal or
// texture coordinate the mesh does not have is left out, a material index
// outside the model's materials applies nothing, and a bone index outside the
// active skeleton leaves the corner where it is stored. The loaders keep their
// models consistent; these guards are for models built in code or damaged.
#include "ketrel2/render/mesh_draw.h"

#include "ketrel2/model/model.h"
#include "ketrel2/render/gl.h"
#include "ketrel2/model/bone_placement.h"
#include "ketrel2/render/material_state.h"

namespace ketrel2 {

namespace {

// Index the current material starts from in every DrawMesh call, so that the
// first triangle of each mesh applies its material.
constexpr int32_t kNoCurrentMaterial = 999;

template <typename T>
bool InRange(const std::vector<T>& list, size_t index) {
  return index < list.size();
}

}  // namespace

void DrawModel(TAll3dsMesh& model) {
  gl.PushMatrix();
  for (int32_t k = 0; k < model.NumMeshes; ++k) {
    if (!InRange(model.DrawOrder, static_cast<size_t>(k))) break;
    int32_t index = model.DrawOrder[static_cast<size_t>(k)];
    if (index < 0 || !InRange(model.Meshes, static_cast<size_t>(index))) continue;
    T3dsMesh* mesh = model.Meshes[static_cast<size_t>(index)];
    if (mesh != nullptr) DrawMesh(*mesh);
  }
  gl.PopMatrix();
}

void DrawMesh(T3dsMesh& mesh) {
  gl.PushMatrix();
  int32_t currentIndex = kNoCurrentMaterial;
  // The material this call last applied: it decides the bump offsets, and it
  // stays in force across triangles whose material index is not valid.
  const T3dsMaterial* current = nullptr;
  const bool usesMaterials = !mesh.FaceMaterials.empty() && mesh.FaceMaterials[0] != kNoMaterial;
  const TSkeleton* skeleton = DrawingSkeleton(mesh.Owner, mesh);

  for (int32_t i = 0; i < mesh.NumIndices - 1; i += 3) {
    const size_t f = static_cast<size_t>(i / 3);
    const size_t first = static_cast<size_t>(i);
    if (!InRange(mesh.Faces, f) || !InRange(mesh.Indices, first + 2) || !InRange(mesh.NormalIndices, first + 2)) break;
    const T3dsFace& face = mesh.Faces[f];

    // a. Material, applied when the index changes.
    if (usesMaterials) {
      int32_t m = InRange(mesh.FaceMaterials, f) ? mesh.FaceMaterials[f] : kNoMaterial;
      if (m != currentIndex) {
        currentIndex = m;
        if (mesh.Owner != nullptr && m < mesh.Owner->NumMaterials && InRange(mesh.Owner->Materials, static_cast<size_t>(m))) {
          T3dsMaterial* material = mesh.Owner->GetMaterial(m);
          if (material != nullptr) {
            ApplyMaterial(*material);
            current = material;
          }
        }
      }
    }

    // b. Positions; a triangle naming data the mesh lacks is left out.
    TVector3 p[3];
    bool complete = true;
    for (size_t k = 0; k < 3; ++k) {
      uint16_t v = face.Vertex[k];
      uint16_t t = mesh.Indices[first + k];
      uint16_t n = mesh.NormalIndices[first + k];
      if (!InRange(mesh.Vertices, v) || !InRange(mesh.TexCoords, t) || !InRange(mesh.Normals, n)) {
        complete = false;
        break;
      }
      p[k] = mesh.Vertices[v];
    }
    if (!complete) continue;

    // c. Skinning: bone-space corners back into model space, v = R v' + t.
    if (skeleton != nullptr) {
      for (size_t k = 0; k < 3; ++k) {
        uint16_t t = mesh.Indices[first + k];
        if (!InRange(mesh.VertexBones, t)) continue;
        if (const clsMatrix* matrix = BoneMatrix(*skeleton, mesh.VertexBones[t])) {
          PlaceBoundVertex(*matrix, p[k]);
        }
      }
    }

    // d. Bump offsets: the unit direction from each corner towards the light.
    // A corner lying on the light has no direction and gets no offset.
    TVector3 d[3]{};
    long double s = 0.0L;
    if (current != nullptr && current->HasBumpMap) {
      s = current->BumpStrength;
      for (size_t k = 0; k < 3; ++k) {
        TVector3 towardsLight;
        SubtractVectors(SceneLightPosition, p[k], towardsLight);
        NormaliseVector(towardsLight, d[k]);
      }
    }

    // e. One block per triangle, so a material can change between two.
    gl.Begin(GL_TRIANGLES);
    for (size_t k = 0; k < 3; ++k) {
      const TVector3& normal = mesh.Normals[mesh.NormalIndices[first + k]];
      const TTexCoord& tex = mesh.TexCoords[mesh.Indices[first + k]];
      const GLfloat normalArray[3] = {normal.x, normal.y, normal.z};
      const GLfloat vertexArray[3] = {p[k].x, p[k].y, p[k].z};
      gl.Normal3fv(normalArray);
      gl.MultiTexCoord2f(GL_TEXTURE0, tex.U, tex.V);
      gl.MultiTexCoord2f(GL_TEXTURE1, static_cast<GLfloat>(tex.U + d[k].x * s),
                         static_cast<GLfloat>(tex.V + d[k].y * s));
      gl.Vertex3fv(vertexArray);
    }
    gl.End();
  }
  gl.PopMatrix();
}

}  // namespace ketrel2
