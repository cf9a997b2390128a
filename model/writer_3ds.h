// Writing a model as a 3DS chunk file (".3ds") that Load3dsFromStream
// reads, and that other 3DS readers take: the materials (colours as bytes
// and as floats, transparency, two-sided flag, colour texture, opacity map
// and bump map), then the master scale and one named object with a triangle
// mesh per mesh (vertices, texture coordinates, faces and one face-material
// group per material the faces use).
//
// The loader divides the master scale by 10 and multiplies every vertex by
// the result: the file's master scale is 10.0, so the vertices read back as
// written. Its colour chunks set a flag each and only the last one's flag
// stays: the colours are written in the order that leaves the model's own
// HasAmbient (what drawing depends on). Transparency is stored as a whole
// percent and bump strength in steps of 1/10000, so those read back to the
// nearest step. Normals are not stored (the loader makes flat ones), nor
// skeletons: bone-bound vertices are written where the rest pose draws them.
// Meshes with more than 65,535 vertices or faces are written as several
// objects. What is lost is described in the warnings, one line per kind.
#pragma once

#include <string>
#include <vector>

namespace ketrel2 {

class TAll3dsMesh;

// The whole file as bytes. When `warnings` is given, it receives one line
// for each kind of data that the format cannot carry (empty when nothing is
// lost).
std::string Save3dsToString(const TAll3dsMesh& model, std::vector<std::string>* warnings = nullptr);

// Writes the file with WriteFileSafely (platform/stream.h): a failed write
// leaves no partial file and an existing file stays as it was. Raises
// "Cannot create file %s" (with the reason appended) on any failure.
void Save3dsToFile(const TAll3dsMesh& model, const std::string& fileName,
                   std::vector<std::string>* warnings = nullptr);

}  // namespace ketrel2
