/*
 * Checks the translation of SDL keys into Windows virtual-key numbers, which takes both the
 * character a key gives and its position on the keyboard. The table goes through letters, digits,
 * modifiers, function keys, the keypad and punctuation, then keys of other layouts and keys
 * without a number.
 */
#include "Platform/Window/VirtualKeys.h"

#include <SDL.h>
#include <gtest/gtest.h>

TEST(VirtualKeysTest, SdlKeysBecomeWindowsKeyNumbers)
{
  struct Case
  {
    SDL_Keycode keycode;
    SDL_Scancode scancode;
    int virtualKey;
  };
  // Letters and digits have their upper-case ASCII codes, so SDL's lower-case a (97) becomes 65. A
  // foreign character falls back on the position only where that is a letter or digit key: 0xE9 at
  // Q gives 81, while 0xFC at the left bracket gives -1.
  const Case cases[] = {
    {SDLK_a, SDL_SCANCODE_A, 65},
    {SDLK_z, SDL_SCANCODE_Z, 90},
    {SDLK_0, SDL_SCANCODE_0, 48},
    {SDLK_9, SDL_SCANCODE_9, 57},
    {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16}, // both sides give the generic codes
    {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16},
    {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 17},
    {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 17},
    {SDLK_LALT, SDL_SCANCODE_LALT, 18},
    {SDLK_RALT, SDL_SCANCODE_RALT, 18},
    {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8},
    {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
    {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
    {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
    {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
    {SDLK_F1, SDL_SCANCODE_F1, 112},
    {SDLK_F12, SDL_SCANCODE_F12, 123},
    {SDLK_F13, SDL_SCANCODE_F13, 124},
    {SDLK_F24, SDL_SCANCODE_F24, 135},
    {SDLK_KP_0, SDL_SCANCODE_KP_0, 96},
    {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 111},
    {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 192},
    {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186},
    {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 222},
    {SDLK_LEFT, SDL_SCANCODE_LEFT, 37},
    {SDLK_DELETE, SDL_SCANCODE_DELETE, 46},
    // A layout whose letter key carries another character: the US position decides.
    {0xE9, SDL_SCANCODE_Q, 81},
    {SDLK_AMPERSAND, SDL_SCANCODE_1, 49},
    // No number for it.
    {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, -1},
    {0xFC, SDL_SCANCODE_LEFTBRACKET, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VirtualKeys::FromSdl(c.keycode, c.scancode), c.virtualKey) << SDL_GetKeyName(c.keycode);
}
