#include "Server/Movement/ChatText.h"

#include "Shared/Foundation/TextHelpers.h"

namespace
{
constexpr size_t kColourDigits = 8;

bool IsHexDigit(char c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsColourCode(std::string_view text, size_t at)
{
  if (text[at] != '%' || text.size() - at <= kColourDigits)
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
  std::string clean;
  clean.reserve(text.size());
  // Codes are removed until none is left, so that removing one cannot join the pieces of another.
  std::string pass(text);
  for (bool removed = true; removed;)
  {
    removed = false;
    clean.clear();
    for (size_t i = 0; i < pass.size(); ++i)
    {
      if (IsColourCode(pass, i))
      {
        i += kColourDigits;
        removed = true;
        continue;
      }
      unsigned char c = static_cast<unsigned char>(pass[i]);
      clean += (c < 0x20 || c == 0x7F) ? ' ' : pass[i];
    }
    pass = clean;
  }
  clean.resize(CutLength(clean, kMaxChatBytes));
  return clean;
}

std::string ChatLine(const std::string& name, std::string_view text)
{
  return name + ": %ff00ffff" + Clean(text);
}
} // namespace ChatText
