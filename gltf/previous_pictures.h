// The pictures that an earlier .gltf left beside itself. Writing OUT.gltf
// anew from a model with fewer pictures would leave the old STEM-N.png and
// STEM-N.jpg files beside a document that names none of them; the writer
// reads the names the old document gives before replacing it, and removes
// afterwards those that are of its own form and that the new one does not
// name. No other file is touched.
#pragma once

#include <string>
#include <vector>

namespace ketrel2::gltf {

// The file names (percent-decoded relative URIs without a folder) that the
// images of the .gltf at `path` name. Empty when there is no such file, when
// it is not a glTF JSON document or is larger than any this writer makes
// reasonable (a damaged file is no reason to fail a write).
std::vector<std::string> PictureNamesOf(const std::string& path);

// True for "STEM-N.png" and "STEM-N.jpg", N one or more decimal digits:
// the names the writer gives the pictures of STEM.gltf.
bool IsPictureNameOf(const std::string& name, const std::string& stem);

// Removes from `folder` ("" or ending in "/") each of `previous` that is a
// picture name of `stem` and not among `current`. Failures are ignored:
// the new output is already in place.
void RemoveStalePictures(const std::string& folder, const std::string& stem, const std::vector<std::string>& previous,
                         const std::vector<std::string>& current);

}  // namespace ketrel2::gltf
