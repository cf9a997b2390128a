// Primitives to meshes: the corners, the world placement, the cut into
// pieces of at most 65536 vertices and the mesh's lists.
#include "ketrel2/gltf_reader/mesh_import.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ketrel2/io/fresh_pages.h"
#include "ketrel2/io/in_parallel.h"
#include "ketrel2/io/load_budget.h"
#include "ketrel2/model/model.h"
#include "ketrel2/skeleton/skeleton.h"

namespace ketrel2 {

namespace gltf {

namespace {

// glTF's numbers for primitive modes. The smaller ones, 0 to 3, are points and the kinds of lines,
// which ImportMeshes sorts out by comparing with kTriangles.
constexpr int kTriangles = 4, kStrip = 5;
[[maybe_unused]] constexpr int kFan = 6;  // what a primitive that is neither of the two above is here
// 65536 vertices are numbered 0 to 65535, just what the uint16_t indices of a mesh can hold. The
// casts to uint16_t in AddMesh and FillFast rest on this limit.
constexpr size_t kMaxMeshVertices = 0x10000;
// glTF's component type codes, handed to Require as the types an accessor may have.
constexpr int kUnsignedByte = 5121, kUnsignedShort = 5123, kUnsignedInt = 5125, kFloat = 5126;

// Heap of one library vertex (position, texture coordinate, normal, bone)
// and of one triangle (face, three vertex and three normal indices, its
// material).
constexpr int64_t kVertexBytes = sizeof(TVector3) * 2 + sizeof(TTexCoord) + sizeof(int32_t);
constexpr int64_t kTriangleBytes = sizeof(T3dsFace) + 6 * sizeof(uint16_t) + sizeof(uint16_t);

// Working copy of a primitive that FillFast does not take. ImportMeshes loads it in the node's own
// space, PlaceRigid or PlaceSkinned moves it into the world in place, and AddMeshes cuts it into
// library meshes.
struct TPrimitiveData {
  std::string Place;
  std::string Name;
  size_t NumVertices = 0;
  std::vector<float> Positions;  // world, 3 per vertex
  std::vector<float> Normals;    // world, 3 per vertex; empty: flat normals
  std::vector<float> TexCoords;  // 2 per vertex, v turned back; empty: (0, 0)
  std::vector<int32_t> Bones;    // bone per vertex; empty: none bound
  // Values count into the per-vertex lists above and are below NumVertices, which Triangles
  // checks. The length is a multiple of 3.
  std::vector<uint32_t> Corners; // 3 per triangle
  uint16_t Material = kNoMaterial;
};

// The corners of the primitive's triangles, from its indices (or 0..n-1),
// turned into a list for strips and fans.
std::vector<uint32_t> Triangles(const TJsonValue& primitive, int mode, const TAccessors& accessors,
                                size_t numVertices, TLoadBudget& budget, TConversionNotes& notes,
                                const std::string& item) {
  const int64_t indexAccessor = primitive.Index("indices", accessors.Size(), "accessors");
  std::vector<uint32_t> indices;
  if (indexAccessor >= 0) {
    const auto a = static_cast<size_t>(indexAccessor);
    accessors.Require(a, {"SCALAR"}, {kUnsignedByte, kUnsignedShort, kUnsignedInt}, "indices");
    // The indices are checked here once, so the code that follows can use them to address the
    // vertex lists without a test of its own.
    indices = accessors.Integers(a);
    for (size_t i = 0; i < indices.size(); ++i)
      if (indices[i] >= numVertices)
        FailAt(accessors.Info(a).Place, "index " + std::to_string(indices[i]) + " (entry " + std::to_string(i) +
                                            ") is out of range of the " + std::to_string(numVertices) + " vertices of " +
                                            primitive.Place());
  } else {
    budget.ChargeList(static_cast<int64_t>(numVertices), sizeof(uint32_t), "a glTF primitive's corners");
    indices.resize(numVertices);
    for (size_t i = 0; i < numVertices; ++i) indices[i] = static_cast<uint32_t>(i);
  }
  if (mode == kTriangles) {
    if (indices.size() % 3 != 0) {
      notes.Add("triangle lists whose length is not a multiple of 3 lose their last corners", item);
      // Eight corners become six: two whole triangles stay and the two corners left over go.
      indices.resize(indices.size() - indices.size() % 3);
    }
    return indices;
  }
  std::vector<uint32_t> out;
  // Also guards the subtraction below, which is unsigned and would wrap round for fewer than two
  // corners.
  if (indices.size() < 3) return out;
  // After the first two corners each further one closes a triangle, so 5 corners give 3 triangles.
  const size_t n = indices.size() - 2;
  // Charged for the full count; triangles dropped in the loop can make the list shorter, never
  // longer.
  budget.ChargeList(static_cast<int64_t>(3 * n), sizeof(uint32_t), "a glTF primitive's corners");
  out.reserve(3 * n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t a, b, c;
    if (mode == kStrip) {
      // Every other triangle of a strip runs the other way round.
      a = indices[i];
      // For i = 0 this takes corners 0, 1, 2, for i = 1 corners 1, 3, 2 and for i = 2 corners 2,
      // 3, 4, so all of them face the same side.
      b = indices[i + 1 + i % 2];
      c = indices[i + 2 - i % 2];
    } else {
      // A fan turns about its first corner: i = 0 gives corners 1, 2, 0 and i = 1 gives 2, 3, 0.
      a = indices[i + 1];
      b = indices[i + 2];
      c = indices[0];
    }
    // Strips join their runs with triangles of no area: those are dropped.
    if (a == b || b == c || a == c) continue;
    out.insert(out.end(), {a, b, c});
  }
  return out;
}

// Scales a vector of three floats to length one in place. The squares are summed in double, where
// those of large floats still fit. A vector of length zero, or one with a NaN or infinite part, is
// left as it is, so nothing is divided by zero.
void Normalise(float* v) {
  const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
  if (length > 0.0 && std::isfinite(length))
    for (int k = 0; k < 3; ++k) v[k] = static_cast<float>(v[k] / length);
}

// Positions and normals through one transform.
void PlaceRigid(TPrimitiveData& data, const TTransform& world) {
  // An exact comparison with a default transform. When it holds the positions stay bit for bit as
  // read, and only the normals are brought to length one.
  const bool identity = world.M == TTransform{}.M;
  if (identity) {
    for (size_t i = 0; i < data.Normals.size() / 3; ++i) Normalise(&data.Normals[3 * i]);
    return;
  }
  for (size_t i = 0; i < data.NumVertices; ++i) {
    float* p = &data.Positions[3 * i];
    const auto q = world.Point({p[0], p[1], p[2]});
    for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(q[static_cast<size_t>(k)]);
  }
  for (size_t i = 0; i < data.Normals.size() / 3; ++i) {
    float* n = &data.Normals[3 * i];
    const auto m = world.Normal({n[0], n[1], n[2]});
    for (int k = 0; k < 3; ++k) n[k] = static_cast<float>(m[static_cast<size_t>(k)]);
    // The transform may scale, so the length is put right after it and not before.
    Normalise(n);
  }
  // A mirroring transform turns the triangles inside out: their corners
  // run the other way round.
  if (world.Determinant3() < 0.0)
    for (size_t t = 0; t + 2 < data.Corners.size(); t += 3) std::swap(data.Corners[t + 1], data.Corners[t + 2]);
}

// Positions and normals through the joints at rest; each vertex bound to
// the bone of its largest weight.
void PlaceSkinned(TPrimitiveData& data, const TJsonValue& attributes, const TAccessors& accessors,
                  const TSkinJoints& skin, const TTransform& world, TConversionNotes& notes, const std::string& item) {
  const int64_t jointAccessor = attributes.Index("JOINTS_0", accessors.Size(), "accessors");
  const int64_t weightAccessor = attributes.Index("WEIGHTS_0", accessors.Size(), "accessors");
  // Both casts need accessors that exist: ImportMeshes comes here only when JOINTS_0 and WEIGHTS_0
  // are both present.
  const auto j = static_cast<size_t>(jointAccessor), w = static_cast<size_t>(weightAccessor);
  accessors.Require(j, {"VEC4"}, {kUnsignedByte, kUnsignedShort}, "JOINTS_0");
  accessors.Require(w, {"VEC4"}, {kFloat, kUnsignedByte, kUnsignedShort}, "WEIGHTS_0");
  // The loop below reads four joints and four weights for each vertex of POSITION, so a shorter
  // accessor would be read past its end.
  for (size_t a : {j, w})
    if (accessors.Info(a).Count != data.NumVertices)
      FailAt(accessors.Info(a).Place, "holds " + std::to_string(accessors.Info(a).Count) + " elements, but POSITION of " +
                                          data.Place + " holds " + std::to_string(data.NumVertices));
  const std::vector<uint32_t> joints = accessors.Integers(j);
  const std::vector<float> weights = accessors.Floats(w);
  if (attributes.Member("JOINTS_1").Exists())
    notes.Add("more than four joints per vertex: the joints after the fourth are left out", item);
  // -1 stands for no bone, and stays for vertices that turn out to have no usable weights.
  data.Bones.assign(data.NumVertices, -1);
  size_t spread = 0;
  for (size_t v = 0; v < data.NumVertices; ++v) {
    // Starting below zero lets the first weight win even if it is 0, and the strict comparison
    // keeps the earlier joint on a tie: weights 0.5, 0.5, 0, 0 choose the first.
    double sum = 0.0, largest = -1.0;
    size_t top = 0;
    for (size_t k = 0; k < 4; ++k) {
      const uint32_t joint = joints[4 * v + k];
      const double weight = weights[4 * v + k];
      // All four joints have to be in range, those of weight 0 included, since the matrix and bone
      // lookups below do not check again.
      if (joint >= skin.Bones.size())
        FailAt(accessors.Info(j).Place, "joint " + std::to_string(joint) + " of vertex " + std::to_string(v) +
                                            " is out of range of the " + std::to_string(skin.Bones.size()) +
                                            " joints of the skin");
      // Written as a negation so that a NaN weight is refused too.
      if (!(weight >= 0.0)) FailAt(accessors.Info(w).Place, "vertex " + std::to_string(v) + " has a negative weight");
      sum += weight;
      if (weight > largest) largest = weight, top = k;
    }
    float* p = &data.Positions[3 * v];
    float* n = data.Normals.empty() ? nullptr : &data.Normals[3 * v];
    if (!(sum > 0.0) || !std::isfinite(sum)) {
      // No weight at all: the node's own transform.
      const auto q = world.Point({p[0], p[1], p[2]});
      for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(q[static_cast<size_t>(k)]);
      if (n) {
        const auto m = world.Normal({n[0], n[1], n[2]});
        for (int k = 0; k < 3; ++k) n[k] = static_cast<float>(m[static_cast<size_t>(k)]);
        Normalise(n);
      }
      // The vertex is placed by the node but keeps bone -1.
      continue;
    }
    // The margin lets rounding pass: weights 0.9995 and 0.0005 count as one joint, 0.7 and 0.3 as
    // spread.
    if (largest / sum < 0.999) ++spread;
    // The sums are kept apart from p and n, because each joint's matrix has to see the vertex as
    // the file gave it and not the part already blended.
    std::array<double, 3> position{}, normal{};
    for (size_t k = 0; k < 4; ++k) {
      // Dividing by the sum makes the shares add up to one: weights 2, 2, 0, 0 count as 0.5, 0.5,
      // 0, 0. Without it a vertex would be drawn towards or away from the origin.
      const double weight = weights[4 * v + k] / sum;
      if (weight == 0.0) continue;
      // Matrices is addressed by the same joint number as Bones, whose size was checked, so a skin
      // has to hold one matrix for each bone entry.
      const TTransform& m = skin.Matrices[joints[4 * v + k]];
      const auto q = m.Point({p[0], p[1], p[2]});
      for (size_t c = 0; c < 3; ++c) position[c] += weight * q[c];
      if (n) {
        const auto r = m.Normal({n[0], n[1], n[2]});
        // Each joint's normal is brought to length one before weighting. Otherwise a joint that
        // scales would pull the blend towards its own direction beyond its share.
        const double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        if (length > 0.0)
          for (size_t c = 0; c < 3; ++c) normal[c] += weight * r[c] / length;
      }
    }
    for (size_t c = 0; c < 3; ++c) p[c] = static_cast<float>(position[c]);
    if (n) {
      for (size_t c = 0; c < 3; ++c) n[c] = static_cast<float>(normal[c]);
      // A blend of unit vectors that point different ways is shorter than one.
      Normalise(n);
    }
    // The joint number counts within the skin; skin.Bones turns it into the bone stored with the
    // vertex. All weights shape the resting position, but the binding keeps this one bone.
    data.Bones[v] = skin.Bones[joints[4 * v + top]];
  }
  if (spread)
    notes.Add("vertices whose weights spread over several joints are bound to the joint of the largest weight alone",
              item + " (" + std::to_string(spread) + " vertices)");
}

// One library mesh from the triangles [first, last) of the primitive.
void AddMesh(const TPrimitiveData& data, size_t first, size_t last, std::vector<int32_t>& local,
             std::vector<uint32_t>& used, TAll3dsMesh& model, TLoadBudget& budget) {
  // Needs local to hold -1 throughout on entry, one entry for each vertex of the primitive. The
  // caller passes the same two lists for piece after piece, which spares new allocations.
  used.clear();
  for (size_t c = 3 * first; c < 3 * last; ++c) {
    const uint32_t v = data.Corners[c];
    // Vertices are numbered in the order the corners first name them: corners 7, 2, 7, 9 give 7
    // the number 0, 2 the number 1 and 9 the number 2, and used becomes 7, 2, 9.
    if (local[v] < 0) {
      local[v] = static_cast<int32_t>(used.size());
      used.push_back(v);
    }
  }
  const size_t vertices = used.size(), triangles = last - first;
  // The charge comes before the mesh is made, so a refusal leaves no mesh of this piece in the
  // model.
  budget.Charge(static_cast<int64_t>(vertices) * kVertexBytes + static_cast<int64_t>(triangles) * kTriangleBytes +
                    static_cast<int64_t>(sizeof(T3dsMesh)) + kPerObjectBytes,
                "a glTF primitive as a mesh");
  T3dsMesh* mesh = model.CreateMesh();
  model.Meshes.push_back(mesh);
  // NumMeshes still holds the old count here, which is the index of the mesh just added. It has to
  // be raised after this line: with 3 meshes in place the new one is entered as 3.
  model.DrawOrder.push_back(model.NumMeshes);
  model.NumMeshes = static_cast<int32_t>(model.Meshes.size());
  mesh->Name = data.Name;
  mesh->NumVertices = static_cast<int32_t>(vertices);
  mesh->NumIndices = static_cast<int32_t>(3 * triangles);
  mesh->Vertices.resize(vertices);
  mesh->TexCoords.resize(vertices);
  mesh->VertexBones.assign(vertices, -1);
  for (size_t i = 0; i < vertices; ++i) {
    const uint32_t v = used[i];
    mesh->Vertices[i] = {data.Positions[3 * v], data.Positions[3 * v + 1], data.Positions[3 * v + 2]};
    if (!data.TexCoords.empty()) mesh->TexCoords[i] = {data.TexCoords[2 * v], data.TexCoords[2 * v + 1]};
    if (!data.Bones.empty()) mesh->VertexBones[i] = data.Bones[v];
  }
  mesh->Indices.resize(3 * triangles);
  mesh->Faces.resize(triangles);
  for (size_t t = 0; t < triangles; ++t) {
    // Corners are addressed from the start of the primitive, the mesh's lists from the start of
    // the piece, hence first + t on one side and t on the other.
    const uint32_t* c = &data.Corners[3 * (first + t)];
    const auto a = static_cast<uint16_t>(local[c[0]]), b = static_cast<uint16_t>(local[c[1]]),
               d = static_cast<uint16_t>(local[c[2]]);
    mesh->Indices[3 * t] = a;
    mesh->Indices[3 * t + 1] = b;
    mesh->Indices[3 * t + 2] = d;
    // A vertex and its normal share one number, because the normals are stored per vertex in the
    // same order.
    mesh->Faces[t] = MakeFace(a, b, d, a, b, d);
  }
  mesh->FaceMaterials.assign(triangles, data.Material);
  if (data.Material != kNoMaterial) mesh->GroupMaterialNames.push_back(model.Materials[data.Material]->Name);
  // Comes after the vertices, faces and counts are set, since normals the file does not give are
  // worked out from the mesh itself.
  if (data.Normals.empty()) {
    mesh->CalcNormals();
  } else {
    mesh->NormalIndices = mesh->Indices;
    mesh->Normals.resize(vertices);
    for (size_t i = 0; i < vertices; ++i) {
      const uint32_t v = used[i];
      mesh->Normals[i] = {data.Normals[3 * v], data.Normals[3 * v + 1], data.Normals[3 * v + 2]};
    }
  }
  // Puts back the -1 for the next piece. Only the entries this piece used are touched, so many
  // small pieces of a large primitive do not each pay for the whole map.
  for (uint32_t v : used) local[v] = -1;
  mesh->CalcBounds();
}

// The primitive's triangles in pieces of at most 65536 vertices each.
void AddMeshes(const TPrimitiveData& data, TAll3dsMesh& model, TLoadBudget& budget, TConversionNotes& notes,
               const std::string& item) {
  const size_t triangles = data.Corners.size() / 3;
  // Happens when the list is too short or when a strip's or fan's triangles were all dropped. No
  // mesh is made then.
  if (triangles == 0) return;
  budget.ChargeList(static_cast<int64_t>(data.NumVertices), 2 * sizeof(int32_t), "a glTF primitive's vertex map");
  // Covers the whole primitive and is made once; AddMesh hands it back filled with -1.
  std::vector<int32_t> local(data.NumVertices, -1);
  std::vector<uint32_t> used;
  std::vector<char> seen(data.NumVertices, 0);
  // first is the triangle the current piece starts with, fresh the number of different vertices it
  // has so far, and pieces the number of meshes already made.
  size_t first = 0, fresh = 0, pieces = 0;
  std::vector<uint32_t> touched;
  for (size_t t = 0; t < triangles; ++t) {
    // Counts the vertices this triangle would bring into the piece, each once. The search through
    // the triangle's earlier corners is for repeats: with nothing seen yet, corners 5, 5, 6 add 2
    // and not 3.
    size_t added = 0;
    for (size_t k = 0; k < 3; ++k) {
      const uint32_t v = data.Corners[3 * t + k];
      if (!seen[v] && std::find(data.Corners.begin() + static_cast<std::ptrdiff_t>(3 * t),
                                data.Corners.begin() + static_cast<std::ptrdiff_t>(3 * t + k), v) ==
                          data.Corners.begin() + static_cast<std::ptrdiff_t>(3 * t + k))
        ++added;
    }
    // Tested before the triangle is taken in. With 65535 vertices in the piece, a triangle that
    // adds one fills it to 65536 and stays; one that adds two would make 65537 and opens the next
    // piece.
    if (fresh + added > kMaxMeshVertices) {
      AddMesh(data, first, t, local, used, model, budget);
      ++pieces;
      // Clears just the marks that were set, for the same reason as in AddMesh.
      for (uint32_t v : touched) seen[v] = 0;
      touched.clear();
      // The triangle that did not fit starts the new piece, and the loop below counts its vertices
      // from zero. Vertices shared across the cut are stored in both meshes.
      first = t;
      fresh = 0;
    }
    for (size_t k = 0; k < 3; ++k) {
      const uint32_t v = data.Corners[3 * t + k];
      if (!seen[v]) {
        seen[v] = 1;
        touched.push_back(v);
        ++fresh;
      }
    }
  }
  // The last piece is never empty: it holds at least the triangle at which it was started.
  AddMesh(data, first, triangles, local, used, model, budget);
  if (pieces > 0)
    notes.Add("primitives with more vertices than a mesh can index (65536) are cut into several meshes",
              item + " (" + std::to_string(pieces + 1) + " meshes)");
}

// The common primitive, filled on a worker thread: a triangle list (indexed
// or not) of at most 65536 vertices, not skinned. Its mesh is made (and its
// memory charged) in file order first; the fill touches only the mesh and
// the accessors' bytes.
struct TFastJob {
  T3dsMesh* Mesh = nullptr;
  std::string Place;
  size_t NumVertices = 0;
  // Position, Normal, TexCoord and Index are accessor numbers, not data. The values are read when
  // the job runs, so a waiting job stays small.
  size_t Position = 0;
  // -1 for an attribute the primitive does not have.
  int64_t Normal = -1, TexCoord = -1, Index = -1;
  TTransform World;
  uint16_t Material = kNoMaterial;
};

// Room a worker reuses from one primitive to the next. Memory given back
// while other workers run costs them all (each unmapping interrupts every
// core the process runs on), so the fill keeps what it has.
struct TScratch {
  std::vector<uint32_t> Corners;
  // Mesh vertex of each file vertex, -1 for one that no corner uses.
  std::vector<int32_t> Local;
  std::vector<uint32_t> Kept;
  // A whole attribute as the file has it, read here when only some of its vertices are kept.
  std::vector<float> All;
};

// FillFast lets the accessors write floats straight into the mesh's lists; padding in either type
// would shift every element after the first.
static_assert(sizeof(TVector3) == 3 * sizeof(float), "positions are read as packed floats");
static_assert(sizeof(TTexCoord) == 2 * sizeof(float), "texture coordinates are read as packed floats");

size_t CornersOf(const TFastJob& job, const TAccessors& accessors) {
  return job.Index >= 0 ? accessors.Info(static_cast<size_t>(job.Index)).Count : job.NumVertices;
}

// The mesh's lists at their largest, made on one thread in file order before
// the workers start: the memory is mapped while nothing else runs, and the
// workers only fill it.
void ReserveFast(const TFastJob& job, const TAccessors& accessors) {
  T3dsMesh& mesh = *job.Mesh;
  // The sizes before unused vertices are left out, so the filled lists can be shorter than what is
  // reserved.
  const size_t vertices = job.NumVertices, corners = CornersOf(job, accessors), triangles = corners / 3;
  mesh.Vertices.reserve(vertices);
  mesh.TexCoords.reserve(vertices);
  mesh.VertexBones.reserve(vertices);
  mesh.Indices.reserve(corners);
  mesh.Faces.reserve(triangles);
  mesh.FaceMaterials.reserve(triangles);
  // Without normals in the file FillFast does not fill these two lists itself, so nothing is set
  // aside for them.
  if (job.Normal >= 0) {
    mesh.Normals.reserve(vertices);
    mesh.NormalIndices.reserve(corners);
  }
}

// Runs on a worker and throws on a bad index. The corners are read and checked first, then the
// vertices in use are settled, then attributes and faces are written, since both depend on the
// final numbering.
void FillFast(TFastJob& job, const TAccessors& accessors, TScratch& scratch) {
  T3dsMesh& mesh = *job.Mesh;
  const size_t count = job.NumVertices;
  // The corners, checked.
  std::vector<uint32_t>& corners = scratch.Corners;
  // clear keeps the memory, which is the point of the scratch lists.
  corners.clear();
  if (job.Index >= 0) {
    const auto a = static_cast<size_t>(job.Index);
    corners.resize(accessors.Info(a).Count);
    accessors.ReadIntegers(a, corners.data());
    for (size_t i = 0; i < corners.size(); ++i)
      if (corners[i] >= count)
        FailAt(accessors.Info(a).Place, "index " + std::to_string(corners[i]) + " (entry " + std::to_string(i) +
                                            ") is out of range of the " + std::to_string(count) + " vertices of " +
                                            job.Place);
  }
  const size_t numCorners = job.Index >= 0 ? corners.size() : count;
  const size_t triangles = numCorners / 3;
  const bool identity = job.World.M == TTransform{}.M;
  // Decided once for the primitive and applied to each triangle as it is written.
  const bool mirrored = job.World.Determinant3() < 0.0;

  // Vertices no corner uses are left out (a mesh's primitives share their
  // vertices in glTF; each is a mesh of its own here).
  std::vector<uint32_t>& kept = scratch.Kept;  // file vertex of each mesh vertex; empty: all, in order
  kept.clear();
  // Without indices every vertex is a corner, so there is nothing to leave out and kept stays
  // empty.
  if (job.Index >= 0) {
    std::vector<int32_t>& local = scratch.Local;
    local.assign(count, -1);
    size_t used = 0;
    for (uint32_t c : corners)
      if (local[c] < 0) local[c] = static_cast<int32_t>(used++);
    // The numbers given so far only mark which vertices are used. With 5 vertices and corners 4,
    // 0, 2, kept becomes 0, 2, 4 and the corners are rewritten as 2, 0, 1. If all are used, the
    // corners stand as they are.
    if (used < count) {
      // Numbered in the file's order, so that the mesh keeps its layout.
      kept.reserve(used);
      for (size_t v = 0; v < count; ++v)
        if (local[v] >= 0) {
          local[v] = static_cast<int32_t>(kept.size());
          kept.push_back(static_cast<uint32_t>(v));
        }
      for (uint32_t& c : corners) c = static_cast<uint32_t>(local[c]);
    }
  }
  // An empty kept can only mean that all vertices stay: a job has at least three corners, so some
  // vertex is always used.
  const size_t vertices = kept.empty() ? count : kept.size();
  // An attribute into the mesh's list, through the vertices kept.
  auto read = [&](size_t accessor, float* out, size_t width) {
    // The common case reads straight into the mesh. The detour through scratch is for attributes
    // that have to be thinned out.
    if (kept.empty()) {
      accessors.ReadFloats(accessor, out);
      return;
    }
    std::vector<float>& all = scratch.All;
    all.resize(count * width);
    accessors.ReadFloats(accessor, all.data());
    for (size_t i = 0; i < kept.size(); ++i)
      std::copy_n(all.data() + kept[i] * width, width, out + i * width);
  };

  ReserveForFilling(mesh.Vertices, vertices);
  mesh.Vertices.resize(vertices);
  // The list has to be at its full size before this, because the read writes through a bare
  // pointer and cannot grow it.
  read(job.Position, reinterpret_cast<float*>(mesh.Vertices.data()), 3);
  if (!identity)
    for (TVector3& v : mesh.Vertices) {
      const auto q = job.World.Point({v.x, v.y, v.z});
      v = {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])};
    }
  ReserveForFilling(mesh.TexCoords, vertices);
  mesh.TexCoords.resize(vertices);
  if (job.TexCoord >= 0) {
    read(static_cast<size_t>(job.TexCoord), reinterpret_cast<float*>(mesh.TexCoords.data()), 2);
    // glTF counts v from the picture's top edge, so it is turned over: 0.25 becomes 0.75.
    for (TTexCoord& t : mesh.TexCoords) t.V = 1.0f - t.V;
  }
  ReserveForFilling(mesh.VertexBones, vertices);
  mesh.VertexBones.assign(vertices, -1);

