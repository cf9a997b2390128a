// A bump map's grey levels turned into a tangent-space normal map, so that
// the relief the demo draws by embossing reaches glTF readers as a
// `normalTexture`.
//
// Heights h are the grey levels (r + g + b) div 3, as the library merges a
// bump map, divided by 255. Slopes are central differences between the
// neighbours of each pixel, taken around the edges because the texture
// repeats: gx = (h(x+1, y) - h(x-1, y)) / 2 to the right, gy = (h(x, y-1) -
// h(x, y+1)) / 2 up the picture (row y-1 lies above row y). The emboss
// shifts its second look-up by BumpStrength in texture coordinates, that is
// by BumpStrength * width pixels across and BumpStrength * height pixels up,
// so the slope it sees is that many times the slope per pixel:
//   n = normalise(-s * W * gx, -s * H * gy, 1)
// with s the bump strength, W and H the map's size. Each pixel stores
// round((n + 1) * 127.5) in red, green and blue (glTF: +x right, +y up).
#pragma once

#include "ketrel2/image/picture.h"

namespace ketrel2 {

namespace gltf {

TPicture NormalMapFromBumpMap(const TPicture& bump, float strength);

}  // namespace gltf

}  // namespace ketrel2
