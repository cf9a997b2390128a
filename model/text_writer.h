// Writing a model in the line-oriented text model format (".txt") that
// LoadTextFromFile reads: the meshes with their vertices, texture
// coordinates, bone indices, normals and triangles, the materials with their
// colours, alpha, bump strength, texture and bump-map names, and the active
// skeleton with its bones and key frames. Every float is written in its
// shortest decimal form that reads back to the same bits.
//
// The loader reads a stored texture coordinate v as 1 - v and moves
// bone-bound vertices into their bones' space; the writer writes the v and
// the position (the one the rest pose draws) that give back the model's own
// values, bit for bit where such a value exists. A model with no meshes and
// one skeleton (a motion capture) becomes a skeleton file: "Meshes: 0" and
// its bones.
//
// What the format cannot hold (opacity maps, the two-sided flag, colour
// flags that differ from "the colour is not black", several materials in one
// mesh, pivots, scale, more than one skeleton, the motion-capture channel
// layouts, frame time and source values) is described in the warnings, one
// line per kind of loss.
#pragma once

#include <string>
#include <vector>

namespace ketrel2 {

class TAll3dsMesh;

// The whole file as text. When `warnings` is given, it receives one line
// for each kind of data that the format cannot carry (empty when nothing is
// lost).
std::string SaveTextToString(const TAll3dsMesh& model, std::vector<std::string>* warnings = nullptr);

// Writes the file with WriteFileSafely (platform/stream.h): a failed write
// leaves no partial file and an existing file stays as it was. Raises
// "Cannot create file %s" (with the reason appended) on any failure.
void SaveTextToFile(const TAll3dsMesh& model, const std::string& fileName,
                    std::vector<std::string>* warnings = nullptr);

}  // namespace ketrel2
