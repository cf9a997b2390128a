// The demo's model as plain data, and its text model file.
//
// Seen through the demo's fixed camera (model z up on the screen, +y away
// from the viewer, the eye at (0.5, -2, 0.5)) and lit from (-5..5, -10, 1):
// a tiled floor (mesh 2) at z = -0.5 with three low solids standing on it
// that cast shadows: a wooden crate (mesh 0), a stone drum
// (mesh 1) and a copper wedge (mesh 3); behind them a bump-mapped brick wall
// (mesh 4), drawn last.
//
// The shadow volumes end at 1.2 times the light distance, so only the parts
// of a solid up to one sixth of the light's height above the floor (1.5 / 6 =
// 0.25) throw shadow onto it; the solids are kept that low.
#pragma once

#include <string>
#include <vector>

#include "ketrel2/math/glmath.h"

namespace ketrel2 {

struct TDemoVertex {
  TVector3 Position;  // model space, also for bone-bound vertices
  float U = 0, V = 0;  // V = 0 at the bottom of the picture
  int Bone = -1;
};

struct TDemoTriangle {
  int A, B, C;     // vertices, counter-clockwise seen from outside
  int NA, NB, NC;  // normals
};

struct TDemoMesh {
  std::string Name;
  int Material = -1;
  std::vector<TDemoVertex> Vertices;
  std::vector<TVector3> Normals;
  std::vector<TDemoTriangle> Triangles;
};

struct TDemoMaterial {
  std::string Name;
  TVector3 Ambient, Diffuse, Specular;  // red, green, blue
  float Alpha = 1;
  float BumpStrength = 0;
  std::string Texture, BumpMap;
};

struct TDemoBone {
  std::string Name, Parent;
  TVector3 Translation, Rotation;  // rotation: radians about x, y, z
};

struct TDemoModel {
  std::vector<TDemoMesh> Meshes;
  std::vector<TDemoMaterial> Materials;
  std::vector<TDemoBone> Bones;
};

TDemoModel BuildDemoModel();
// The model in the text model format.
std::string TextModelFile(const TDemoModel& model);

}  // namespace ketrel2
