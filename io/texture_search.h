// Where programs other than the demo look for a model's pictures. The demo
// reads them from one fixed folder; a model handed to a tool usually keeps
// them beside itself or in a "textures" folder next to it, and the names
// written in the file often differ from the files on disk in letter case or
// carry the folder of the machine the model was made on.
#pragma once

#include <string>
#include <vector>

namespace ketrel2 {

// The folders to search for the pictures of `modelFile`, in order: the
// folder that holds the model file, its "textures" subfolder, a "textures"
// folder beside it (the demo's meshes/ and textures/ layout), then
// `extraFolders` as given. Each ends in "/" (the current folder is "./").
std::vector<std::string> TextureFoldersFor(const std::string& modelFile,
                                           const std::vector<std::string>& extraFolders = {});

// The path of the first existing regular file for the picture `name` ("\"
// read as "/"): in each folder in turn, first the name as written below
// that folder, then its last component alone; each looked up as the reading
// layer opens files (the exact name, else one that matches it without
// regard to ASCII letter case). An absolute name is also tried as it is,
// before the folders. Empty when none exists.
std::string FindTextureFile(const std::vector<std::string>& folders, const std::string& name);

}  // namespace ketrel2
