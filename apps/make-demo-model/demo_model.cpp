#include "apps/make-demo-model/demo_model.h"

#include <charconv>  // std::to_chars: shortest exact text, whatever the locale
#include <cmath>

namespace ketrel2 {

namespace {

constexpr float kFloorZ = -0.5f;
constexpr float kPi = 3.14159265358979f;

TVector3 Add(TVector3 a, TVector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Rotation about z by `angle` radians.
TVector3 TurnZ(TVector3 v, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

int AddNormal(TDemoMesh& mesh, TVector3 n) {
  TVector3 unit = n;
  NormaliseVector(n, unit);
  mesh.Normals.push_back(unit);
  return static_cast<int>(mesh.Normals.size()) - 1;
}

// A flat quadrilateral p0..p3, counter-clockwise seen from the side its
// normal points to, with texture coordinates t0..t3 (u, v).
void AddQuad(TDemoMesh& mesh, const TVector3 (&p)[4], const float (&t)[4][2], int bone = -1) {
  TVector3 n;
  TriangleNormal(p[0], p[1], p[2], n);
  int normal = AddNormal(mesh, n);
  int base = static_cast<int>(mesh.Vertices.size());
  for (int k = 0; k < 4; ++k) mesh.Vertices.push_back({p[k], t[k][0], t[k][1], bone});
  mesh.Triangles.push_back({base, base + 1, base + 2, normal, normal, normal});
  mesh.Triangles.push_back({base, base + 2, base + 3, normal, normal, normal});
}

// A box standing on the floor, turned about its vertical axis; every side
// has its own four vertices so it gets its own normal and texture square.
TDemoMesh Box(const std::string& name, int material, TVector3 centre, TVector3 size, float turn, int bone) {
  TDemoMesh mesh;
  mesh.Name = name;
  mesh.Material = material;
  float hx = size.x / 2, hy = size.y / 2, h = size.z;
  auto at = [&](float x, float y, float z) { return Add(TurnZ({x, y, z}, turn), {centre.x, centre.y, kFloorZ}); };
  const float square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Sides seen from outside, counter-clockwise, first corner bottom left.
  AddQuad(mesh, {at(-hx, -hy, 0), at(hx, -hy, 0), at(hx, -hy, h), at(-hx, -hy, h)}, square, bone);  // front
  AddQuad(mesh, {at(hx, hy, 0), at(-hx, hy, 0), at(-hx, hy, h), at(hx, hy, h)}, square, bone);      // back
  AddQuad(mesh, {at(hx, -hy, 0), at(hx, hy, 0), at(hx, hy, h), at(hx, -hy, h)}, square, bone);      // right
  AddQuad(mesh, {at(-hx, hy, 0), at(-hx, -hy, 0), at(-hx, -hy, h), at(-hx, hy, h)}, square, bone);  // left
  AddQuad(mesh, {at(-hx, -hy, h), at(hx, -hy, h), at(hx, hy, h), at(-hx, hy, h)}, square, bone);    // top
  AddQuad(mesh, {at(-hx, hy, 0), at(hx, hy, 0), at(hx, -hy, 0), at(-hx, -hy, 0)}, square, bone);    // bottom
  return mesh;
}

// A drum: a prism over a regular polygon, with smooth normals around its
// side and flat caps.
TDemoMesh Drum(const std::string& name, int material, TVector3 centre, float radius, float height, int sides) {
  TDemoMesh mesh;
  mesh.Name = name;
  mesh.Material = material;
  auto rim = [&](int k, float z) {
    float a = 2 * kPi * static_cast<float>(k) / static_cast<float>(sides);
    return TVector3{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), kFloorZ + z};
  };
  // Side: two rings of vertices (the seam repeated for the texture), one
  // normal per column.
  for (int k = 0; k <= sides; ++k) {
    float a = 2 * kPi * static_cast<float>(k) / static_cast<float>(sides);
    float u = 2.0f * static_cast<float>(k) / static_cast<float>(sides);
    mesh.Vertices.push_back({rim(k, 0), u, 0});
    mesh.Vertices.push_back({rim(k, height), u, 0.5f});
    AddNormal(mesh, {std::cos(a), std::sin(a), 0});
  }
  for (int k = 0; k < sides; ++k) {
    int b0 = 2 * k, t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
    mesh.Triangles.push_back({b0, b1, t1, k, k + 1, k + 1});
    mesh.Triangles.push_back({b0, t1, t0, k, k + 1, k});
  }
  // Caps: a fan around a centre vertex each.
  for (int cap = 0; cap < 2; ++cap) {
    float z = cap == 0 ? height : 0;
    int normal = AddNormal(mesh, {0, 0, cap == 0 ? 1.0f : -1.0f});
    int middle = static_cast<int>(mesh.Vertices.size());
    mesh.Vertices.push_back({{centre.x, centre.y, kFloorZ + z}, 0.5f, 0.5f});
    for (int k = 0; k < sides; ++k) {
      float a = 2 * kPi * static_cast<float>(k) / static_cast<float>(sides);
      mesh.Vertices.push_back({rim(k, z), 0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (int k = 0; k < sides; ++k) {
      int p = middle + 1 + k, q = middle + 1 + (k + 1) % sides;
      if (cap == 0)
        mesh.Triangles.push_back({middle, p, q, normal, normal, normal});
      else
        mesh.Triangles.push_back({middle, q, p, normal, normal, normal});
    }
  }
  return mesh;
}

// A wedge: low at the front (towards the viewer), high at the back, so its
// sloping top faces the camera.
TDemoMesh Wedge(const std::string& name, int material, TVector3 centre, float width, float depth, float front,
                float back) {
  TDemoMesh mesh;
  mesh.Name = name;
  mesh.Material = material;
  float x0 = centre.x - width / 2, x1 = centre.x + width / 2;
  float y0 = centre.y - depth / 2, y1 = centre.y + depth / 2;
  float z0 = kFloorZ, zf = kFloorZ + front, zb = kFloorZ + back;
  const float square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const float strip[4][2] = {{0, 0}, {1, 0}, {1, 0.15f}, {0, 0.15f}};
  AddQuad(mesh, {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, zf}, {x0, y0, zf}}, strip);   // front
  AddQuad(mesh, {{x1, y1, z0}, {x0, y1, z0}, {x0, y1, zb}, {x1, y1, zb}}, square);  // back
  AddQuad(mesh, {{x0, y0, zf}, {x1, y0, zf}, {x1, y1, zb}, {x0, y1, zb}}, square);  // sloping top
  AddQuad(mesh, {{x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}}, square);  // bottom
  const float side[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0.15f}};
  AddQuad(mesh, {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, zb}, {x1, y0, zf}}, side);  // right
  AddQuad(mesh, {{x0, y1, z0}, {x0, y0, z0}, {x0, y0, zf}, {x0, y1, zb}}, side);  // left
  return mesh;
}

// A flat rectangle split into n by n squares, its corners counter-clockwise
// seen from the front; the texture repeats every `repeat` units.
TDemoMesh Panel(const std::string& name, int material, TVector3 origin, TVector3 across, TVector3 up, int n,
                float repeatAcross, float repeatUp) {
  TDemoMesh mesh;
  mesh.Name = name;
  mesh.Material = material;
  TVector3 normal;
  CrossProduct(across, up, normal);
  AddNormal(mesh, normal);
  float lengthAcross = std::sqrt(across.x * across.x + across.y * across.y + across.z * across.z);
  float lengthUp = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      float a = static_cast<float>(i) / static_cast<float>(n), b = static_cast<float>(j) / static_cast<float>(n);
      TVector3 p = {origin.x + a * across.x + b * up.x, origin.y + a * across.y + b * up.y,
                    origin.z + a * across.z + b * up.z};
      mesh.Vertices.push_back({p, a * lengthAcross / repeatAcross, b * lengthUp / repeatUp});
    }
  auto at = [n](int i, int j) { return j * (n + 1) + i; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      mesh.Triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), 0, 0, 0});
      mesh.Triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1), 0, 0, 0});
    }
  return mesh;
}

