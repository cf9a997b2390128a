// Writes the 3DS file of the start-up measurement with the tests' chunk
// writer: one material and one textured mesh of 430 vertices and 430 faces
// in one face-material group, about 13 KB, a model of the size a small tool
// is typically pointed at.
// Usage: make_startup_3ds OUTPUT.3ds
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/chunk_writer_3ds.h"

using namespace ketrel2;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.3ds\n", argv[0]);
    return 2;
  }
  constexpr uint16_t kVertices = 430;
  constexpr uint16_t kFaces = 430;
  TChunkWriter3ds w;
  w.Begin(0x4D4D).Begin(0x0002).U32(3).End().Begin(0x3D3D);
  w.Begin(0x0100).F32(1.0f).End();
  w.Begin(0xAFFF).Begin(0xA000).Str("Stone").End().Begin(0xA020).ColourBytes(200, 180, 160).End();
  w.Begin(0xA200).Begin(0xA300).Str("stone.jpg").End().End().End();
  w.Begin(0x4000).Str("Rock").Begin(0x4100);
  w.Begin(0x4110).U16(kVertices);
  for (uint32_t i = 0; i < kVertices; ++i)
    w.Floats({static_cast<float>(i % 20), static_cast<float>(i / 20), static_cast<float>((i * 7) % 5)});
  w.End();
  w.Begin(0x4140).U16(kVertices);
  for (uint32_t i = 0; i < kVertices; ++i) w.Floats({static_cast<float>(i % 20) / 20.0f, static_cast<float>(i / 20) / 20.0f});
  w.End();
  w.Begin(0x4120).U16(kFaces);
  for (uint32_t f = 0; f < kFaces; ++f)
    w.U16(static_cast<uint16_t>(f)).U16(static_cast<uint16_t>((f + 1) % kVertices)).U16(static_cast<uint16_t>((f + 20) % kVertices)).U16(7);
  w.Begin(0x4130).Str("Stone").U16(kFaces);
  for (uint32_t f = 0; f < kFaces; ++f) w.U16(static_cast<uint16_t>(f));
  w.End();
  w.End().End().End().End().End();
  const std::string bytes = w.Take();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
