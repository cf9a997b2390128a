// How SDL events become window messages: keys with their virtual-key codes
// and lParam bits, the system keys, the window manager's close, the quit
// request, sizes and mouse buttons.
#include <gtest/gtest.h>

#include "window/sdl_events.h"

using namespace ketrel2;

namespace {

// An arbitrary non-null value that is compared but stands for no real window; the tests use it to
// see that the handle passed in comes back in message.hwnd.
HWND const kWindow = reinterpret_cast<HWND>(std::uintptr_t{0x1234});

// Builds a keyboard event by hand, so no SDL window or event queue is needed. The scan code
// defaults to Escape whatever the key, so a test that passes only a key code also shows that the
// key code wins: SDLK_a with Escape's scan code must still give 'A'.
SDL_Event Key(std::uint32_t type, SDL_Keycode key, std::uint16_t mod = KMOD_NONE, std::uint8_t repeat = 0,
              SDL_Scancode scancode = SDL_SCANCODE_ESCAPE) {
  SDL_Event event{};
  event.type = type;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = mod;
  event.key.repeat = repeat;
  // Derived from the type so that the two fields agree, as they do in events SDL sends itself.
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  return event;
}

// Builds a window event. The meaning of data1 and data2 depends on the id: width and height for a
// size change, x and y for a move; the other ids used here leave them at 0.
SDL_Event Window(SDL_WindowEventID id, int data1 = 0, int data2 = 0) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = static_cast<std::uint8_t>(id);
  event.window.data1 = data1;
  event.window.data2 = data2;
  return event;
}

}  // namespace

TEST(SdlEvents, KeysBecomeKeyMessagesWithVirtualKeyCodes) {
  struct TCase {
    SDL_Keycode sdl;
    int vk;
  };
  // Letters expect the upper-case character, since virtual-key codes have no lower case: SDLK_a is
  // 0x61, 'A' is 0x41. Left and right modifiers fold into one code, so SDLK_LSHIFT gives VK_SHIFT
  // and SDLK_RCTRL gives VK_CONTROL.
  for (const TCase& c : {TCase{SDLK_ESCAPE, VK_ESCAPE}, TCase{SDLK_a, 'A'}, TCase{SDLK_z, 'Z'}, TCase{SDLK_7, '7'},
                         TCase{SDLK_LEFT, VK_LEFT}, TCase{SDLK_UP, VK_UP}, TCase{SDLK_RIGHT, VK_RIGHT},
                         TCase{SDLK_DOWN, VK_DOWN}, TCase{SDLK_F1, VK_F1}, TCase{SDLK_F12, VK_F1 + 11},
                         TCase{SDLK_KP_0, VK_NUMPAD0}, TCase{SDLK_KP_9, VK_NUMPAD0 + 9}, TCase{SDLK_SPACE, VK_SPACE},
                         TCase{SDLK_RETURN, VK_RETURN}, TCase{SDLK_LSHIFT, VK_SHIFT}, TCase{SDLK_RCTRL, VK_CONTROL},
                         TCase{SDLK_SEMICOLON, VK_OEM_1}}) {
    SCOPED_TRACE(c.vk);
    MSG message;
    // ASSERT rather than EXPECT: message starts uninitialised, so its fields may be read only
    // after the call has returned true.
    ASSERT_TRUE(MessageFromSdlEvent(Key(SDL_KEYDOWN, c.sdl), kWindow, message));
    EXPECT_EQ(message.hwnd, kWindow);
    EXPECT_EQ(message.message, WM_KEYDOWN);
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(c.vk));
    ASSERT_TRUE(MessageFromSdlEvent(Key(SDL_KEYUP, c.sdl), kWindow, message));
    EXPECT_EQ(message.message, WM_KEYUP);
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(c.vk));
  }
}

