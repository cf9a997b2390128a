// Writes the large files of the loader floor measurement (measure.py) into
// a folder: a 3DS scene, a binary model, a text model and a BVH motion,
// each about the size named in measure.py's table, all made by the project's
// own writers (nothing is committed). Prints one line per file: its name and
// its size in bytes.
// Usage: write_floor_files DIR
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/large_3ds.h"
#include "ketrel2/model/bin_writer.h"
#include "ketrel2/model/model.h"

using namespace ketrel2;

namespace {

void Append(std::string& out, int value) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void Append(std::string& out, float value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  out.append(buffer, result.ptr);
}

// A text model of `meshes` meshes, each of 62,500 vertices with one normal
// each and 125,000 triangles (the shape of the text-model benchmark's file).
std::string TextModel(int meshes) {
  constexpr int kVertices = 62500;
  constexpr int kTriangles = 125000;
  std::string text = "Generated test model\nMeshes: " + std::to_string(meshes) + "\n";
  unsigned seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65536.0f;
  };
  for (int m = 0; m < meshes; ++m) {
    text += "\"Part" + std::to_string(m) + "\" 0 " + std::to_string(m % 2 ? -1 : 0) + "\n";
    Append(text, kVertices);
    text += '\n';
    for (int j = 0; j < kVertices; ++j) {
      Append(text, j);
      for (int k = 0; k < 5; ++k) {
        text += ' ';
        Append(text, (k < 3 ? 20.0f : 1.0f) * next() - (k < 3 ? 10.0f : 0.0f));
      }
      text += " -1\n";
    }
    Append(text, kVertices);
    text += '\n';
    for (int j = 0; j < kVertices; ++j) {
      for (int k = 0; k < 3; ++k) {
        if (k) text += ' ';
        Append(text, 2.0f * next() - 1.0f);
      }
      text += '\n';
    }
    Append(text, kTriangles);
    text += '\n';
    for (int t = 0; t < kTriangles; ++t) {
      int a = t / 2, b = (a + 1) % kVertices, c = (a + 250) % kVertices;
      Append(text, t);
      for (int v : {a, b, c, a, b, c}) {
        text += ' ';
        Append(text, v);
      }
      text += '\n';
    }
  }
  text += "Materials: 1\n\"Stone\"\n0.2 0.2 0.2 1\n0.8 0.8 0.8 1\n0 0 0 1\n-\n-\n0.01\n\"stone.jpg\"\n\"\"\n";
  text += "Bones: 0\nend\n";
  return text;
}

// A BVH motion of 61 bones (a root and five chains of twelve joints) and
// `frames` frames of pseudo-random angles written with four decimals.
std::string Motion(int frames) {
  constexpr int kChains = 5;
  constexpr int kJointsPerChain = 12;
  std::string out = "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0.000000 35.000000 0.000000\n"
                    "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n";
  char line[256];
  int channels = 6;
  for (int c = 0; c < kChains; ++c) {
    for (int j = 0; j < kJointsPerChain; ++j) {
      std::string indent(static_cast<size_t>(j + 1), '\t');
      std::snprintf(line, sizeof line, "%sJOINT Chain%dJoint%d\n%s{\n%s\tOFFSET %.6f %.6f %.6f\n", indent.c_str(), c, j,
                    indent.c_str(), indent.c_str(), 1.5 * c - 3.0, -2.25 + 0.1 * j, 0.5);
      out += line;
      out += indent + "\tCHANNELS 3 Zrotation Xrotation Yrotation\n";
      channels += 3;
    }
    std::string indent(static_cast<size_t>(kJointsPerChain + 1), '\t');
    out += indent + "End Site\n" + indent + "{\n" + indent + "\tOFFSET 0.000000 -1.000000 0.000000\n" + indent + "}\n";
    for (int j = kJointsPerChain - 1; j >= 0; --j) out += std::string(static_cast<size_t>(j + 1), '\t') + "}\n";
  }
  out += "}\nMOTION\nFrames: " + std::to_string(frames) + "\nFrame Time: 0.008333\n";
  unsigned seed = 7;
  for (int f = 0; f < frames; ++f) {
    for (int k = 0; k < channels; ++k) {
      seed = seed * 1664525u + 1013904223u;
      double value = static_cast<double>(seed >> 8) / (1 << 24) * 360.0 - 180.0;
      std::snprintf(line, sizeof line, k ? " %.4f" : "%.4f", value);
      out += line;
    }
    out += '\n';
  }
  return out;
}

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "write_floor_files: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s %zu\n", path.c_str(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_floor_files DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // 110 meshes of 1.8 MB: 198 MB.
  if (!Write(dir + "/scene.3ds", large_3ds::BuildFile(110))) return 1;
  // The binary model of 52 of those meshes (3.84 MB each): 200 MB.
  const std::string small3ds = dir + "/bin-source.3ds";
  if (!Write(small3ds, large_3ds::BuildFile(52))) return 1;
  try {
    TAll3dsMesh model;
    model.LoadFromFile(small3ds);
    SaveBinToFile(model, dir + "/model.bin");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "write_floor_files: %s\n", error.what());
    return 1;
  }
  std::remove(small3ds.c_str());
  std::ifstream bin(dir + "/model.bin", std::ios::binary | std::ios::ate);
  std::printf("%s/model.bin %lld\n", dir.c_str(), static_cast<long long>(bin.tellg()));
  // 20 meshes of about 10 MB: about 207 MB.
  if (!Write(dir + "/model.txt", TextModel(20))) return 1;
  // 60,000 frames of 186 channels: about 100 MB.
  if (!Write(dir + "/motion.bvh", Motion(60000))) return 1;
  return 0;
}
