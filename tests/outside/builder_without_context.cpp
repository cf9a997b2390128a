// Installs the rendering library's texture builder on a model and loads it
// where no OpenGL context was ever made: the builder reports that it cannot
// build textures, and with a failure handler the load goes on, so the
// model's counts are still printed. Nothing crashes for want of GL.
// Usage: builder_without_context TEXTURE_FOLDER MODEL
#include <cstdio>
#include <exception>

#include <ketrel2/model/model.h>
#include <ketrel2/render/material_texture.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: builder_without_context TEXTURE_FOLDER MODEL\n");
    return 2;
  }
  TGlTextureBuilder builder;
  int failures = 0;
  builder.OnFailure = [&](T3dsMaterial& material, const std::exception& error) {
    if (failures++ == 0) std::printf("%s: %s\n", material.Name.c_str(), error.what());
  };
  TAll3dsMesh model;
  model.TexturePath = argv[1];
  model.TextureBuilder = &builder;
  model.LoadFromFile(argv[2]);
  int built = 0;
  for (const T3dsMaterial* material : model.Materials)
    if (material->TextureId != 0) ++built;
  std::printf("%d meshes, %d materials, %d failed, %d built\n", model.NumMeshes, model.NumMaterials, failures, built);
  return 0;
}
