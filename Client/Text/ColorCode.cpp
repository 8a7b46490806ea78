/*
 * Recognises, parses and packs the colour markup of text, with ColorCodeAt deciding whether
 * ParseColorCode applies at a position.
 */
#include "Client/Text/ColorCode.h"

namespace
{
int HexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

uint32_t Channel(float value)
{
  if (!(value >= 0.0f)) // negative or not a number
    return 0;
  if (value >= 255.0f)
    return 255;
  return static_cast<uint32_t>(value);
}
} // namespace

int ColorCodeAt(std::string_view text, size_t index)
{
  if (index >= text.size() || text[index] != '%')
    return eNoColorCode;
  if (index + 1 < text.size() && text[index + 1] == '%')
    return eColorEscape;
  // The index is below the size here, so the subtraction cannot wrap. "%ff0000ff" at index 0
  // leaves 9 - 0 - 1 = 8 characters, just enough.
  if (text.size() - index - 1 < kColorCodeDigits)
    return eNoColorCode;
  for (size_t i = 1; i <= kColorCodeDigits; ++i)
    if (HexDigit(text[index + i]) < 0)
      return eNoColorCode;
  return eColorCode;
}

uint32_t ParseColorCode(std::string_view text, size_t index)
{
  uint32_t value = 0;
  for (size_t i = 1; i <= kColorCodeDigits && index + i < text.size(); ++i)
    value = value << 4 | static_cast<uint32_t>(HexDigit(text[index + i]) & 0xF);
  return value;
}

uint32_t PackColor(float red, float green, float blue, float alpha)
{
  // Red 255, green 0, blue 0 and alpha 255 give 0xff0000ff, the same number that "%ff0000ff"
  // parses to.
  return Channel(red) | Channel(green) << 8 | Channel(blue) << 16 | Channel(alpha) << 24;
}
