/* The yardstick of the start-up measurement: a minimal C program that loads
 * a 3DS file with Debian's lib3ds and prints its mesh and material counts,
 * as a small tool built on that library would.
 * Usage: lib3ds_load FILE.3ds */
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <stdio.h>

int main(int argc, char** argv) {
  Lib3dsFile* file;
  Lib3dsMesh* mesh;
  Lib3dsMaterial* material;
  unsigned meshes = 0, faces = 0, materials = 0;

  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.3ds\n", argv[0]);
    return 2;
  }
  file = lib3ds_file_load(argv[1]);
  if (!file) {
    fprintf(stderr, "%s: cannot load %s\n", argv[0], argv[1]);
    return 1;
  }
  for (mesh = file->meshes; mesh; mesh = mesh->next) {
    ++meshes;
    faces += mesh->faces;
  }
  for (material = file->materials; material; material = material->next) ++materials;
  printf("{\"meshes\": %u, \"faces\": %u, \"materials\": %u}\n", meshes, faces, materials);
  lib3ds_file_free(file);
  return 0;
}