  ReserveForFilling(mesh.Indices, numCorners);
  // ImportMeshes makes jobs only for corner counts that divide by 3, so this equals numCorners and
  // no corner is lost.
  mesh.Indices.resize(3 * triangles);
  ReserveForFilling(mesh.Faces, triangles);
  mesh.Faces.resize(triangles);
  for (size_t t = 0; t < triangles; ++t) {
    uint32_t c[3];
    // Without indices triangle t has the vertices 3t to 3t + 2; triangle 2 has 6, 7 and 8.
    for (size_t k = 0; k < 3; ++k) c[k] = job.Index >= 0 ? corners[3 * t + k] : static_cast<uint32_t>(3 * t + k);
    // A mirroring transform turns the triangles inside out: their corners
    // run the other way round.
    if (mirrored) std::swap(c[1], c[2]);
    // After the renumbering the corners are below the mesh's vertex count, at most 65536, so the
    // narrowing loses nothing.
    const auto a = static_cast<uint16_t>(c[0]), b = static_cast<uint16_t>(c[1]), d = static_cast<uint16_t>(c[2]);
    mesh.Indices[3 * t] = a;
    mesh.Indices[3 * t + 1] = b;
    mesh.Indices[3 * t + 2] = d;
    mesh.Faces[t] = MakeFace(a, b, d, a, b, d);
  }
  ReserveForFilling(mesh.FaceMaterials, triangles);
  mesh.FaceMaterials.assign(triangles, job.Material);
  if (job.Normal >= 0) {
    ReserveForFilling(mesh.NormalIndices, numCorners);
    // Copied once the indices are final, with the corner swap of a mirrored primitive already in
    // them.
    mesh.NormalIndices = mesh.Indices;
    ReserveForFilling(mesh.Normals, vertices);
    mesh.Normals.resize(vertices);
    float* normals = reinterpret_cast<float*>(mesh.Normals.data());
    read(static_cast<size_t>(job.Normal), normals, 3);
    // The normal matrix once: the images of the three axes.
    const auto nx = job.World.Normal({1, 0, 0}), ny = job.World.Normal({0, 1, 0}), nz = job.World.Normal({0, 0, 1});
    for (size_t i = 0; i < vertices; ++i) {
      float* n = normals + 3 * i;
      if (!identity) {
        const double x = n[0], y = n[1], z = n[2];
        for (size_t k = 0; k < 3; ++k) n[k] = static_cast<float>(nx[k] * x + ny[k] * y + nz[k] * z);
      }
      // Done for the identity as well, because the file's normals need not have length one.
      Normalise(n);
    }
  }
  // The counts last: a mesh whose fill failed (or never ran, because an
  // earlier primitive ended the load) holds nothing that drawing follows.
  mesh.NumVertices = static_cast<int32_t>(vertices);
  mesh.NumIndices = static_cast<int32_t>(3 * triangles);
  // Both calculations work on the finished mesh, so they follow the counts.
  if (job.Normal < 0) mesh.CalcNormals();
  mesh.CalcBounds();
}

// Every job on a few threads (the machine's cores, at most 8); the first
// error in file order is raised once all have ended.
void RunFastJobs(std::vector<TFastJob>& jobs, const TAccessors& accessors) {
  if (jobs.empty()) return;
  const size_t threads = WorkerThreads(jobs.size());
  for (const TFastJob& job : jobs) ReserveFast(job, accessors);
  // One scratch for each worker, picked by the worker's number. Each job writes to a mesh of its
  // own, so the fills need no lock.
  std::vector<TScratch> scratch(threads);
  InParallel(jobs.size(), threads, [&](size_t j, size_t worker) { FillFast(jobs[j], accessors, scratch[worker]); });
}

}  // namespace

