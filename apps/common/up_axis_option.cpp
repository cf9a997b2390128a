/*
 * Keeps the axis optional so that an absent option stays distinct from an explicit z, which
 * overrides the y of a BVH file.
 */
#include "apps/common/up_axis_option.h"


namespace ketrel2 {

TCommandOption UpAxisOption(std::optional<TUpAxis>& up) {
  return {{"--up"}, true, [&up](const std::string& value, std::string& error) {
            if (value == "z" || value == "y") {
              up = value == "z" ? TUpAxis::Z : TUpAxis::Y;
              return true;
            }
            // A rejected value leaves the earlier choice untouched.
            error = "--up takes z or y, not '" + value + "'";
            return false;
          }};
}

TUpAxis UpAxisFor(const std::optional<TUpAxis>& up, TFileKind kind) {
  if (up) return *up;
  return kind == TFileKind::Bvh ? TUpAxis::Y : TUpAxis::Z;
}

}  // namespace ketrel2
