// The large text files the loader benchmarks and the floor measurement
// read, written here so that nothing is committed: a text model of
// pseudo-random meshes, and a BVH motion of 61 bones with pseudo-random
// angles. The same arguments give the same bytes.
#pragma once

#include <charconv>
#include <cstdio>
#include <string>

namespace ketrel2 {

namespace large_text_detail {

inline void Append(std::string& out, int value) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

inline void Append(std::string& out, float value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  out.append(buffer, result.ptr);
}

}  // namespace large_text_detail

// A text model of `meshes` meshes, each of `vertices` vertices with one
// normal each and `triangles` triangles, with one material and no bones.
inline std::string LargeTextModel(int meshes, int vertices, int triangles) {
  using large_text_detail::Append;
  std::string text = "Generated test model\nMeshes: " + std::to_string(meshes) + "\n";
  unsigned seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65536.0f;
  };
  for (int m = 0; m < meshes; ++m) {
    text += "\"Part" + std::to_string(m) + "\" 0 " + std::to_string(m % 2 ? -1 : 0) + "\n";
    Append(text, vertices);
    text += '\n';
    for (int j = 0; j < vertices; ++j) {
      Append(text, j);
      for (int k = 0; k < 5; ++k) {
        text += ' ';
        Append(text, (k < 3 ? 20.0f : 1.0f) * next() - (k < 3 ? 10.0f : 0.0f));
      }
      text += " -1\n";
    }
    Append(text, vertices);
    text += '\n';
    for (int j = 0; j < vertices; ++j) {
      for (int k = 0; k < 3; ++k) {
        if (k) text += ' ';
        Append(text, 2.0f * next() - 1.0f);
      }
      text += '\n';
    }
    Append(text, triangles);
    text += '\n';
    for (int t = 0; t < triangles; ++t) {
      const int a = t / 2, b = (a + 1) % vertices, c = (a + 250) % vertices;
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

// The shape of LargeBvhMotion: a root and five chains of twelve joints.
constexpr int kLargeBvhBones = 1 + 5 * 12;

// A BVH motion of kLargeBvhBones bones and `frames` frames of
// pseudo-random angles written with four decimals.
inline std::string LargeBvhMotion(int frames) {
  constexpr int kChains = 5;
  constexpr int kJointsPerChain = 12;
  static_assert(kLargeBvhBones == 1 + kChains * kJointsPerChain);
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
      const double value = static_cast<double>(seed >> 8) / (1 << 24) * 360.0 - 180.0;
      std::snprintf(line, sizeof line, k ? " %.4f" : "%.4f", value);
      out += line;
    }
    out += '\n';
  }
  return out;
}

}  // namespace ketrel2
