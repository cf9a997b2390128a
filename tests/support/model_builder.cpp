/*
 * Appends hand-built geometry, materials and bones to a model in memory and keeps its counters in
 * step with its lists. The box, floor and strip builders only collect vertices and triangles and
 * pass them to AddMesh, which fills the per-vertex and per-corner lists and enters the mesh in the
 * draw order. Triangle corners are 16-bit vertex numbers, which limits how many vertices one mesh
 * can address.
 */
#include "tests/support/model_builder.h"

#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

T3dsMesh* AddMesh(TAll3dsMesh& model, const std::vector<TVector3>& vertices, const std::vector<TTriangle>& triangles,
                  uint16_t material, const std::vector<TVector3>& normals, const std::vector<TTexCoord>& texCoords) {
  T3dsMesh* mesh = model.CreateMesh();
  mesh->Vertices = vertices;
  mesh->NumVertices = static_cast<int32_t>(vertices.size());
  // A given list is taken as it is, so it needs one normal per vertex: the corners below use the
  // vertex number as the normal number too.
  mesh->Normals = normals.empty() ? std::vector<TVector3>(vertices.size(), TVector3{0, 0, 1}) : normals;
  mesh->TexCoords = texCoords.empty() ? std::vector<TTexCoord>(vertices.size()) : texCoords;
  mesh->VertexBones.assign(vertices.size(), -1);
  for (const TTriangle& t : triangles) {
    mesh->Faces.push_back(MakeFace(t[0], t[1], t[2], t[0], t[1], t[2]));
    for (uint16_t v : t) {
      mesh->Indices.push_back(v);
      mesh->NormalIndices.push_back(v);
    }
  }
  mesh->NumIndices = static_cast<int32_t>(mesh->Indices.size());
  if (!triangles.empty()) mesh->FaceMaterials.assign(triangles.size(), material);
  // The count before the increment is the index the new mesh is about to get, so with two meshes
  // present the entry is 2. This relies on NumMeshes matching the length of Meshes.
  model.DrawOrder.push_back(model.NumMeshes);
  model.Meshes.push_back(mesh);
  ++model.NumMeshes;
  return mesh;
}

T3dsMaterial* AddMaterial(TAll3dsMesh& model, float red, float green, float blue) {
  T3dsMaterial* material = model.CreateMaterial();
  // Diffuse is stored blue first, so pure red (1, 0, 0) becomes {0, 0, 1}.
  material->Diffuse = {blue, green, red};
  material->HasDiffuse = true;
  // Named from the count before the increment, so the first material of an empty model is
  // "material0".
  material->Name = "material" + std::to_string(model.NumMaterials);
  model.Materials.push_back(material);
  ++model.NumMaterials;
  return material;
}

T3dsMesh* AddBox(TAll3dsMesh& model, TVector3 lo, TVector3 hi, uint16_t material) {
  std::vector<TVector3> vertices;
  std::vector<TVector3> normals;
  std::vector<TTriangle> triangles;
  // Each side: its outward normal and four corners counter-clockwise seen
  // from outside.
  auto side = [&](TVector3 n, TVector3 a, TVector3 b, TVector3 c, TVector3 d) {
    // Taken before the four corners are added. The third side starts at 8 and gets the triangles
    // 8, 9, 10 and 8, 10, 11.
    auto base = static_cast<uint16_t>(vertices.size());
    for (const TVector3& v : {a, b, c, d}) {
      vertices.push_back(v);
      normals.push_back(n);
    }
    triangles.push_back({base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
    triangles.push_back({base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
  };
  // The corner orders below face outwards only while lo is smaller than hi on each axis; swapping
  // one pair would turn the triangles inwards.
  side({0, 0, 1}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z});
  side({0, 0, -1}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z});
  side({1, 0, 0}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z});
  side({-1, 0, 0}, {lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z});
  side({0, 1, 0}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z});
  side({0, -1, 0}, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z});
  return AddMesh(model, vertices, triangles, material, normals);
}

T3dsMesh* AddFloor(TAll3dsMesh& model, float x0, float y0, float x1, float y1, float z, int n, uint16_t material) {
  std::vector<TVector3> vertices;
  std::vector<TTexCoord> texCoords;
  std::vector<TTriangle> triangles;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      // n must be at least 1, since both coordinates divide by it.
      float u = static_cast<float>(i) / static_cast<float>(n);
      float v = static_cast<float>(j) / static_cast<float>(n);
      vertices.push_back({x0 + (x1 - x0) * u, y0 + (y1 - y0) * v, z});
      texCoords.push_back({u, v});
    }
  // Vertices lie row by row, n + 1 to a row: with n = 2, at(1, 1) is 4. The numbers fit 16 bits up
  // to n = 255, which gives 65536 vertices.
  auto at = [n](int i, int j) { return static_cast<uint16_t>(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return AddMesh(model, vertices, triangles, material, {}, texCoords);
}

T3dsBone* AddOneBoneSkeleton(TAll3dsMesh& model, const TMatrix44& matrix) {
  TSkeleton* skeleton = model.CreateSkeleton();
  T3dsBone* bone = skeleton->CreateBone();
  bone->BoneName = "root";
  // The matrix is written straight into the bone, without BuildMatrix, so Translation and Rotation
  // are not set to match it.
  bone->Matrix->WriteElements(matrix.data());
  skeleton->Bones.push_back(bone);
  skeleton->NumBones = 1;
  model.Skeletons.push_back(skeleton);
  ++model.NumSkeletons;
  return bone;
}

T3dsMesh* AddStrip(TAll3dsMesh& model, const std::vector<uint16_t>& materials) {
  std::vector<TVector3> vertices;
  std::vector<TTriangle> triangles;
  for (size_t t = 0; t < materials.size(); ++t) {
    auto base = static_cast<uint16_t>(vertices.size());
    float x = static_cast<float>(t);
    // Entry 2 gets the corners (2, 0, 0), (3, 0, 0) and (2, 1, 0) as vertices 6, 7 and 8.
    vertices.insert(vertices.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
    triangles.push_back({base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
  }
  T3dsMesh* mesh = AddMesh(model, vertices, triangles);
  // Replaces the kNoMaterial entries AddMesh filled in; the length still fits, as there is one
  // triangle per entry.
  mesh->FaceMaterials = materials;
  return mesh;
}

T3dsBone* AddBone(TSkeleton& skeleton, const std::string& name, const std::string& parent, TVector3 translation,
                  TVector3 rotation) {
  T3dsBone* bone = skeleton.CreateBone();
  bone->BoneName = name;
  // Only the parent's name is recorded; the Parent link is not set here.
  bone->ParentName = parent;
  bone->Translation = translation;
  bone->Rotation = rotation;
  skeleton.Bones.push_back(bone);
  skeleton.NumBones = static_cast<int32_t>(skeleton.Bones.size());
  return bone;
}

void BuildBoneMatrices(TSkeleton& skeleton) {
  for (T3dsBone* bone : skeleton.Bones) bone->BuildMatrix();
}

}  // namespace ketrel2
