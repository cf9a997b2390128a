// Stand-in until materials build their textures and GL state.
#include "model/model.h"
#include "platform/gl.h"
#include "platform/glbitmap.h"

T3dsMaterial::~T3dsMaterial() {
  if (HasTexture && TextureId != 0) gl.DeleteTextures(1, &TextureId);
}

void T3dsMaterial::LoadTexture() {}
void T3dsMaterial::ApplyMaterial() {}
