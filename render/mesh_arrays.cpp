// Submits the drawing arrays of mesh_layout to GL (see mesh_arrays.h): one
// glDrawElements per run, between the material applications DrawMesh makes.
//
// With buffer objects each mesh has up to three: the lists that never change
// (normals, first texture coordinates, positions of meshes without bones),
// the lists rewritten per frame (bone-bound positions, bump coordinates;
// respecified whole every draw so the driver never waits for a previous
// frame's use), and the index list. Touches GL only through the `gl` table.
#include "ketrel2/render/mesh_arrays.h"

#include <cstdint>

#include "ketrel2/model/skinned_positions.h"
#include "ketrel2/render/mesh_draw.h"
#include "ketrel2/render/material_state.h"

namespace ketrel2 {

namespace {

template <typename T>
size_t ListBytes(const std::vector<T>& list) {
  return list.size() * sizeof(T);
}

template <typename T>
void Release(std::vector<T>& list) {
  std::vector<T>().swap(list);
}

// A byte offset into the bound buffer, in the pointer argument GL takes.
const GLvoid* Offset(size_t bytes) { return reinterpret_cast<const GLvoid*>(static_cast<uintptr_t>(bytes)); }

// A pointer into the bound buffer (an offset) or into client memory.
const GLvoid* Source(GLuint buffer, size_t offset, const void* client) {
  return buffer != 0 ? Offset(offset) : client;
}

// The material a run applies, when the model has it.
T3dsMaterial* RunMaterial(const TAll3dsMesh& model, int32_t m) {
  if (m < 0 || m >= model.NumMaterials || static_cast<size_t>(m) >= model.Materials.size()) return nullptr;
  return model.GetMaterial(m);
}

}  // namespace

TModelArrays::TModelArrays(TAll3dsMesh& model) : model_(model), buffers_(model.Meshes.size()) {
  layouts_.reserve(model.Meshes.size());
  for (const T3dsMesh* mesh : model.Meshes) layouts_.push_back(mesh != nullptr ? LayoutMesh(*mesh) : TMeshLayout{});
}

TModelArrays::~TModelArrays() {
  if (!UsesBufferObjects() || gl.DeleteBuffers == nullptr) return;
  for (const TMeshBuffers& buffers : buffers_) {
    const GLuint names[3] = {buffers.Static, buffers.Dynamic, buffers.Elements};
    for (GLuint name : names)
      if (name != 0) gl.DeleteBuffers(1, &name);
  }
}

size_t TModelArrays::Bytes() const {
  size_t bytes = layouts_.capacity() * sizeof(TMeshLayout) + buffers_.capacity() * sizeof(TMeshBuffers);
  for (const TMeshLayout& layout : layouts_) bytes += layout.Bytes();
  for (const TMeshBuffers& buffers : buffers_) bytes += buffers.StaticBytes + buffers.DynamicBytes + buffers.ElementBytes;
  return bytes;
}

void TModelArrays::Upload() {
  uploaded_ = true;
  useBuffers_ = BufferObjectsAvailable();
  if (!useBuffers_) return;
  for (size_t i = 0; i < layouts_.size(); ++i) UploadMesh(layouts_[i], buffers_[i]);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void TModelArrays::UploadMesh(TMeshLayout& layout, TMeshBuffers& buffers) {
  if (layout.NumIndices() == 0) return;
  buffers.DynamicPositions = layout.HasBoneBoundEntries();

  // Static: normals, first texture coordinates, then positions if they never move.
  buffers.NormalOffset = 0;
  buffers.TexCoordOffset = ListBytes(layout.Normals);
  buffers.StaticBytes = buffers.TexCoordOffset + ListBytes(layout.TexCoords);
  if (!buffers.DynamicPositions) {
    buffers.PositionOffset = buffers.StaticBytes;
    buffers.StaticBytes += ListBytes(layout.Positions);
  }
  gl.GenBuffers(1, &buffers.Static);
  gl.BindBuffer(GL_ARRAY_BUFFER, buffers.Static);
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffers.StaticBytes), nullptr, GL_STATIC_DRAW);
  gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(buffers.NormalOffset),
                   static_cast<GLsizeiptr>(ListBytes(layout.Normals)), layout.Normals.data());
  gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(buffers.TexCoordOffset),
                   static_cast<GLsizeiptr>(ListBytes(layout.TexCoords)), layout.TexCoords.data());
  if (!buffers.DynamicPositions)
    gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(buffers.PositionOffset),
                     static_cast<GLsizeiptr>(ListBytes(layout.Positions)), layout.Positions.data());

  // Dynamic: filled by every draw.
  size_t dynamicBytes = 0;
  if (buffers.DynamicPositions) {
    buffers.PositionOffset = 0;
    dynamicBytes = ListBytes(layout.Positions);
  }
  if (layout.HasBump()) {
    buffers.BumpOffset = dynamicBytes;
    dynamicBytes += ListBytes(layout.BumpTexCoords);
  }
  if (dynamicBytes > 0) {
    buffers.DynamicBytes = dynamicBytes;
    gl.GenBuffers(1, &buffers.Dynamic);
  }

  // The index list.
  buffers.WideIndices = layout.WideIndices();
  buffers.ElementBytes = layout.WideIndices() ? ListBytes(layout.Indices32) : ListBytes(layout.Indices16);
  const void* indices = layout.WideIndices() ? static_cast<const void*>(layout.Indices32.data())
                                             : static_cast<const void*>(layout.Indices16.data());
  gl.GenBuffers(1, &buffers.Elements);
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.Elements);
  gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffers.ElementBytes), indices, GL_STATIC_DRAW);

  // GL holds its own copies now; keep what the CPU rewrites or reads per frame.
  Release(layout.Normals);
  Release(layout.Indices16);
  Release(layout.Indices32);
  if (!layout.HasBump()) Release(layout.TexCoords);
  if (!buffers.DynamicPositions && !layout.HasBump()) Release(layout.Positions);
}

