#pragma once
// The colour markup of displayed text: "%" and eight hexadecimal digits read as one number
// AABBGGRR set the colour of what follows ("%ff0000ff" red); "%%" shows one "%". Any other "%"
// is an ordinary character. Any thread.

#include <cstdint>
#include <string_view>

enum ColorCodeKind
{
  eNoColorCode = 0,
  eColorEscape = 1, // "%%"
  eColorCode = 2,   // "%" + eight hexadecimal digits
};

// Markup length after the "%": the digits of a colour code.
constexpr size_t kColorCodeDigits = 8;

// What starts at text[index].
int ColorCodeAt(std::string_view text, size_t index);
// The eight digits after the "%" at index as one number; only for a colour code.
uint32_t ParseColorCode(std::string_view text, size_t index);
// Four channels on a 0 to 255 scale (truncated, limited to 0 to 255) as bytes red (byte 0),
// green, blue, alpha (byte 3).
uint32_t PackColor(float red, float green, float blue, float alpha);
