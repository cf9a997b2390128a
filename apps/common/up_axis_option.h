// The programs' "--up z|y" option and the up axis a file gets without it:
// y for a skeleton file (motion captures stand on y), z for everything else.
#pragma once

#include <optional>
#include <string>

#include "apps/common/command_line.h"
#include "ketrel2/math/up_axis.h"

namespace ketrel2 {

// "--up z|y", stored into `up`.
TCommandOption UpAxisOption(std::optional<TUpAxis>& up);

// `up` when given, else the default for `fileName`.
TUpAxis UpAxisFor(const std::optional<TUpAxis>& up, const std::string& fileName);

}  // namespace ketrel2