// Keys whose key code has no virtual-key code of its own (what a non-US
// layout puts on many keys) take the code of their position, by scan code,
// so that every key gives its messages; a key known to neither gets 0xFF.
TEST(SdlEvents, EveryKeyGetsACodeByScancodeWhenItsKeyCodeHasNone) {
  struct TCase {
    const char* name;
    SDL_Keycode sdl;
    SDL_Scancode scancode;
    int vk;
  };
  // For printable keys SDL's key code is the character's Unicode value, hence 0xF6 for o umlaut;
  // keys without a character use their scan code with bit 0x40000000 set, as in the Henkan row.
  // The expected code is the one a US keyboard has at that position: German + sits where US has
  // the right bracket, so it gives VK_OEM_6.
  const TCase cases[] = {
      {"ISO key left of Z (German <)", SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102},
      {"German +", SDLK_PLUS, SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
      {"German # (ISO)", SDLK_HASH, SDL_SCANCODE_NONUSHASH, VK_OEM_5},
      {"German o umlaut", 0xF6, SDL_SCANCODE_SEMICOLON, VK_OEM_1},
      {"German a umlaut", 0xE4, SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
      {"French e acute on the 2 key", 0xE9, SDL_SCANCODE_2, '2'},
      {"French a grave on the 0 key", 0xE0, SDL_SCANCODE_0, '0'},
      {"keypad =", SDLK_KP_EQUALS, SDL_SCANCODE_KP_EQUALS, VK_OEM_NEC_EQUAL},
      {"media next", SDLK_AUDIONEXT, SDL_SCANCODE_AUDIONEXT, VK_MEDIA_NEXT_TRACK},
      {"volume up", SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, VK_VOLUME_UP},
      {"Japanese Henkan", 0x40000000 | SDL_SCANCODE_INTERNATIONAL4, SDL_SCANCODE_INTERNATIONAL4, VK_CONVERT},
      // The key code goes first: a German z on the Y key is Z.
      {"German z", SDLK_z, SDL_SCANCODE_Y, 'Z'},
      {"known to neither", 0x10FFFF, SDL_SCANCODE_UNKNOWN, 0xFF},
      {"power key", SDLK_POWER, SDL_SCANCODE_POWER, 0xFF},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    MSG message;
    ASSERT_TRUE(MessageFromSdlEvent(Key(SDL_KEYDOWN, c.sdl, KMOD_NONE, 0, c.scancode), kWindow, message));
    EXPECT_EQ(message.message, WM_KEYDOWN);
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(c.vk));
    // The release must give the same code as the press, or a table of held keys indexed by that
    // code would keep the key down.
    ASSERT_TRUE(MessageFromSdlEvent(Key(SDL_KEYUP, c.sdl, KMOD_NONE, 0, c.scancode), kWindow, message));
    EXPECT_EQ(message.message, WM_KEYUP);
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(c.vk));
  }
  // Whatever the scan code, a key with an unknown key code gives a message
  // with a code that fits the 256 entries of the held-key table.
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    MSG message;
    ASSERT_TRUE(MessageFromSdlEvent(Key(SDL_KEYDOWN, 0x10FFFF, KMOD_NONE, 0, static_cast<SDL_Scancode>(scancode)),
                                    kWindow, message))
        << scancode;
    EXPECT_GT(message.wParam, 0u) << scancode;
    EXPECT_LT(message.wParam, 256u) << scancode;
  }
  // By position, the codes a US layout gives.
  EXPECT_EQ(VirtualKeyFromSdlScancode(SDL_SCANCODE_A), 'A');
  EXPECT_EQ(VirtualKeyFromSdlScancode(SDL_SCANCODE_Z), 'Z');
  EXPECT_EQ(VirtualKeyFromSdlScancode(SDL_SCANCODE_1), '1');
  EXPECT_EQ(VirtualKeyFromSdlScancode(SDL_SCANCODE_KP_7), VK_NUMPAD0 + 7);
  // Virtual-key codes run on without a gap from F1 to F24, but SDL's scan codes jump between F12
  // (69) and F13 (104), so one offset from F1 cannot serve both ranges.
  EXPECT_EQ(VirtualKeyFromSdlScancode(SDL_SCANCODE_F24), VK_F1 + 23);
  EXPECT_EQ(VirtualKeyFromSdlScancode(SDL_SCANCODE_RALT), VK_MENU);
}

