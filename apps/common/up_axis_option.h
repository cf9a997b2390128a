// The programs' "--up z|y" option and the up axis a file gets without it:
// y for a BVH motion capture (motion captures stand on y), z for everything
// else.
#pragma once

#include <optional>
#include <string>

#include "apps/common/command_line.h"
#include "ketrel2/math/up_axis.h"
#include "ketrel2/model/file_content.h"

namespace ketrel2 {

// "--up z|y", stored into `up`.
TCommandOption UpAxisOption(std::optional<TUpAxis>& up);

// `up` when given, else the default for a file of that kind (by content).
TUpAxis UpAxisFor(const std::optional<TUpAxis>& up, TFileKind kind);

}  // namespace ketrel2
