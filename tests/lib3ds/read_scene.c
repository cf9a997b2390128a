/* Reads a 3DS file with lib3ds, an independent 3DS reader, and prints what
 * it found, one line per material and per mesh, so that the writer's tests
 * can compare it with the model that was written:
 *   scale S
 *   material NAME|AR AG AB|DR DG DB|SR SG SB|TRANSPARENCY|TWO_SIDED|TEXTURE|OPACITY|BUMP BUMP_PERCENT
 *   mesh NAME|POINTS|TEXELS|FACES|X Y Z of point 0|face 0's corners|MATERIAL=COUNT ...
 * (the material counts list each face material in order of first use).
 * Exits with 1 when lib3ds cannot read the file.
 * Usage: lib3ds_read_scene INPUT.3ds */
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <stdio.h>
#include <string.h>

static void print_rgb(const float* c) { printf("%.6g %.6g %.6g", c[0], c[1], c[2]); }

int main(int argc, char** argv) {
  Lib3dsFile* file;
  Lib3dsMaterial* m;
  Lib3dsMesh* mesh;

  if (argc != 2) {
    fprintf(stderr, "usage: %s INPUT.3ds\n", argv[0]);
    return 2;
  }
  file = lib3ds_file_load(argv[1]);
  if (!file) {
    fprintf(stderr, "lib3ds cannot read %s\n", argv[1]);
    return 1;
  }
  printf("scale %.6g\n", file->master_scale);
  for (m = file->materials; m; m = m->next) {
    printf("material %s|", m->name);
    print_rgb(m->ambient);
    printf("|");
    print_rgb(m->diffuse);
    printf("|");
    print_rgb(m->specular);
    printf("|%.6g|%d|%s|%s|%s %.6g\n", m->transparency, m->two_sided ? 1 : 0, m->texture1_map.name,
           m->opacity_map.name, m->bump_map.name, m->bump_map.percent);
  }
  for (mesh = file->meshes; mesh; mesh = mesh->next) {
    char names[64][64];
    unsigned counts[64];
    unsigned used = 0, f, k;
    printf("mesh %s|%u|%u|%u|", mesh->name, (unsigned)mesh->points, (unsigned)mesh->texels, (unsigned)mesh->faces);
    if (mesh->points > 0)
      printf("%.9g %.9g %.9g", mesh->pointL[0].pos[0], mesh->pointL[0].pos[1], mesh->pointL[0].pos[2]);
    printf("|");
    if (mesh->faces > 0) printf("%u %u %u", mesh->faceL[0].points[0], mesh->faceL[0].points[1], mesh->faceL[0].points[2]);
    printf("|");
    for (f = 0; f < mesh->faces; ++f) {
      for (k = 0; k < used && strcmp(names[k], mesh->faceL[f].material) != 0; ++k) {
      }
      if (k == used && used < 64) {
        strcpy(names[used], mesh->faceL[f].material);
        counts[used++] = 0;
      }
      if (k < used) ++counts[k];
    }
    for (k = 0; k < used; ++k) printf("%s%s=%u", k ? " " : "", names[k], counts[k]);
    printf("\n");
  }
  lib3ds_file_free(file);
  return 0;
}
