// A material's OpenGL state: ApplyMaterial, and the end of the state it
// leaves behind.
//
// Every ApplyMaterial saves the texture state on the attribute stack and the
// next application restores it first, so one entry stays on the stack after
// a model has been drawn. A program that sets its own state after drawing
// (stencil passes, its own attribute pushes) ends the materials first: the
// entry is popped, the texture state is again what it was before the first
// application, and the next ApplyMaterial starts from an empty stack instead
// of popping an entry that is not its own.
#pragma once

namespace ketrel2 {

class T3dsMaterial;

// Sets the OpenGL material colours, the texture units and their combine
// state, the blend function, alpha test and face culling of `material`.
void ApplyMaterial(T3dsMaterial& material);

// Pops the entry the last ApplyMaterial saved, if one is outstanding; does
// nothing otherwise (twice in a row, or before any material was applied).
// Blend function, alpha test and face culling are not texture state: they
// stay as the last material set them.
void EndMaterialState();

}  // namespace ketrel2