// Walks the scene's nodes and makes meshes for each one that refers to a glTF mesh; a mesh used by
// two nodes is made twice, each time at its node's place. Simple primitives get an empty mesh and
// a job, the others are built on the spot, and the jobs run at the end. The model's materials have
// to be there already.
void ImportMeshes(const TJsonValue& root, const TNodeTree& nodes, const TAccessors& accessors,
                  const TSkeletonImport& skins, TAll3dsMesh& model, TLoadBudget& budget, TConversionNotes& notes) {
  const TJsonValue meshes = root.Member("meshes");
  std::vector<TFastJob> jobs;
  for (size_t n : nodes.SceneOrder) {
    const TNodeInfo& node = nodes.Nodes[n];
    if (node.Mesh < 0) continue;
    const TJsonValue mesh = meshes.At(static_cast<size_t>(node.Mesh));
    mesh.RequireObject();
    const TJsonValue primitives = mesh.Member("primitives");
    primitives.RequireArray();
    const std::string meshName = mesh.String("name", "");
    const std::string item = DescribeObject("mesh", static_cast<size_t>(node.Mesh), meshName);
    if (mesh.Member("weights").Exists() || primitives.At(0).Member("targets").Exists())
      notes.Add("morph targets are left out (the meshes keep their base shape)", item);
    for (size_t p = 0; p < primitives.Size(); ++p) {
      const TJsonValue primitive = primitives.At(p);
      primitive.RequireObject();
      const int mode = static_cast<int>(primitive.Integer("mode", 0, 6, kTriangles));
      // Integer has limited the mode to 0..6, so what passes here is a triangle list, a strip or a
      // fan.
      if (mode < kTriangles) {
        notes.Add("points and lines are left out (the library draws triangles)", item);
        continue;
      }
      const TJsonValue attributes = primitive.Member("attributes").RequireObject();
      TPrimitiveData data;
      data.Place = primitive.Place();
      data.Name = meshName.empty() ? node.Name : meshName;
      const int64_t position = attributes.Index("POSITION", accessors.Size(), "accessors");
      if (position < 0) attributes.Fail("has no POSITION");
      accessors.Require(static_cast<size_t>(position), {"VEC3"}, {}, "POSITION");
      data.NumVertices = accessors.Info(static_cast<size_t>(position)).Count;
      // Looks up an attribute that may be missing, giving -1 then. One that is present has to
      // match POSITION in length, since all attributes are read with the same vertex number.
      auto optional = [&](const char* name, const char* type) {
        const int64_t a = attributes.Index(name, accessors.Size(), "accessors");
        if (a < 0) return a;
        accessors.Require(static_cast<size_t>(a), {type}, {}, name);
        const TAccessorInfo& info = accessors.Info(static_cast<size_t>(a));
        if (info.Count != data.NumVertices)
          FailAt(info.Place, "holds " + std::to_string(info.Count) + " elements, but POSITION of " + data.Place +
                                 " holds " + std::to_string(data.NumVertices));
        return a;
      };
      const int64_t normal = optional("NORMAL", "VEC3");
      const int64_t texCoord = optional("TEXCOORD_0", "VEC2");
      // Checked against the materials in the model, which stand in the document's order, so the
      // number can be used as it is.
      const int64_t material = primitive.Index("material", static_cast<size_t>(model.NumMaterials), "materials");
      if (material >= 0) data.Material = static_cast<uint16_t>(material);
      // A node with a skin whose primitive lacks joints or weights is treated as rigid and placed
      // by the node's transform.
      const bool skinned = node.Skin >= 0 && attributes.Member("JOINTS_0").Exists() &&
                           attributes.Member("WEIGHTS_0").Exists();
      const int64_t indices = primitive.Index("indices", accessors.Size(), "accessors");
      if (indices >= 0)
        accessors.Require(static_cast<size_t>(indices), {"SCALAR"}, {kUnsignedByte, kUnsignedShort, kUnsignedInt},
                          "indices");
      const size_t corners = indices >= 0 ? accessors.Info(static_cast<size_t>(indices)).Count : data.NumVertices;

      // The rest takes the slower way for a reason: strips and fans have to be unrolled, skinned
      // vertices blended, larger primitives cut, and corners left over from a list of triangles
      // reported in the notes, which the workers do not have.
      if (mode == kTriangles && !skinned && data.NumVertices <= kMaxMeshVertices && corners % 3 == 0 &&
          corners >= 3) {
        TFastJob job;
        job.Place = data.Place;
        job.NumVertices = data.NumVertices;
        job.Position = static_cast<size_t>(position);
        job.Normal = normal;
        job.TexCoord = texCoord;
        job.Index = indices;
        job.World = node.World;
        job.Material = data.Material;
        // Charged for all the file's vertices, before it is known whether FillFast will leave some
        // out.
        budget.Charge(static_cast<int64_t>(data.NumVertices) * (kVertexBytes + 4) +
                          static_cast<int64_t>(corners / 3) * kTriangleBytes +
                          static_cast<int64_t>(sizeof(T3dsMesh)) + kPerObjectBytes,
                      "a glTF primitive as a mesh");
        T3dsMesh* made = model.CreateMesh();
        // The mesh enters the model now, although it is filled later, so fast and slow primitives
        // keep the document's order in Meshes and DrawOrder.
        model.Meshes.push_back(made);
        model.DrawOrder.push_back(model.NumMeshes);
        model.NumMeshes = static_cast<int32_t>(model.Meshes.size());
        made->Name = data.Name;  // the counts follow once it is filled
        if (data.Material != kNoMaterial) made->GroupMaterialNames.push_back(model.Materials[data.Material]->Name);
        job.Mesh = made;
        jobs.push_back(std::move(job));
        continue;
      }

      data.Positions = accessors.Floats(static_cast<size_t>(position));
      if (normal >= 0) data.Normals = accessors.Floats(static_cast<size_t>(normal));
      if (texCoord >= 0) data.TexCoords = accessors.Floats(static_cast<size_t>(texCoord));
      // Starts at 1 and steps by 2 to reach the v of each pair; the same turn as in FillFast.
      for (size_t i = 1; i < data.TexCoords.size(); i += 2) data.TexCoords[i] = 1.0f - data.TexCoords[i];
      // The corners have to be there before PlaceRigid, which reverses them under a mirroring
      // transform.
      data.Corners = Triangles(primitive, mode, accessors, data.NumVertices, budget, notes, item);
      if (skinned) {
        PlaceSkinned(data, attributes, accessors, skins.Skins[static_cast<size_t>(node.Skin)], node.World, notes, item);
      } else {
        PlaceRigid(data, node.World);
      }
      AddMeshes(data, model, budget, notes, item);
    }
  }
  // Last, when the model's lists no longer grow and the budget and notes are done with; the
  // workers use neither.
  RunFastJobs(jobs, accessors);
}

}  // namespace gltf

}  // namespace ketrel2
