// What the viewer draws beside the model to help reading it: a ground grid
// under the model's box, in the plane of the up axis, and a small axes
// figure in the picture's lower left corner that turns with the camera.
#pragma once

#include <vector>

#include "ketrel2/math/glmath.h"

namespace ketrel2 {

// The grid for a box low..high given in a z-up space: lines at a round
// spacing (1, 2 or 5 times a power of ten, about a tenth of the box's
// larger horizontal side, never 0), covering the box's footprint and a
// margin of half its larger side, in the plane just below the box's
// bottom. Ends holds the lines' end points in pairs.
struct TGrid {
  std::vector<TVector3> Ends;
  double Spacing = 0;
  double Height = 0;  // the plane's z
};
TGrid GridUnder(const TVector3& low, const TVector3& high);

// Draws lines given as pairs of points, unlit and untextured, in `rgb`,
// with depth test (the model hides what lies behind it).
void DrawLines(const std::vector<TVector3>& ends, const float rgb[3]);

// The axes figure: the model's x (red), y (green) and z (blue) turned by
// `view` (only its rotation counts), in a square a sixth of the smaller
// side (at least 48 pixels) at the lower left of a viewport `width` x
// `height`, labelled with the bitmap font. Sets the viewport and both
// matrices for pixels; the caller sets its own again.
void DrawAxesFigure(const TMatrix44& view, int width, int height);

// Sets the viewport and both matrices for drawing in pixels of a viewport
// `width` x `height` (one unit a pixel, y pointing down, as the bitmap font
// draws), unlit, untextured and without depth test: what the axes figure
// and the key list over the picture draw in.
void BeginPixelDrawing(int width, int height);

}  // namespace ketrel2
