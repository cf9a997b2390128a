// Which of a model's axes points up: z, as the library's models and the
// demo's camera have it, or y, as motion captures and glTF have it.
#pragma once

namespace ketrel2 {

enum class TUpAxis { Z, Y };

}  // namespace ketrel2
