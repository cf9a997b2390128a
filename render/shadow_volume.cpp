// Shadow-volume geometry of one mesh for one point light. Every triangle that
// faces away from the light (CastsShadow) becomes a closed prism: the
// triangle itself (near cap), a copy pushed out to 1.2 times its distance
// from the light with reversed winding (far cap), and one quadrilateral along
// each edge. The volumes are short on purpose: they end at 1.2 times the
// light distance, not at infinity.
//
// Only glBegin, glVertex3f and glEnd are issued, so the caller's colour mask,
// depth and stencil state, cull side and polygon mode decide what the volume
// does. The edge counters of the faces are the only thing touched; they are 0
// again when DrawShadowVolume returns. Vertex indices the mesh does not have
// are never looked up: such triangles cast nothing and such edges emit nothing.
#include "ketrel2/render/shadow_volume.h"

#include <algorithm>  // std::min

#include "ketrel2/model/model.h"
#include "ketrel2/render/gl.h"

namespace ketrel2 {

namespace {

using Ext = long double;  // one formula is carried in extended precision

constexpr Ext kExtrusion = 1.2L;

void EmitVertex(const TVector3& v) { gl.Vertex3f(v.x, v.y, v.z); }

bool FaceInMesh(const T3dsFace& face, size_t numVertices) {
  return face.Vertex[0] < numVertices && face.Vertex[1] < numVertices && face.Vertex[2] < numVertices;
}

}  // namespace

TVector3 ExtrudeFromLight(const TVector3& light, const TVector3& point) {
  return TVector3{static_cast<float>(light.x + kExtrusion * (Ext(point.x) - light.x)),
                  static_cast<float>(light.y + kExtrusion * (Ext(point.y) - light.y)),
                  static_cast<float>(light.z + kExtrusion * (Ext(point.z) - light.z))};
}

bool CastsShadow(const T3dsMesh& mesh, const TVector3& lightPosition, const T3dsFace& face, const TMatrix44& matrix) {
  if (!FaceInMesh(face, mesh.Vertices.size())) return false;
  const TVector3& a = mesh.Vertices[face.Vertex[0]];
  const TVector3& b = mesh.Vertices[face.Vertex[1]];
  const TVector3& c = mesh.Vertices[face.Vertex[2]];
  TVector3 p;
  TransformPoint(a, matrix, p);
  // The normal of the side from which a, b, c are seen clockwise. A triangle
  // without area has none: it stays (0, 0, 0) and the triangle casts nothing.
  TVector3 n{};
  TriangleNormal(c, b, a, n);
  NormaliseVector(n, n);
  Ext facing = (Ext(p.x) - lightPosition.x) * n.x + (Ext(p.y) - lightPosition.y) * n.y +
               (Ext(p.z) - lightPosition.z) * n.z;
  return facing < 0;
}

void DrawShadowVolume(T3dsMesh& mesh, TVector3 lightPosition, TMatrix44 modelView) {
  const size_t numFaces = std::min(mesh.Faces.size(), static_cast<size_t>(mesh.NumIndices > 0 ? mesh.NumIndices / 3 : 0));
  const size_t numVertices = mesh.Vertices.size();

  // Pass 1: both caps of every selected triangle; its edges count how many
  // sides they owe, in the direction the near cap runs along them.
  gl.Begin(GL_TRIANGLES);
  for (size_t f = 0; f < numFaces; ++f) {
    T3dsFace& face = mesh.Faces[f];
    if (!CastsShadow(mesh, lightPosition, face, modelView)) continue;
    const TVector3& a = mesh.Vertices[face.Vertex[0]];
    const TVector3& b = mesh.Vertices[face.Vertex[1]];
    const TVector3& c = mesh.Vertices[face.Vertex[2]];
    EmitVertex(a);
    EmitVertex(b);
    EmitVertex(c);
    EmitVertex(ExtrudeFromLight(lightPosition, c));
    EmitVertex(ExtrudeFromLight(lightPosition, b));
    EmitVertex(ExtrudeFromLight(lightPosition, a));
    for (size_t e = 0; e < 3; ++e) {
      T3dsEdge& edge = face.Edges[e];
      if (edge.V1 == face.Vertex[e])
        ++edge.Counter;
      else
        --edge.Counter;
    }
  }
  gl.End();

  // Pass 2: one quadrilateral per count, every face, selected or not; the
  // counters return to 0.
  gl.Begin(GL_QUADS);
  for (size_t f = 0; f < numFaces; ++f) {
    for (T3dsEdge& edge : mesh.Faces[f].Edges) {
      const bool inMesh = edge.V1 < numVertices && edge.V2 < numVertices;
      while (edge.Counter > 0) {
        if (inMesh) {
          const TVector3& p = mesh.Vertices[edge.V1];
          const TVector3& q = mesh.Vertices[edge.V2];
          EmitVertex(p);
          EmitVertex(q);
          EmitVertex(ExtrudeFromLight(lightPosition, q));
          EmitVertex(ExtrudeFromLight(lightPosition, p));
        }
        --edge.Counter;
      }
      while (edge.Counter < 0) {
        if (inMesh) {
          const TVector3& p = mesh.Vertices[edge.V1];
          const TVector3& q = mesh.Vertices[edge.V2];
          EmitVertex(q);
          EmitVertex(p);
          EmitVertex(ExtrudeFromLight(lightPosition, p));
          EmitVertex(ExtrudeFromLight(lightPosition, q));
        }
        ++edge.Counter;
      }
    }
  }
  gl.End();
}

}  // namespace ketrel2
