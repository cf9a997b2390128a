// The shell's settings. All are compiled in; the entry point assigns the
// caption and the window mode before anything opens.
#pragma once

#include <cstdint>
#include <string>

namespace ketrel2 {

extern std::string WindowCaption;    // caption, and the base of the frame-rate caption
extern std::int32_t WindowWidth;     // requested outer width (and full-screen mode width)
extern std::int32_t WindowHeight;    // requested outer height
extern bool FullScreen;              // open full screen instead of windowed
extern std::int32_t ColourBits;      // colour depth of pixel format and display mode
extern bool ShowMouseCursor;         // whether the cursor stays visible over the window
extern std::uint32_t FpsTimerId;     // the frame-rate timer
extern std::uint32_t SceneTimerId;   // the scene's timer (started by the scene set-up)
extern std::int32_t FpsIntervalMs;   // period of the frame-rate timer

}  // namespace ketrel2
