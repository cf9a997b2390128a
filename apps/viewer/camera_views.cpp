// The table of named views and their keys.
#include "apps/viewer/camera_views.h"

#include <iterator>  // std::size

#include "window/window_system.h"  // VK_NUMPAD0

namespace ketrel2 {

namespace {

struct TViewRow {
  TViewName View;
  const char* Name;
  TViewAngles Angles;
  char Key;
};

// The model's front faces -y (z up), its right +x; iso is the three-quarter
// view from above, in front and to the right, that frames a model at first.
constexpr TViewRow kViews[] = {
    {TViewName::Front, "front", {0, 0}, '1'},      {TViewName::Back, "back", {180, 0}, '2'},
    {TViewName::Left, "left", {-90, 0}, '3'},      {TViewName::Right, "right", {90, 0}, '4'},
    {TViewName::Top, "top", {0, 90}, '5'},         {TViewName::Bottom, "bottom", {0, -90}, '6'},
    {TViewName::Iso, "iso", {35, 30}, '0'},
};

const TViewRow& RowOf(TViewName view) {
  for (const TViewRow& row : kViews)
    if (row.View == view) return row;
  return kViews[std::size(kViews) - 1];
}

}  // namespace

bool ParseViewName(const std::string& text, TViewName& view) {
  for (const TViewRow& row : kViews)
    if (text == row.Name) {
      view = row.View;
      return true;
    }
  return false;
}

const char* ViewNameText(TViewName view) { return RowOf(view).Name; }

TViewAngles AnglesOf(TViewName view) { return RowOf(view).Angles; }

bool ViewForKey(int virtualKey, TViewName& view) {
  int digit = -1;
  if (virtualKey >= '0' && virtualKey <= '9') digit = virtualKey - '0';
  if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9) digit = virtualKey - VK_NUMPAD0;
  for (const TViewRow& row : kViews)
    if (digit >= 0 && row.Key == '0' + digit) {
      view = row.View;
      return true;
    }
  return false;
}

}  // namespace ketrel2
