// Installs the rendering library's texture builder on a model and loads it
// where no OpenGL context was ever made: the builder reports that it cannot
// build textures, and with a failure handler the load goes on, so the
// model's counts are still printed. Nothing crashes for want of GL.
// Usage: builder_without_context TEXTURE_FOLDER MODEL
#include <cstdio>
#include <exception>

#include <ketrel2/model/model.h>
#include <ketrel2/render/material_texture.h>
#include <ketrel2/render/gl.h>

// A program that draws gets no window vocabulary from the rendering
// library: these global names are the program's own.
using HWND = int;
constexpr int WM_CLOSE = 0;
static int Platform() { return WM_CLOSE; }

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: builder_without_context TEXTURE_FOLDER MODEL\n");
    return 2;
  }
  ketrel2::TGlTextureBuilder builder;
  int failures = 0;
  builder.OnFailure = [&](ketrel2::T3dsMaterial& material, const std::exception& error) {
    if (failures++ == 0) std::printf("%s: %s\n", material.Name.c_str(), error.what());
  };
  ketrel2::TAll3dsMesh model;
  model.TexturePath = argv[1];
  model.TextureBuilder = &builder;
  model.LoadFromFile(argv[2]);
  int built = 0;
  for (const ketrel2::T3dsMaterial* material : model.Materials)
    if (material->TextureId != 0) ++built;
  std::printf("%d meshes, %d materials, %d failed, %d built\n", model.NumMeshes, model.NumMaterials, failures, built);
  HWND none = Platform();
  return none;
}