void TModelArrays::PointAtArrays(const TMeshLayout& layout, const TMeshBuffers& buffers) {
  // What never changes.
  if (useBuffers_) gl.BindBuffer(GL_ARRAY_BUFFER, buffers.Static);
  gl.NormalPointer(GL_FLOAT, 0, Source(buffers.Static, buffers.NormalOffset, layout.Normals.data()));
  const GLvoid* texCoords = Source(buffers.Static, buffers.TexCoordOffset, layout.TexCoords.data());
  gl.TexCoordPointer(2, GL_FLOAT, 0, texCoords);
  if (!buffers.DynamicPositions)
    gl.VertexPointer(3, GL_FLOAT, 0, Source(buffers.Static, buffers.PositionOffset, layout.Positions.data()));
  // Unit 1 reads the first set where no bump offsets apply: DrawMesh then
  // sends the same coordinates for both units.
  gl.ClientActiveTexture(GL_TEXTURE1);
  if (!layout.HasBump()) gl.TexCoordPointer(2, GL_FLOAT, 0, texCoords);

  // What this frame rewrote, sent again whole (a fresh store, so the driver
  // need not wait for draws that still read the previous one).
  if (buffers.DynamicPositions || layout.HasBump()) {
    if (useBuffers_) {
      gl.BindBuffer(GL_ARRAY_BUFFER, buffers.Dynamic);
      gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffers.DynamicBytes), nullptr, GL_STREAM_DRAW);
      if (buffers.DynamicPositions)
        gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(buffers.PositionOffset),
                         static_cast<GLsizeiptr>(ListBytes(layout.Positions)), layout.Positions.data());
      if (layout.HasBump())
        gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(buffers.BumpOffset),
                         static_cast<GLsizeiptr>(ListBytes(layout.BumpTexCoords)), layout.BumpTexCoords.data());
    }
    if (layout.HasBump())
      gl.TexCoordPointer(2, GL_FLOAT, 0, Source(buffers.Dynamic, buffers.BumpOffset, layout.BumpTexCoords.data()));
    if (buffers.DynamicPositions)
      gl.VertexPointer(3, GL_FLOAT, 0, Source(buffers.Dynamic, buffers.PositionOffset, layout.Positions.data()));
  }
  gl.ClientActiveTexture(GL_TEXTURE0);
  if (useBuffers_) gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.Elements);
}

