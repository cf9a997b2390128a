// Small models built in code for the drawing, shadow-volume and scene tests:
// meshes from vertex and triangle lists, flat-coloured materials, boxes and
// floors with outward-facing counter-clockwise triangles, strips of
// triangles with a material each, a one-bone skeleton and bones added by
// name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"

namespace ketrel2 {

class T3dsBone;
class TSkeleton;

using TTriangle = std::array<uint16_t, 3>;

// A mesh appended to the model's Meshes and DrawOrder. Every vertex has its
// own normal (given, or (0, 0, 1)) and texture coordinate (given, or (0, 0));
// every triangle uses `material` (kNoMaterial: FaceMaterials all 0xFFFF).
T3dsMesh* AddMesh(TAll3dsMesh& model, const std::vector<TVector3>& vertices, const std::vector<TTriangle>& triangles,
                  uint16_t material = kNoMaterial, const std::vector<TVector3>& normals = {},
                  const std::vector<TTexCoord>& texCoords = {});

// A material appended to the model's Materials with diffuse colour
// (red, green, blue) and no maps.
T3dsMaterial* AddMaterial(TAll3dsMesh& model, float red, float green, float blue);

// An axis-aligned box, 24 vertices (four per side, each with its side's
// normal), 12 triangles facing outwards.
T3dsMesh* AddBox(TAll3dsMesh& model, TVector3 min, TVector3 max, uint16_t material = kNoMaterial);

// A rectangle at height z from (x0, y0) to (x1, y1), facing +z, split into
// n by n squares.
T3dsMesh* AddFloor(TAll3dsMesh& model, float x0, float y0, float x1, float y1, float z, int n,
                   uint16_t material = kNoMaterial);

// A strip of triangles along x, one per entry of `materials` (its
// FaceMaterials), sharing no vertices.
T3dsMesh* AddStrip(TAll3dsMesh& model, const std::vector<uint16_t>& materials);

// A skeleton with one root bone whose Matrix is `matrix`, appended to the
// model's Skeletons.
T3dsBone* AddOneBoneSkeleton(TAll3dsMesh& model, const TMatrix44& matrix);

// A bone appended to the skeleton's Bones (NumBones follows), with its name,
// the name of its parent (empty: a root) and its local translation and
// rotation (Euler angles in radians). Its Matrix is not built.
T3dsBone* AddBone(TSkeleton& skeleton, const std::string& name, const std::string& parent, TVector3 translation,
                  TVector3 rotation = {});

// BuildMatrix on every bone in Bones order.
void BuildBoneMatrices(TSkeleton& skeleton);

}  // namespace ketrel2
