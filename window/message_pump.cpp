/*
 * Takes one message per call and returns before translation on WM_QUIT, so quitting never reaches
 * dispatch.
 */
#include "window/message_pump.h"

namespace ketrel2 {

TPumped PumpMessage(TPlatform& platform, MSG& message) {
  if (!platform.PeekMessage(message)) return TPumped::Nothing;
  if (message.message == WM_QUIT) return TPumped::Quit;
  platform.TranslateMessage(message);
  platform.DispatchMessage(message);
  return TPumped::Handled;
}

}  // namespace ketrel2
