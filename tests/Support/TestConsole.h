#pragma once
// A console that takes lines without the program's fonts, for tests of what other parts write
// into it: a font without glyphs (nothing wraps), a line height of 16 units.
#include "Client/Console/Console.h"
#include "Client/Text/Font.h"

class TestConsole : public Console
{
public:
  static constexpr uint16_t kLineHeight = 16;

  TestConsole()
  {
    mFont.mLineHeight = kLineHeight;
    SetFonts(&mFont, &mFont);
  }

private:
  Font mFont;
};
