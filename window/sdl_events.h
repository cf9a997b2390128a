// How SDL events and key codes become the window's messages and
// virtual-key codes (window/sdl_platform.cpp).
#pragma once

#include <SDL.h>

#include <cstdint>

#include "window/window_system.h"

namespace ketrel2 {

// The virtual-key code of an SDL key code (SDL_Keycode), 0 when it has none.
int VirtualKeyFromSdlKey(std::int32_t sdlKey);
// The virtual-key code of the key at an SDL scan code's position on a US
// layout, 0 when there is none. Keys whose key code has no virtual-key code
// (most of what non-US layouts put on the letter rows) get this one.
int VirtualKeyFromSdlScancode(int scancode);

// Fills `message` for `window` from one SDL event; false when the event has
// no message (extra mouse buttons, other window events).
// Keys: WM_KEYDOWN / WM_KEYUP with the virtual-key code (that of the key
// code, else that of the scan code, else 0xFF), or WM_SYSKEYDOWN /
// WM_SYSKEYUP while Alt is held and for F10; lParam holds repeat count 1, the
// scan code, the Alt bit, the previous-state bit (auto-repeat, key-up) and the
// transition bit (key-up). The window manager's close and SDL_QUIT (the
// process was asked to end) give WM_CLOSE.
bool MessageFromSdlEvent(const SDL_Event& event, HWND window, MSG& message);

}  // namespace ketrel2
