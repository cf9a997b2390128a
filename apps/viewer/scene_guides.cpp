// The grid's lines and the axes figure.
#include "apps/viewer/scene_guides.h"

#include <algorithm>  // std::max, std::min
#include <cmath>      // std::ceil, std::floor, std::log10, std::lround, std::pow, std::isfinite
#include <string>

#include "ketrel2/render/gl.h"
#include "apps/viewer/bitmap_font.h"

namespace ketrel2 {

namespace {

// 1, 2 or 5 times a power of ten, the smallest at least `wanted`.
double RoundSpacing(double wanted) {
  if (!(wanted > 0) || !std::isfinite(wanted)) return 1.0;
  const double power = std::pow(10.0, std::floor(std::log10(wanted)));
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (step * power >= wanted * (1 - 1e-9)) return step * power;
  return 10.0 * power;
}

// Lines a side at most: a model far wider than tall still gets a grid of
// sensible size.
constexpr int kMaxLinesASide = 200;

}  // namespace

TGrid GridUnder(const TVector3& low, const TVector3& high) {
  TGrid grid;
  const double sizeX = double(high.x) - low.x, sizeY = double(high.y) - low.y, sizeZ = double(high.z) - low.z;
  double side = std::max(sizeX, sizeY);
  if (!(side > 0)) side = std::max(sizeZ, 0.0);
  if (!(side > 0)) side = 1.0;
  grid.Spacing = RoundSpacing(side / 10);
  const double margin = side / 2;
  const double step = grid.Spacing;
  double x0 = std::floor((low.x - margin) / step) * step, x1 = std::ceil((high.x + margin) / step) * step;
  double y0 = std::floor((low.y - margin) / step) * step, y1 = std::ceil((high.y + margin) / step) * step;
  // A hundredth of the spacing below the box: a floor mesh at the box's
  // bottom stays in front of the lines.
  grid.Height = double(low.z) - step / 100;
  const auto z = static_cast<float>(grid.Height);
  const int columns = std::min(static_cast<int>(std::lround((x1 - x0) / step)), kMaxLinesASide);
  const int rows = std::min(static_cast<int>(std::lround((y1 - y0) / step)), kMaxLinesASide);
  x1 = x0 + columns * step;
  y1 = y0 + rows * step;
  for (int i = 0; i <= columns; ++i) {
    const auto x = static_cast<float>(x0 + i * step);
    grid.Ends.push_back(TVector3{x, static_cast<float>(y0), z});
    grid.Ends.push_back(TVector3{x, static_cast<float>(y1), z});
  }
  for (int j = 0; j <= rows; ++j) {
    const auto y = static_cast<float>(y0 + j * step);
    grid.Ends.push_back(TVector3{static_cast<float>(x0), y, z});
    grid.Ends.push_back(TVector3{static_cast<float>(x1), y, z});
  }
  return grid;
}

void DrawLines(const std::vector<TVector3>& ends, const float rgb[3]) {
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.Color3f(rgb[0], rgb[1], rgb[2]);
  gl.Begin(GL_LINES);
  for (const TVector3& end : ends) gl.Vertex3f(end.x, end.y, end.z);
  gl.End();
  gl.Enable(GL_LIGHTING);
}

void BeginPixelDrawing(int width, int height) {
  gl.Viewport(0, 0, width, height);
  gl.MatrixMode(GL_PROJECTION);
  TMatrix44 pixels{};
  pixels[0] = 2.0f / static_cast<float>(std::max(width, 1));
  pixels[5] = -2.0f / static_cast<float>(std::max(height, 1));
  pixels[10] = -1.0f;
  pixels[12] = -1.0f;
  pixels[13] = 1.0f;
  pixels[15] = 1.0f;
  gl.LoadMatrixf(pixels.data());
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.Disable(GL_DEPTH_TEST);
}

void DrawAxesFigure(const TMatrix44& view, int width, int height) {
  const int side = std::max(48, std::min(width, height) / 6);
  // The rotation of the view alone, applied by hand: the figure's lines in
  // pixels, y up, about the square's centre.
  const double half = side * 0.38;
  struct TAxis {
    float Rgb[3];
    char Label;
    double x, y, z;
  };
  const TAxis axes[3] = {{{0.9f, 0.25f, 0.2f}, 'X', 1, 0, 0},
                         {{0.3f, 0.8f, 0.25f}, 'Y', 0, 1, 0},
                         {{0.3f, 0.5f, 1.0f}, 'Z', 0, 0, 1}};
  BeginPixelDrawing(width, height);
  const double centreX = side / 2.0 + 8, centreY = height - side / 2.0 - 8;
  for (const TAxis& axis : axes) {
    // Eye-space direction of the model axis: the view's rotation columns.
    const double ex = view[0] * axis.x + view[4] * axis.y + view[8] * axis.z;
    const double ey = view[1] * axis.x + view[5] * axis.y + view[9] * axis.z;
    const auto endX = static_cast<float>(centreX + ex * half), endY = static_cast<float>(centreY - ey * half);
    gl.Color3f(axis.Rgb[0], axis.Rgb[1], axis.Rgb[2]);
    gl.LineWidth(2.0f);
    gl.Begin(GL_LINES);
    gl.Vertex3f(static_cast<float>(centreX), static_cast<float>(centreY), 0);
    gl.Vertex3f(endX, endY, 0);
    gl.End();
    gl.LineWidth(1.0f);
    bitmap_font::DrawText(static_cast<int>(centreX + ex * (half + 8)) - 2, static_cast<int>(centreY - ey * (half + 8)) - 4,
                          std::string(1, axis.Label), 1);
  }
  gl.Enable(GL_DEPTH_TEST);
  gl.Enable(GL_LIGHTING);
}

}  // namespace ketrel2
