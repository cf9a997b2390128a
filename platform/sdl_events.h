// How SDL events become the window's messages (platform/sdl_platform.cpp).
#pragma once

#include <SDL.h>

#include "platform/window_system.h"

// Fills `message` for `window` from one SDL event; false when the event has
// no message (unknown keys, extra mouse buttons, other window events).
// Keys: WM_KEYDOWN / WM_KEYUP with the virtual-key code, or WM_SYSKEYDOWN /
// WM_SYSKEYUP while Alt is held and for F10; lParam holds repeat count 1, the
// scan code, the Alt bit, the previous-state bit (auto-repeat, key-up) and the
// transition bit (key-up). The window manager's close and SDL_QUIT (the
// process was asked to end) give WM_CLOSE.
bool MessageFromSdlEvent(const SDL_Event& event, HWND window, MSG& message);
