// SDL's simple message box, shown so that the process can still be told to
// end while the box waits (window/sdl_message_box.cpp).
#pragma once

struct SDL_Window;

namespace ketrel2 {


// Shows an error box with SDL (over `owner`, which may be null) and returns
// once it is dismissed. SIGTERM or SIGINT during the wait close the box at
// once, as if it had been dismissed: the call returns, the request is passed
// on to SDL's event queue as SDL_QUIT (when SDL's events are running), and
// every later box returns at once without being shown. A signal that the
// process ignores stays ignored.
void ShowSdlErrorBox(const char* caption, const char* text, SDL_Window* owner);

}  // namespace ketrel2
