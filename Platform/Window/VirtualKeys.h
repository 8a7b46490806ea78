#pragma once
// The game names keys by the Windows virtual-key numbers 0 to 255 (key-binding scripts, the
// character-key rule), whatever the keyboard layer below. This is the one table from SDL's key
// codes to those numbers. Both Shift keys give VK_SHIFT (16), both Ctrl keys VK_CONTROL (17) and
// both Alt keys VK_MENU (18), as a key press message reports them. Any thread.

#include <cstdint>

namespace VirtualKeys
{
// The virtual-key number of an SDL key (keycode and scancode as SDL reports them), or -1 for a
// key the game has no number for. Letters and digits of layouts whose keys carry other
// characters fall back to the key's position on a US keyboard.
int FromSdl(int32_t keycode, int scancode);
} // namespace VirtualKeys
