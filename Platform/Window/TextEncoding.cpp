#include "Platform/Window/TextEncoding.h"

namespace
{
// Length of the UTF-8 sequence a lead byte starts, 0 for a byte that cannot start one.
int SequenceLength(unsigned char lead)
{
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}
} // namespace

std::string GameTextToUtf8(std::string_view bytes)
{
  std::string utf8;
  utf8.reserve(bytes.size());
  for (char c : bytes)
  {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == 0)
      break;
    if (byte < 0x80)
      utf8 += c;
    else
    {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

std::string Utf8ToGameText(std::string_view utf8)
{
  auto byteAt = [utf8](size_t i) { return i < utf8.size() ? static_cast<unsigned char>(utf8[i]) : 0u; };
  std::string bytes;
  for (size_t i = 0; i < utf8.size();)
  {
    unsigned lead = byteAt(i);
    int length = SequenceLength(static_cast<unsigned char>(lead));
    int continued = 1;
    while (length > 1 && continued < length && (byteAt(i + continued) & 0xC0) == 0x80)
      ++continued;
    if (length == 1)
      bytes += static_cast<char>(lead);
    else if (length == 2 && continued == 2 && lead <= 0xC3)
      bytes += static_cast<char>(((lead & 0x03) << 6) | (byteAt(i + 1) & 0x3F));
    else
      bytes += '?'; // a character the game cannot show, or a broken sequence, counts once
    i += static_cast<size_t>(continued);
  }
  return bytes;
}