TEST(SdlEvents, KeyParametersCarryRepeatAndTransitionBits) {
  MSG message;
  ASSERT_TRUE(MessageFromSdlEvent(Key(SDL_KEYDOWN, SDLK_ESCAPE), kWindow, message));
  EXPECT_EQ(message.lParam & 0xFFFF, 1);
  // Bits 16 to 23 hold SDL's own scan code, 41 for Escape, not the PC hardware's number for that
  // key, which is 1.
  EXPECT_EQ((message.lParam >> 16) & 0xFF, SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(message.lParam & (KF_REPEAT_BIT | KF_UP_BIT | KF_ALTDOWN_BIT), 0);
  ASSERT_TRUE(MessageFromSdlEvent(Key(SDL_KEYDOWN, SDLK_ESCAPE, KMOD_NONE, 1), kWindow, message));
  EXPECT_EQ(message.message, WM_KEYDOWN);  // auto-repeat is another key-down
  // The mask keeps both bits, so equality demands that the repeat bit is set and the up bit is
  // clear.
  EXPECT_EQ(message.lParam & (KF_REPEAT_BIT | KF_UP_BIT), KF_REPEAT_BIT);
  ASSERT_TRUE(MessageFromSdlEvent(Key(SDL_KEYUP, SDLK_ESCAPE), kWindow, message));
  // A release sets the repeat bit although the event's repeat field is 0: the bit tells that the
  // key was down before the message, which is so for every release.
  EXPECT_EQ(message.lParam & (KF_REPEAT_BIT | KF_UP_BIT), KF_REPEAT_BIT | KF_UP_BIT);
}

TEST(SdlEvents, AltAndF10GiveSystemKeys) {
  MSG message;
  ASSERT_TRUE(MessageFromSdlEvent(Key(SDL_KEYDOWN, SDLK_F4, KMOD_LALT), kWindow, message));
  EXPECT_EQ(message.message, WM_SYSKEYDOWN);
  EXPECT_EQ(message.wParam, static_cast<WPARAM>(VK_F4));
  EXPECT_NE(message.lParam & KF_ALTDOWN_BIT, 0);
  ASSERT_TRUE(MessageFromSdlEvent(Key(SDL_KEYUP, SDLK_F4, KMOD_RALT), kWindow, message));
  EXPECT_EQ(message.message, WM_SYSKEYUP);
  // Alt itself is a system key even with no modifier in the event, so the key has to be tested as
  // well as the modifier state.
  ASSERT_TRUE(MessageFromSdlEvent(Key(SDL_KEYDOWN, SDLK_LALT), kWindow, message));
  EXPECT_EQ(message.message, WM_SYSKEYDOWN);
  EXPECT_EQ(message.wParam, static_cast<WPARAM>(VK_MENU));
  ASSERT_TRUE(MessageFromSdlEvent(Key(SDL_KEYDOWN, SDLK_F10), kWindow, message));
  EXPECT_EQ(message.message, WM_SYSKEYDOWN);
  // F10 is a system key on its own, so the Alt bit must follow the modifier and not the message
  // type.
  EXPECT_EQ(message.lParam & KF_ALTDOWN_BIT, 0);
  // The counterpart to the first case: the same F4 without Alt is an ordinary key.
  ASSERT_TRUE(MessageFromSdlEvent(Key(SDL_KEYDOWN, SDLK_F4), kWindow, message));
  EXPECT_EQ(message.message, WM_KEYDOWN);
}

TEST(SdlEvents, CloseAndQuitBecomeWmClose) {
  MSG message;
  ASSERT_TRUE(MessageFromSdlEvent(Window(SDL_WINDOWEVENT_CLOSE), kWindow, message));
  EXPECT_EQ(message.message, WM_CLOSE);
  EXPECT_EQ(message.hwnd, kWindow);
  // A quit request belongs to the whole program and names no window, yet it arrives as the same
  // message as the close button.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_TRUE(MessageFromSdlEvent(quit, kWindow, message));
  EXPECT_EQ(message.message, WM_CLOSE);
}

TEST(SdlEvents, SizesCarryTheClientAreaInTheParameter) {
  MSG message;
  ASSERT_TRUE(MessageFromSdlEvent(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480), kWindow, message));
  EXPECT_EQ(message.message, WM_SIZE);
  EXPECT_EQ(message.wParam, SIZE_RESTORED);
  // Width goes in the low word and height in the high word: 640 by 480 packs to 0x01E00280.
  EXPECT_EQ(LOWORD(message.lParam), 640);
  EXPECT_EQ(HIWORD(message.lParam), 480);
  ASSERT_TRUE(MessageFromSdlEvent(Window(SDL_WINDOWEVENT_MINIMIZED), kWindow, message));
  EXPECT_EQ(message.wParam, SIZE_MINIMIZED);
  EXPECT_EQ(HIWORD(message.lParam), 0);
  // False means that the event has no message; a move is dropped even though its data fields are
  // filled.
  EXPECT_FALSE(MessageFromSdlEvent(Window(SDL_WINDOWEVENT_MOVED, 5, 5), kWindow, message));
  // A window uncovered must be drawn again by a program that draws on demand.
  ASSERT_TRUE(MessageFromSdlEvent(Window(SDL_WINDOWEVENT_EXPOSED), kWindow, message));
  EXPECT_EQ(message.message, WM_PAINT);
}

TEST(SdlEvents, MouseButtonsAndMotion) {
  struct TCase {
    std::uint8_t button;
    std::uint32_t down, up;
  };
  for (const TCase& c : {TCase{SDL_BUTTON_LEFT, WM_LBUTTONDOWN, WM_LBUTTONUP},
                         TCase{SDL_BUTTON_RIGHT, WM_RBUTTONDOWN, WM_RBUTTONUP},
                         TCase{SDL_BUTTON_MIDDLE, WM_MBUTTONDOWN, WM_MBUTTONUP}}) {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = c.button;
    event.button.x = 30;
    event.button.y = 40;
    MSG message;
    ASSERT_TRUE(MessageFromSdlEvent(event, kWindow, message));
    EXPECT_EQ(message.message, c.down);
    EXPECT_EQ(LOWORD(message.lParam), 30);
    EXPECT_EQ(HIWORD(message.lParam), 40);
    // Only the type changes; button and position stay from the press, so the pair differs in
    // nothing else.
    event.type = SDL_MOUSEBUTTONUP;
    ASSERT_TRUE(MessageFromSdlEvent(event, kWindow, message));
    EXPECT_EQ(message.message, c.up);
  }
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 3;
  motion.motion.y = 4;
  // Motion carries a mask of the buttons held, not a button number. SDL's bits and the MK_ flags
  // agree for the left button only: right is 4 in SDL, but MK_RBUTTON is 2.
  motion.motion.state = SDL_BUTTON_LMASK;
  MSG message;
  ASSERT_TRUE(MessageFromSdlEvent(motion, kWindow, message));
  EXPECT_EQ(message.message, WM_MOUSEMOVE);
  EXPECT_NE(message.wParam & MK_LBUTTON, 0u);
  // Compares the whole parameter, 0x00040003, so stray bits outside the two coordinates would fail
  // too.
  EXPECT_EQ(message.lParam, MAKELPARAM(3, 4));
}
