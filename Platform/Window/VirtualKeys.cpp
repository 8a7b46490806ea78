/*
 * Maps an SDL key to a Windows virtual-key number by trying its sources in a fixed order: the two
 * function-key runs by arithmetic, then a linear search of a constant table, then letters and
 * digits. The first source that matches decides the answer. The scancode counts only once the key
 * code has matched nothing, so the keyboard layout takes precedence over the key's position.
 */
#include "Platform/Window/VirtualKeys.h"

#include <SDL.h>

#include <algorithm>
#include <iterator>

namespace
{
struct KeyRow
{
  SDL_Keycode mSdl;
  int mVirtualKey;
};

// Keys other than letters and digits.
constexpr KeyRow kKeys[] = {
  {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9}, {SDLK_CLEAR, 12}, {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13},
  {SDLK_LSHIFT, 16}, {SDLK_RSHIFT, 16}, {SDLK_LCTRL, 17}, {SDLK_RCTRL, 17}, {SDLK_LALT, 18}, {SDLK_RALT, 18},
  {SDLK_PAUSE, 19}, {SDLK_CAPSLOCK, 20}, {SDLK_ESCAPE, 27}, {SDLK_SPACE, 32}, {SDLK_PAGEUP, 33},
  {SDLK_PAGEDOWN, 34}, {SDLK_END, 35}, {SDLK_HOME, 36}, {SDLK_LEFT, 37}, {SDLK_UP, 38}, {SDLK_RIGHT, 39},
  {SDLK_DOWN, 40}, {SDLK_SELECT, 41}, {SDLK_EXECUTE, 43}, {SDLK_PRINTSCREEN, 44}, {SDLK_INSERT, 45},
  {SDLK_DELETE, 46}, {SDLK_HELP, 47}, {SDLK_LGUI, 91}, {SDLK_RGUI, 92}, {SDLK_APPLICATION, 93},
  {SDLK_SLEEP, 95}, {SDLK_KP_0, 96}, {SDLK_KP_1, 97}, {SDLK_KP_2, 98}, {SDLK_KP_3, 99}, {SDLK_KP_4, 100},
  {SDLK_KP_5, 101}, {SDLK_KP_6, 102}, {SDLK_KP_7, 103}, {SDLK_KP_8, 104}, {SDLK_KP_9, 105},
  {SDLK_KP_MULTIPLY, 106}, {SDLK_KP_PLUS, 107}, {SDLK_KP_MINUS, 109}, {SDLK_KP_PERIOD, 110},
  {SDLK_KP_DIVIDE, 111}, {SDLK_NUMLOCKCLEAR, 144}, {SDLK_SCROLLLOCK, 145}, {SDLK_AC_BACK, 166},
  {SDLK_AC_FORWARD, 167}, {SDLK_AC_REFRESH, 168}, {SDLK_AC_STOP, 169}, {SDLK_AC_SEARCH, 170},
  {SDLK_AC_BOOKMARKS, 171}, {SDLK_AC_HOME, 172}, {SDLK_MUTE, 173}, {SDLK_VOLUMEDOWN, 174},
  {SDLK_VOLUMEUP, 175}, {SDLK_AUDIONEXT, 176}, {SDLK_AUDIOPREV, 177}, {SDLK_AUDIOSTOP, 178},
  {SDLK_AUDIOPLAY, 179}, {SDLK_MAIL, 180}, {SDLK_MEDIASELECT, 181}, {SDLK_SEMICOLON, 186},
  {SDLK_EQUALS, 187}, {SDLK_COMMA, 188}, {SDLK_MINUS, 189}, {SDLK_PERIOD, 190}, {SDLK_SLASH, 191},
  {SDLK_BACKQUOTE, 192}, {SDLK_LEFTBRACKET, 219}, {SDLK_BACKSLASH, 220}, {SDLK_RIGHTBRACKET, 221},
  {SDLK_QUOTE, 222}, {SDLK_LESS, 226},
};

constexpr int kF1 = 112;
constexpr int kF13 = 124;

// The key code is tried first, so a letter follows the layout: SDLK_a (97) gives 65 wherever that
// key sits. A key code that is no Latin letter or digit, as on a Cyrillic layout, falls through to
// the scancode tests.
int FromLetterOrDigit(SDL_Keycode keycode, int scancode)
{
  if (keycode >= SDLK_a && keycode <= SDLK_z)
    return 'A' + (keycode - SDLK_a);
  // SDL's digit key codes are the ASCII values 48 to 57, which are also the virtual-key numbers.
  if (keycode >= SDLK_0 && keycode <= SDLK_9)
    return keycode;
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return 'A' + (scancode - SDL_SCANCODE_A);
  // SDL numbers the scancodes 1 to 9 and then 0, so zero can't join this range and has its own
  // test.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
    return '1' + (scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0)
    return '0';
  return -1;
}
} // namespace

namespace VirtualKeys
{
int FromSdl(int32_t keycode, int scancode)
{
  // SDL's codes for F1 to F12 and F13 to F24 are two separate runs, so each needs its own base. F5
  // gives 112 + 4 = 116.
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12)
    return kF1 + (keycode - SDLK_F1);
  if (keycode >= SDLK_F13 && keycode <= SDLK_F24)
    return kF13 + (keycode - SDLK_F13);
  // Must run before the position fallback: a key that reports SDLK_MINUS at the US position of 6
  // gives 189 here, where the fallback would give 54.
  auto row = std::find_if(std::begin(kKeys), std::end(kKeys), [keycode](const KeyRow& r) { return r.mSdl == keycode; });
  if (row != std::end(kKeys))
    return row->mVirtualKey;
  return FromLetterOrDigit(keycode, scancode);
}
} // namespace VirtualKeys
