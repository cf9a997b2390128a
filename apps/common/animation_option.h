// The programs' "--animation N" option: which animation of a glTF file
// becomes the model's key frames (0, the first, without it).
#pragma once

#include <cstddef>

#include "apps/common/command_line.h"

namespace ketrel2 {

TCommandOption AnimationOption(size_t& animation);

}  // namespace ketrel2
