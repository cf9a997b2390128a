/* Writes a small 3DS scene with lib3ds, an independent 3DS writer, so that
 * the loader's tests read a file that our own chunk writer did not make:
 * two materials (colours, two-sided, transparency, colour texture, bump map,
 * opacity map), a textured box whose faces use both materials and a missing
 * one, a light, a camera, and an object node with a pivot for the box.
 * Usage: lib3ds_write_scene OUTPUT.3ds */
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <stdio.h>
#include <string.h>

static const float kCorners[8][3] = {{0, 0, 0},   {10, 0, 0},  {10, 10, 0},  {0, 10, 0},
                                     {0, 0, 10},  {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
static const unsigned short kFaces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                             {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
/* Faces 0-3 use Red, 4-5 a material the file lacks, 11 Glass, the rest none. */
static const char* kFaceMaterial[12] = {"Red", "Red", "Red", "Red", "Missing", "Missing", "", "", "", "", "", "Glass"};

int main(int argc, char** argv) {
  Lib3dsFile* file;
  Lib3dsMaterial* red;
  Lib3dsMaterial* glass;
  Lib3dsMesh* box;
  Lib3dsLight* light;
  Lib3dsCamera* camera;
  Lib3dsNode* node;
  unsigned i;

  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTPUT.3ds\n", argv[0]);
    return 2;
  }
  file = lib3ds_file_new();
  file->master_scale = 1.0f;

  red = lib3ds_material_new();
  strcpy(red->name, "Red");
  red->ambient[0] = 0.2f, red->ambient[1] = 0.1f, red->ambient[2] = 0.0f;
  red->diffuse[0] = 1.0f, red->diffuse[1] = 0.5f, red->diffuse[2] = 0.0f;
  red->specular[0] = 0.9f, red->specular[1] = 0.9f, red->specular[2] = 0.9f;
  red->two_sided = LIB3DS_TRUE;
  strcpy(red->texture1_map.name, "red.tga");
  red->texture1_map.percent = 1.0f;
  lib3ds_file_insert_material(file, red);

  glass = lib3ds_material_new();
  strcpy(glass->name, "Glass");
  glass->diffuse[0] = 0.0f, glass->diffuse[1] = 0.0f, glass->diffuse[2] = 1.0f;
  glass->transparency = 0.25f;
  strcpy(glass->bump_map.name, "bump.tga");
  glass->bump_map.percent = 0.5f;
  strcpy(glass->opacity_map.name, "mask.tga");
  glass->opacity_map.percent = 1.0f;
  lib3ds_file_insert_material(file, glass);

  box = lib3ds_mesh_new("Box");
  lib3ds_mesh_new_point_list(box, 8);
  lib3ds_mesh_new_texel_list(box, 8);
  for (i = 0; i < 8; ++i) {
    memcpy(box->pointL[i].pos, kCorners[i], sizeof kCorners[i]);
    box->texelL[i][0] = (float)i / 8.0f;
    box->texelL[i][1] = 1.0f - (float)i / 16.0f;
  }
  lib3ds_mesh_new_face_list(box, 12);
  for (i = 0; i < 12; ++i) {
    memcpy(box->faceL[i].points, kFaces[i], sizeof kFaces[i]);
    strcpy(box->faceL[i].material, kFaceMaterial[i]);
  }
  lib3ds_file_insert_mesh(file, box);

  light = lib3ds_light_new("Lamp");
  light->position[0] = 5, light->position[1] = 5, light->position[2] = 20;
  light->color[0] = light->color[1] = light->color[2] = 1.0f;
  lib3ds_file_insert_light(file, light);

  camera = lib3ds_camera_new("Eye");
  camera->position[2] = 50;
  camera->fov = 45;
  lib3ds_file_insert_camera(file, camera);

  node = lib3ds_node_new_object();
  strcpy(node->name, "Box");
  node->node_id = 0;
  node->parent_id = LIB3DS_NO_PARENT;
  node->data.object.pivot[0] = 1.0f;
  lib3ds_file_insert_node(file, node);

  if (!lib3ds_file_save(file, argv[1])) {
    fprintf(stderr, "cannot write %s\n", argv[1]);
    lib3ds_file_free(file);
    return 1;
  }
  lib3ds_file_free(file);
  return 0;
}