std::string Number(float value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string Colour(TVector3 c, float fourth) {
  return Number(c.x) + " " + Number(c.y) + " " + Number(c.z) + " " + Number(fourth);
}

}  // namespace

TDemoModel BuildDemoModel() {
  TDemoModel model;
  // The wall hangs on bone 1, "Tilt", whose matrix turns and moves: the
  // root's translation, then its own turn about x and z and translation.
  // Shadow volumes are built from the stored vertices, which for bound
  // vertices are in bone space; so the casters are not bound to bones.
  model.Bones = {
      {"Base", "", {0.5f, 9, kFloorZ}, {0, 0, 0}},
      {"Tilt", "Base", {-0.3f, 0.2f, 1.5f}, {0.25f, 0, 0.4f}},
  };
  model.Meshes.push_back(Box("Crate", 0, {-0.45f, 1.0f, 0}, {0.55f, 0.55f, 0.24f}, kPi / 6, -1));
  model.Meshes.push_back(Drum("Drum", 1, {0.45f, 1.45f, 0}, 0.3f, 0.22f, 20));
  model.Meshes.push_back(Panel("Floor", 2, {-8, -1, kFloorZ}, {17, 0, 0}, {0, 10, 0}, 8, 1, 1));
  model.Meshes.push_back(Wedge("Wedge", 3, {1.35f, 0.9f, 0}, 0.55f, 0.5f, 0.04f, 0.25f));
  model.Meshes.push_back(Panel("Wall", 4, {-8, 9, kFloorZ}, {17, 0, 0}, {0, 0, 7}, 4, 2, 2));

  model.Materials = {
      {"Wood", {0.45f, 0.42f, 0.38f}, {0.8f, 0.7f, 0.55f}, {0.1f, 0.1f, 0.1f}, 1, 0, "crate.tga", ""},
      {"Stone", {0.42f, 0.45f, 0.42f}, {0.6f, 0.8f, 0.7f}, {0.2f, 0.2f, 0.2f}, 1, 0, "drum.jpg", ""},
      {"Tiles", {0.42f, 0.42f, 0.42f}, {0.7f, 0.7f, 0.7f}, {0.05f, 0.05f, 0.05f}, 1, 0, "floor.bmp", ""},
      {"Copper", {0.45f, 0.42f, 0.4f}, {0.9f, 0.6f, 0.4f}, {0.4f, 0.3f, 0.2f}, 1, 0, "wedge.tga", ""},
      {"Bricks", {1, 1, 1}, {1, 1, 1}, {0.1f, 0.1f, 0.1f}, 1, 0.03f, "wall.jpg", "wallbump.bmp"},
  };

  // The bound vertices are written in model space; loading moves them into
  // their bone's space and drawing moves them back.
  for (TDemoVertex& v : model.Meshes[4].Vertices) v.Bone = 1;
  return model;
}

