#pragma once
// The game's text is one byte a character, bytes 0x80 to 0xFF standing for U+0080 to U+00FF;
// the desktop (clipboard, typed text) speaks UTF-8. These convert between the two. Any thread.

#include <string>
#include <string_view>

// Game bytes up to the first NUL as UTF-8.
std::string GameTextToUtf8(std::string_view bytes);
// UTF-8 as game bytes: code points up to U+00FF become their byte; anything else, and each
// broken sequence, becomes one "?".
std::string Utf8ToGameText(std::string_view utf8);
