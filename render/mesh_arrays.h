// Drawing a model from arrays: the same picture as DrawModel, with one draw
// call per run of triangles instead of one glBegin/glEnd block per triangle.
//
// The arrays are laid out once, when the object is made (mesh_layout.h, no
// GL needed). The first Draw hands them to GL: into buffer objects where the
// driver has them (OpenGL 1.5), after which the CPU keeps only what it
// rewrites per frame; otherwise every draw reads them from client memory.
// Per frame the bone-bound positions (at the pose drawn) and the bump
// coordinates are rewritten on the CPU and, with buffer objects, sent again.
//
// Materials are applied through ApplyMaterial exactly where DrawMesh applies
// them, so the material state left behind is the same too. The client-array
// state (enabled arrays, client texture unit, bound buffers) is put back to
// GL's defaults after each Draw.
#pragma once

#include <cstddef>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/render/gl.h"
#include "ketrel2/render/mesh_layout.h"
#include "ketrel2/skeleton/pose.h"

namespace ketrel2 {

class TModelArrays {
 public:
  // Lays out every mesh of `model`, which must outlive this object and keep
  // its meshes, vertices and materials as they are.
  explicit TModelArrays(TAll3dsMesh& model);
  // Deletes the buffer objects made by Draw (with the context they were made
  // in current).
  ~TModelArrays();
  TModelArrays(const TModelArrays&) = delete;
  TModelArrays& operator=(const TModelArrays&) = delete;

  // Draws every mesh once, in DrawOrder, inside one matrix push and pop, with
  // SceneLightPosition for the bump offsets and bone-bound vertices placed
  // at `pose` of the active skeleton (SkinnedMeshPositions). Needs the
  // context current, outside glBegin/glEnd.
  void Draw(const TSkeletonPose& pose);
  // The same at the rest pose (the bones' own matrices), as DrawModel draws.
  void Draw();

  // True once Draw has put the arrays into buffer objects.
  bool UsesBufferObjects() const { return uploaded_ && useBuffers_; }
  // The layout of mesh `index` (Meshes order). After an upload into buffer
  // objects, the lists that only GL needs are released.
  const TMeshLayout& Layout(size_t index) const { return layouts_[index]; }
  size_t NumLayouts() const { return layouts_.size(); }
  // The drawing arrays' bytes: the CPU lists plus the buffer objects' storage.
  size_t Bytes() const;

 private:
  // Where GL finds one mesh's arrays: buffer names and byte offsets into
  // them, or, for client arrays, the layout's lists themselves.
  struct TMeshBuffers {
    GLuint Static = 0;    // normals, first texture coordinates, fixed positions
    GLuint Dynamic = 0;   // bone-bound positions, bump coordinates
    GLuint Elements = 0;  // the index list
    size_t NormalOffset = 0;
    size_t TexCoordOffset = 0;
    size_t PositionOffset = 0;  // into Static, or Dynamic when DynamicPositions
    size_t BumpOffset = 0;      // into Dynamic
    size_t StaticBytes = 0;
    size_t DynamicBytes = 0;
    size_t ElementBytes = 0;
    bool DynamicPositions = false;
    bool WideIndices = false;  // 32-bit indices in Elements
  };

  void Upload();
  void UploadMesh(TMeshLayout& layout, TMeshBuffers& buffers);
  void DrawMesh(const T3dsMesh& mesh, const TSkeletonPose& pose, TMeshLayout& layout, const TMeshBuffers& buffers);
  void PointAtArrays(const TMeshLayout& layout, const TMeshBuffers& buffers);

  TAll3dsMesh& model_;
  std::vector<TMeshLayout> layouts_;
  std::vector<TMeshBuffers> buffers_;
  std::vector<TVector3> skinned_;  // one mesh's vertices at the pose drawn
  bool uploaded_ = false;
  bool useBuffers_ = false;
};

}  // namespace ketrel2
