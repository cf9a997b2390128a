// Pictures that came inside the input (a glTF file's buffer views or data:
// URIs) have no file of their own, while the text, 3DS and binary formats
// name their maps by file. Before writing one of those, each such picture is
// written beside the output as OUT-N.png or OUT-N.jpg (its bytes as they
// were, so a JPEG stays the JPEG it was), and the materials name that file.
#pragma once

#include <string>
#include <vector>

namespace ketrel2 {

class TAll3dsMesh;

// Writes the embedded colour pictures of `model`'s materials beside `out`
// (each distinct picture once) and points the materials at them. Returns
// one line for the user naming what was written, or nothing when the
// model holds no embedded picture. Raises the write's errors.
std::vector<std::string> WriteEmbeddedPicturesBeside(TAll3dsMesh& model, const std::string& out);

}  // namespace ketrel2
