// The viewer's own small bitmap font: printable ASCII in cells of 6 by 11
// pixels (5 by 7 for capitals and digits, two more rows below the line for
// descenders, one column and one row of space), drawn by hand for the
// viewer. Text is drawn with plain GL 1.x calls, one quad a lit pixel, in
// window pixels (the caller sets a projection where one unit is one pixel,
// y pointing down).
#pragma once

#include <string>

namespace ketrel2 {

namespace bitmap_font {

constexpr int kCellWidth = 6;    // 5 columns of the glyph and one of space
constexpr int kCellHeight = 11;  // 9 rows of the glyph and two of space
constexpr int kRows = 9;

// True when pixel (column, row) of the character's glyph is lit; columns 0
// to 4, rows 0 to 8 (row 6 is the last above the line). Characters outside
// printable ASCII draw as a box.
bool Lit(char character, int column, int row);

// Draws `text` with its top left corner at (x, y), each font pixel
// `scale` by `scale` pixels, in the current colour. One line; a new-line
// character starts the next line below.
void DrawText(int x, int y, const std::string& text, int scale);

// The size `text` takes at that scale: the widest line and all lines.
int TextWidth(const std::string& text, int scale);
int TextHeight(const std::string& text, int scale);

}  // namespace bitmap_font

}  // namespace ketrel2