void TModelArrays::DrawMesh(const T3dsMesh& mesh, const TSkeletonPose& pose, TMeshLayout& layout,
                            const TMeshBuffers& buffers) {
  if (layout.Runs.empty()) return;
  const bool drawsTriangles = useBuffers_ ? buffers.Elements != 0 : layout.NumIndices() > 0;
  if (drawsTriangles) {
    // What moves per frame, computed as DrawMesh computes it.
    if (layout.HasBoneBoundEntries()) {
      SkinnedMeshPositions(model_, mesh, pose, skinned_);
      UpdateBoneBoundPositions(layout, skinned_);
    }
    if (layout.HasBump()) UpdateBumpCoordinates(layout, SceneLightPosition);
    PointAtArrays(layout, buffers);
  }

  const bool wide = useBuffers_ ? buffers.WideIndices : layout.WideIndices();
  const GLenum indexType = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  const size_t indexSize = wide ? sizeof(uint32_t) : sizeof(uint16_t);
  const void* clientIndices = wide ? static_cast<const void*>(layout.Indices32.data())
                                   : static_cast<const void*>(layout.Indices16.data());
  for (const TMeshRun& run : layout.Runs) {
    if (run.Material != TMeshRun::kRunAppliesNothing)
      if (T3dsMaterial* material = RunMaterial(model_, run.Material)) ApplyMaterial(*material);
    if (run.NumIndices == 0 || !drawsTriangles) continue;
    const size_t offset = size_t{run.FirstIndex} * indexSize;
    gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.NumIndices), indexType,
                    useBuffers_ ? Offset(offset) : static_cast<const char*>(clientIndices) + offset);
  }
}

void TModelArrays::Draw() {
  // The rest pose is only needed (and copied) when some entry is bone-bound.
  bool boneBound = false;
  for (const TMeshLayout& layout : layouts_) boneBound = boneBound || layout.HasBoneBoundEntries();
  const bool hasSkeleton = model_.ActiveSkeleton >= 0 && static_cast<size_t>(model_.ActiveSkeleton) < model_.Skeletons.size() &&
                           model_.Skeletons[static_cast<size_t>(model_.ActiveSkeleton)] != nullptr;
  Draw(boneBound && hasSkeleton ? RestPose(*model_.Skeletons[static_cast<size_t>(model_.ActiveSkeleton)]) : TSkeletonPose{});
}

void TModelArrays::Draw(const TSkeletonPose& pose) {
  if (!uploaded_) Upload();
  gl.PushMatrix();
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.EnableClientState(GL_NORMAL_ARRAY);
  gl.ClientActiveTexture(GL_TEXTURE1);
  gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  gl.ClientActiveTexture(GL_TEXTURE0);
  gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);

  for (int32_t k = 0; k < model_.NumMeshes; ++k) {
    if (static_cast<size_t>(k) >= model_.DrawOrder.size()) break;
    const int32_t index = model_.DrawOrder[static_cast<size_t>(k)];
    if (index < 0 || static_cast<size_t>(index) >= model_.Meshes.size() || static_cast<size_t>(index) >= layouts_.size())
      continue;
    const T3dsMesh* mesh = model_.Meshes[static_cast<size_t>(index)];
    if (mesh != nullptr) DrawMesh(*mesh, pose, layouts_[static_cast<size_t>(index)], buffers_[static_cast<size_t>(index)]);
  }

  gl.ClientActiveTexture(GL_TEXTURE1);
  gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  gl.ClientActiveTexture(GL_TEXTURE0);
  gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  gl.DisableClientState(GL_NORMAL_ARRAY);
  gl.DisableClientState(GL_VERTEX_ARRAY);
  if (useBuffers_) {
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  gl.PopMatrix();
}

}  // namespace ketrel2
