#pragma once
// The system clipboard as the game's byte strings. The game's text is one byte a character with
// bytes 0x80 to 0xFF standing for U+0080 to U+00FF; the desktop clipboard holds UTF-8, so both
// functions convert, and characters the game cannot show come back as "?".
// Main thread only (the thread that runs the window), after the window layer has started the
// video subsystem; before that the clipboard reads as empty and cannot be set.

#include <string>

// The clipboard's text up to its first NUL; empty when there is none or it cannot be read.
std::string GetClipboardText();
// Puts the text on the clipboard; nothing changes when the clipboard cannot be opened.
void SetClipboardText(const std::string& text);
