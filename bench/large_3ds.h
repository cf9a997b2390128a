// The large 3DS file of the load and conversion benchmarks: meshes of
// 60,000 vertices (with texture coordinates) and 60,000 faces, every face in
// one face-material group of the one material, 1.8 MB each (100 of them by
// default).
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/chunk_writer_3ds.h"

namespace ketrel2 {

namespace large_3ds {

constexpr int kMeshes = 100;
constexpr uint16_t kVertices = 60000;
constexpr uint16_t kFaces = 60000;

// One named object; its name "Mesh000" is patched per copy.
inline std::string MeshChunk() {
  TChunkWriter3ds w;
  w.Begin(0x4000).Str("Mesh000").Begin(0x4100);
  w.Begin(0x4110).U16(kVertices);
  for (uint32_t i = 0; i < kVertices; ++i)
    w.Floats({static_cast<float>(i % 256), static_cast<float>(i / 256), static_cast<float>(i % 7)});
  w.End();
  w.Begin(0x4140).U16(kVertices);
  for (uint32_t i = 0; i < kVertices; ++i) w.Floats({static_cast<float>(i % 256) / 256.0f, static_cast<float>(i / 256) / 256.0f});
  w.End();
  w.Begin(0x4120).U16(kFaces);
  for (uint32_t f = 0; f < kFaces; ++f)
    w.U16(static_cast<uint16_t>(f)).U16(static_cast<uint16_t>((f + 1) % kVertices)).U16(static_cast<uint16_t>((f + 256) % kVertices)).U16(7);
  w.Begin(0x4130).Str("Stone").U16(kFaces);
  for (uint32_t f = 0; f < kFaces; ++f) w.U16(static_cast<uint16_t>(f));
  w.End();
  w.End().End().End();
  return w.Take();
}

inline std::string BuildFile(int meshes = kMeshes) {
  TChunkWriter3ds head;
  head.Begin(0x4D4D).Begin(0x0002).U32(3).End().Begin(0x3D3D);
  head.Begin(0x0100).F32(1.0f).End();
  head.Begin(0xAFFF).Begin(0xA000).Str("Stone").End().Begin(0xA020).ColourBytes(200, 200, 200).End().End();
  std::string mesh = MeshChunk();
  size_t digits = 6 + 4;  // header, then "Mesh"
  std::string file = head.Take();
  file.reserve(file.size() + static_cast<size_t>(meshes) * mesh.size());
  for (int k = 0; k < meshes; ++k) {
    mesh[digits] = static_cast<char>('0' + k / 100);
    mesh[digits + 1] = static_cast<char>('0' + k / 10 % 10);
    mesh[digits + 2] = static_cast<char>('0' + k % 10);
    file += mesh;
  }
  // Patch the lengths of the editor block (at 16) and the main chunk (at 0).
  auto patch = [&file](size_t at, size_t length) {
    for (int i = 0; i < 4; ++i) file[at + 2 + static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
  };
  patch(0, file.size());
  patch(16, file.size() - 16);
  return file;
}

}  // namespace large_3ds

}  // namespace ketrel2
