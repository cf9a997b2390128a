// Loads each model file given on the command line with the Ketrel2 model
// library and prints what it holds, one line per file:
//   NAME: M meshes, V vertices, T triangles, N materials (X textured), S skeletons, B bones
// The pictures the materials name are not read: the model library builds no
// textures (no texture builder is installed), so nothing here needs a
// display or OpenGL.
// Usage: model_counts TEXTURE_FOLDER MODEL...
#include <cstdio>
#include <exception>
#include <string>

#include <ketrel2/model/model.h>
#include <ketrel2/skeleton/skeleton.h>

// The library's names live in its namespace; a program's own names of the
// same spelling do not clash with them.
struct TAll3dsMesh {};

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: model_counts TEXTURE_FOLDER MODEL...\n");
    return 2;
  }
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    ketrel2::TAll3dsMesh model;
    model.TexturePath = argv[1];
    try {
      model.LoadFromFile(argv[i]);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s: %s\n", argv[i], error.what());
      status = 1;
      continue;
    }
    long vertices = 0, triangles = 0;
    for (const ketrel2::T3dsMesh* mesh : model.Meshes) {
      vertices += mesh->NumVertices;
      triangles += mesh->NumIndices / 3;
    }
    int textured = 0;
    for (const ketrel2::T3dsMaterial* material : model.Materials)
      if (material->HasTexture || material->HasOpacityMap || material->HasBumpMap) ++textured;
    int bones = 0;
    for (const ketrel2::TSkeleton* skeleton : model.Skeletons) bones += skeleton->NumBones;
    std::printf("%s: %d meshes, %ld vertices, %ld triangles, %d materials (%d textured), %d skeletons, %d bones\n",
                argv[i], model.NumMeshes, vertices, triangles, model.NumMaterials, textured, model.NumSkeletons,
                bones);
  }
  return status;
}
