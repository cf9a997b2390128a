// A large 3DS scene for measurements: spheres standing in rows on a floor,
// written with TChunkWriter3ds. Each sphere is a closed mesh (its seam and
// poles share vertices, so every edge has two triangles) of 5000 triangles
// by default, in two face-material groups (upper and lower half), with
// texture coordinates; the floor is one square of two triangles. Three
// materials. Header-only, like the chunk writer, for benchmarks and tools.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/chunk_writer_3ds.h"  // same folder: benchmarks and tools include it too

namespace ketrel2 {

struct TSphereScene {
  int Spheres = 200;
  int Rings = 51;     // bands from pole to pole; the poles are single vertices
  int Segments = 50;  // around the axis
  // Triangles of one sphere: two per quad, one per pole triangle.
  int TrianglesPerSphere() const { return 2 * Segments * (Rings - 1); }
  int Triangles() const { return Spheres * TrianglesPerSphere() + 2; }
};

inline std::string SphereScene3ds(const TSphereScene& scene) {
  TChunkWriter3ds w;
  w.Begin(0x4D4D).Begin(0x0002).U32(3).End();
  w.Begin(0x3D3D);
  w.Begin(0x0100).F32(1.0f).End();
  const char* names[3] = {"Clay", "Slate", "Sand"};
  const std::array<std::array<uint8_t, 3>, 3> colours = {{{200, 110, 80}, {90, 110, 140}, {210, 190, 140}}};
  for (size_t m = 0; m < 3; ++m) {
    w.Begin(0xAFFF).StringChunk(0xA000, names[m]);
    w.Begin(0xA020).ColourBytes(colours[m][0], colours[m][1], colours[m][2]).End();
    w.Begin(0xA030).ColourBytes(60, 60, 60).End();
    w.End();
  }

  // Spheres of radius 1 on a square grid of cells 3 wide, resting on z = 0.
  const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(scene.Spheres))));
  const float extent = 3.0f * static_cast<float>(perRow);
  {
    const std::vector<std::array<float, 3>> floor = {{-1.5f, -1.5f, 0}, {extent - 1.5f, -1.5f, 0},
                                                     {extent - 1.5f, extent - 1.5f, 0}, {-1.5f, extent - 1.5f, 0}};
    w.Begin(0x4000).Str("Floor").Begin(0x4100).VertexList(floor);
    w.BeginFaceList({{0, 1, 2}, {0, 2, 3}}).FaceGroup("Sand", {0, 1}).End();
    w.End().End();
  }

  const int rings = scene.Rings, segments = scene.Segments;
  const double pi = 3.14159265358979323846;
  for (int s = 0; s < scene.Spheres; ++s) {
    const float cx = 3.0f * static_cast<float>(s % perRow), cy = 3.0f * static_cast<float>(s / perRow), cz = 1.0f;
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<float, 2>> texCoords;
    // Vertex 0 the top pole, then rings - 1 circles of `segments`, then the
    // bottom pole.
    vertices.push_back({cx, cy, cz + 1});
    texCoords.push_back({0.5f, 1});
    for (int r = 1; r < rings; ++r) {
      const double theta = pi * r / rings;
      for (int k = 0; k < segments; ++k) {
        const double phi = 2 * pi * k / segments;
        vertices.push_back({cx + static_cast<float>(std::sin(theta) * std::cos(phi)),
                            cy + static_cast<float>(std::sin(theta) * std::sin(phi)),
                            cz + static_cast<float>(std::cos(theta))});
        texCoords.push_back({static_cast<float>(k) / static_cast<float>(segments),
                             1 - static_cast<float>(r) / static_cast<float>(rings)});
      }
    }
    vertices.push_back({cx, cy, cz - 1});
    texCoords.push_back({0.5f, 0});
    const auto bottom = static_cast<uint16_t>(vertices.size() - 1);
    auto at = [segments](int r, int k) { return static_cast<uint16_t>(1 + (r - 1) * segments + (k % segments)); };

    // Counter-clockwise seen from outside.
    std::vector<std::array<uint16_t, 3>> faces;
    for (int k = 0; k < segments; ++k) faces.push_back({0, at(1, k), at(1, k + 1)});
    for (int r = 1; r < rings - 1; ++r)
      for (int k = 0; k < segments; ++k) {
        faces.push_back({at(r, k), at(r + 1, k), at(r + 1, k + 1)});
        faces.push_back({at(r, k), at(r + 1, k + 1), at(r, k + 1)});
      }
    for (int k = 0; k < segments; ++k) faces.push_back({bottom, at(rings - 1, k + 1), at(rings - 1, k)});
    std::vector<uint16_t> upper, lower;
    for (size_t f = 0; f < faces.size(); ++f) (f < faces.size() / 2 ? upper : lower).push_back(static_cast<uint16_t>(f));

    w.Begin(0x4000).Str("Sphere" + std::to_string(s)).Begin(0x4100).VertexList(vertices).TexCoordList(texCoords);
    w.BeginFaceList(faces).FaceGroup(names[s % 2], upper).FaceGroup(names[(s + 1) % 2], lower).End();
    w.End().End();
  }
  w.End().End();
  return w.Take();
}

}  // namespace ketrel2
