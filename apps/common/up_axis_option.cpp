#include "apps/common/up_axis_option.h"

#include "apps/common/model_file.h"

namespace ketrel2 {

TCommandOption UpAxisOption(std::optional<TUpAxis>& up) {
  return {{"--up"}, true, [&up](const std::string& value, std::string& error) {
            if (value == "z" || value == "y") {
              up = value == "z" ? TUpAxis::Z : TUpAxis::Y;
              return true;
            }
            error = "--up takes z or y, not '" + value + "'";
            return false;
          }};
}

TUpAxis UpAxisFor(const std::optional<TUpAxis>& up, const std::string& fileName) {
  if (up) return *up;
  return FileKindByName(fileName) == TFileKind::Skeleton ? TUpAxis::Y : TUpAxis::Z;
}

}  // namespace ketrel2
