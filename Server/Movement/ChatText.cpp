#include "Server/Movement/ChatText.h"

#include "Shared/Foundation/TextHelpers.h"

namespace
{
constexpr size_t kColourDigits = 8;

bool IsHexDigit(char c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True when the text ends with "%" and eight hex digits.
bool EndsWithColourCode(const std::string& text)
{
  if (text.size() <= kColourDigits)
    return false;
  size_t at = text.size() - kColourDigits - 1;
  if (text[at] != '%')
    return false;
  for (size_t i = 1; i <= kColourDigits; ++i)
    if (!IsHexDigit(text[at + i]))
      return false;
  return true;
}

// The length of the first `most` bytes or fewer, not ending inside a UTF-8 sequence.
size_t CutLength(const std::string& text, size_t most)
{
  if (text.size() <= most)
    return text.size();
  size_t length = most;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    --length;
  return length;
}
} // namespace

namespace ChatText
{
Kind Classify(std::string_view text)
{
  if (text.empty())
    return eEmpty;
  return text.front() == '!' ? eCommand : eSay;
}

bool IsPositionCommand(std::string_view text)
{
  return ToLower(text) == "!pos";
}

std::string PositionText(Fpt3 position)
{
  return "X: " + FloatToString(position.mX, 2) + " Y: " + FloatToString(position.mY, 2) + " Z: " +
         FloatToString(position.mZ, 2);
}

std::string Clean(std::string_view text)
{
  // A code is taken out as soon as its last digit arrives, so what is kept never holds one, and
  // taking one out cannot join the pieces around it into another: one pass whatever the text.
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
  {
    unsigned char u = static_cast<unsigned char>(c);
    clean += (u < 0x20 || u == 0x7F) ? ' ' : c;
    if (EndsWithColourCode(clean))
      clean.resize(clean.size() - kColourDigits - 1);
  }
  clean.resize(CutLength(clean, kMaxChatBytes));
  return clean;
}

std::string ChatLine(const std::string& name, std::string_view text)
{
  return name + ": %ff00ffff" + Clean(text);
}
} // namespace ChatText
