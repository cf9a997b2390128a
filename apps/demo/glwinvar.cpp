/*
 * Gives the shell's settings their storage and start values; the timer ids differ so the timers
 * stay distinct.
 */
#include "apps/demo/glwinvar.h"

namespace ketrel2 {

std::string WindowCaption = "Ketrel2 Demo";
std::int32_t WindowWidth = 800;
std::int32_t WindowHeight = 600;
bool FullScreen = false;
std::int32_t ColourBits = 32;
bool ShowMouseCursor = false;
std::uint32_t FpsTimerId = 1;
std::uint32_t SceneTimerId = 2;
std::int32_t FpsIntervalMs = 1000;

}  // namespace ketrel2
