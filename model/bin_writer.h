// Writing a model in the compact binary format (".bin", magic "qmb") that
// LoadBinFromStream reads: the meshes with their vertices, texture
// coordinates, bone indices, one normal per vertex, corner and normal
// indices and per-triangle materials, then the materials with their colours,
// alpha, texture and bump-map names and bump strength.
//
// The format carries no skeleton, pivot, scale, opacity map, two-sided flag,
// colour flags or face-group names, and a name of one character cannot be
// stored (lengths 0 and 1 read no bytes). Whatever of a model is lost that
// way is described in the warnings, one line per kind of loss. Vertices bound
// to the bones of a skeleton are written where the rest pose draws them and
// without a bone, so the written model draws the same picture.
#pragma once

#include <string>
#include <vector>

namespace ketrel2 {

class TAll3dsMesh;

// The whole file as bytes. When `warnings` is given, it receives one line
// for each kind of data that the format cannot carry (empty when nothing
// is lost).
std::string SaveBinToString(const TAll3dsMesh& model, std::vector<std::string>* warnings = nullptr);

// Writes the file with WriteFileSafely (io/stream.h): through a
// temporary file that is renamed to `fileName`, so a failed write leaves no
// partial file and an existing file stays as it was. Raises "Cannot create
// file %s" (with the reason appended) on any failure.
void SaveBinToFile(const TAll3dsMesh& model, const std::string& fileName,
                   std::vector<std::string>* warnings = nullptr);

}  // namespace ketrel2
