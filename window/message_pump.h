// Handling one queued message, as every loop of the programs does between
// frames: the demo's main loop (one message or one frame per pass), the
// viewer's window loop and its benchmark (all queued messages, then a
// frame).
#pragma once

#include "window/window_system.h"

namespace ketrel2 {

enum class TPumped {
  Nothing,  // the queue was empty
  Handled,  // one message was translated and dispatched
  Quit,     // the message was WM_QUIT (not dispatched); `message` holds it
};

// Takes the next queued message without waiting, if there is one, and
// translates and dispatches it unless it is WM_QUIT.
TPumped PumpMessage(TPlatform& platform, MSG& message);

}  // namespace ketrel2
