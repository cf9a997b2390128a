// The named camera views: where the camera looks from, relative to the up
// axis, as the orbit camera's angles (degrees around the up axis from the
// model's front towards its right, degrees above the horizontal), and the
// number keys that choose them.
#pragma once

#include <string>

namespace ketrel2 {

enum class TViewName { Front, Back, Left, Right, Top, Bottom, Iso };

struct TViewAngles {
  double Azimuth = 0;
  double Elevation = 0;
};

// "front", "back", "left", "right", "top", "bottom" or "iso"; false for
// anything else.
bool ParseViewName(const std::string& text, TViewName& view);
const char* ViewNameText(TViewName view);
TViewAngles AnglesOf(TViewName view);

// The number keys (top row or keypad): 1 front, 2 back, 3 left, 4 right,
// 5 top, 6 bottom, 0 iso. False for any other key.
bool ViewForKey(int virtualKey, TViewName& view);

}  // namespace ketrel2