std::string TextModelFile(const TDemoModel& model) {
  std::string out = "// Ketrel2 demo model, written by apps/make-demo-model\n";
  out += "Meshes: " + std::to_string(model.Meshes.size()) + "\n";
  for (const TDemoMesh& mesh : model.Meshes) {
    out += "\"" + mesh.Name + "\" 0 " + std::to_string(mesh.Material) + "\n";
    out += std::to_string(mesh.Vertices.size()) + "\n";
    for (size_t i = 0; i < mesh.Vertices.size(); ++i) {
      const TDemoVertex& v = mesh.Vertices[i];
      // The format stores 1 - V.
      out += std::to_string(i) + " " + Number(v.Position.x) + " " + Number(v.Position.y) + " " +
             Number(v.Position.z) + " " + Number(v.U) + " " + Number(1.0f - v.V) + " " + std::to_string(v.Bone) +
             "\n";
    }
    out += std::to_string(mesh.Normals.size()) + "\n";
    for (const TVector3& n : mesh.Normals) out += Number(n.x) + " " + Number(n.y) + " " + Number(n.z) + "\n";
    out += std::to_string(mesh.Triangles.size()) + "\n";
    for (size_t i = 0; i < mesh.Triangles.size(); ++i) {
      const TDemoTriangle& t = mesh.Triangles[i];
      out += std::to_string(i) + " " + std::to_string(t.A) + " " + std::to_string(t.B) + " " + std::to_string(t.C) +
             " " + std::to_string(t.NA) + " " + std::to_string(t.NB) + " " + std::to_string(t.NC) + "\n";
    }
  }
  out += "Materials: " + std::to_string(model.Materials.size()) + "\n";
  for (const TDemoMaterial& m : model.Materials) {
    out += "\"" + m.Name + "\"\n";
    out += Colour(m.Ambient, 1) + "\n";
    out += Colour(m.Diffuse, m.Alpha) + "\n";
    out += Colour(m.Specular, 1) + "\n";
    out += "0 0 0 1\n";
    out += "0\n";
    out += Number(m.BumpStrength) + "\n";
    out += "\"" + m.Texture + "\"\n";
    out += "\"" + m.BumpMap + "\"\n";
  }
  out += "Frames: 1\n";
  out += "Frame: 0\n";
  out += "Bones: " + std::to_string(model.Bones.size()) + "\n";
  for (const TDemoBone& b : model.Bones) {
    out += "\"" + b.Name + "\"\n";
    out += "\"" + b.Parent + "\"\n";
    out += "0 " + Number(b.Translation.x) + " " + Number(b.Translation.y) + " " + Number(b.Translation.z) + " " +
           Number(b.Rotation.x) + " " + Number(b.Rotation.y) + " " + Number(b.Rotation.z) + "\n";
    out += "0\n0\n";  // no translation keys, no rotation keys
  }
  out += "// end of model\n";
  return out;
}

}  // namespace ketrel2
