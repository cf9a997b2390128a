// Hostile model and skeleton files of a given size, each of the kind that
// makes a loader build much more in memory than the file holds: one object
// per few bytes, or counts that multiply. Shared by the memory-budget tests
// and the benchmark that measures the peak heap they cause. Header-only, so
// that the benchmarks can use it without the test library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ketrel2 {

namespace hostile {

inline void Put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
inline void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 3DS file: the main and editor chunks around 7-byte chunks of `id`, each
// a header and an empty zero-terminated name (a named object or a material
// name: one new object each).
inline std::string Chunks3ds(size_t bytes, uint16_t id) {
  const size_t count = bytes > 12 ? (bytes - 12) / 7 : 0;
  std::string out;
  out.reserve(12 + 7 * count);
  Put16(out, 0x4D4D);
  Put32(out, static_cast<uint32_t>(12 + 7 * count));
  Put16(out, 0x3D3D);
  Put32(out, static_cast<uint32_t>(6 + 7 * count));
  for (size_t i = 0; i < count; ++i) {
    Put16(out, id);
    Put32(out, 7);
    out += '\0';
  }
  return out;
}
inline std::string NamedObjects3ds(size_t bytes) { return Chunks3ds(bytes, 0x4000); }
inline std::string Materials3ds(size_t bytes) { return Chunks3ds(bytes, 0xA000); }

// A BVH file of many bones without channels and a frame count that makes
// frames x bones just under the file's size: two keys per bone and frame.
inline std::string FramesTimesBonesBvh(size_t bytes) {
  const size_t bones = bytes / 16 > 1 ? bytes / 16 : 1;
  std::string out = "HIERARCHY\nROOT r\n{\n";
  for (size_t i = 1; i < bones; ++i) out += "JOINT b\n";
  out += "}\nMOTION\n";
  const size_t frames = (bytes - out.size() - 32) / bones;
  out += "Frames: " + std::to_string(frames) + "\nFrame Time: 1\n \n";
  if (out.size() < bytes) out += std::string(bytes - out.size(), '\n');
  return out;
}

// A text model of minimal meshes: a header line and three counts of 0 each
// (13 bytes a mesh).
inline std::string MinimalTextMeshes(size_t bytes) {
  const size_t count = bytes / 13;
  std::string out = "Meshes: " + std::to_string(count) + "\n";
  out.reserve(out.size() + 13 * count + 4);
  for (size_t i = 0; i < count; ++i) out += "a 0 -1\n0\n0\n0\n";
  return out + "end\n";
}

// A text file of line ends only.
inline std::string NewlinesOnly(size_t bytes) { return std::string(bytes, '\n'); }

// A binary model of mesh records of 20 bytes each: no name, no vertices,
// no corners.
inline std::string BinMeshRecords(size_t bytes) {
  const size_t count = bytes > 15 ? (bytes - 11) / 20 : 0;
  std::string out = "qmb";
  Put32(out, static_cast<uint32_t>(count));
  out.reserve(out.size() + 20 * count + 4);
  for (size_t i = 0; i < count; ++i) {
    Put32(out, 0);           // name length
    Put32(out, 0xFFFFFFFF);  // material index
    Put32(out, 0);           // vertices
    Put32(out, 0);           // normal count
    Put32(out, 0);           // corners
  }
  Put32(out, 0);  // materials
  return out;
}

enum class TLoader { Model3ds, ModelText, ModelBin, SkeletonBvh };

struct TKind {
  const char* Name;
  TLoader Loader;
  std::string (*Make)(size_t bytes);
};

inline const std::vector<TKind>& Kinds() {
  static const std::vector<TKind> kinds = {
      {"3dsNamedObjects", TLoader::Model3ds, NamedObjects3ds},
      {"3dsMaterials", TLoader::Model3ds, Materials3ds},
      {"bvhFramesTimesBones", TLoader::SkeletonBvh, FramesTimesBonesBvh},
      {"textMinimalMeshes", TLoader::ModelText, MinimalTextMeshes},
      {"textNewlinesOnly", TLoader::ModelText, NewlinesOnly},
      {"binMeshRecords", TLoader::ModelBin, BinMeshRecords},
  };
  return kinds;
}

}  // namespace hostile

}  // namespace ketrel2
