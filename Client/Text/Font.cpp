/*
 * Looks up glyphs and uses their advances and kerning to measure, cut and wrap text. MeasureText
 * and TruncateToWidth walk the text through MeasureCharacter, which also steps over markup.
 * WrapText has its own walk, because it must remember the colour in force and gives colour codes
 * no width. Widths are scaled by the current GUI scale at each call, so results hold only while
 * that scale stays.
 */
#include "Client/Text/Font.h"

#include "Client/Render/Texture.h"
#include "Client/Text/ColorCode.h"
#include "Client/Text/GuiScale.h"
#include "Shared/Foundation/TextHelpers.h"

#include <algorithm>

namespace
{
constexpr uint32_t kNoColour = 0xFFFFFFFFu;

// Goes through an unsigned byte because char may be signed: byte 0xE9 must index entry 233, not a
// negative one.
uint8_t Code(std::string_view text, size_t index)
{
  return static_cast<uint8_t>(text[index]);
}

// The line text[begin, end), led by the colour code in force when it does not start the text.
std::string WrappedLine(std::string_view text, size_t begin, size_t end, uint32_t colour)
{
  std::string line;
  if (colour != kNoColour && begin != 0)
    line = "%" + ToHexString(colour);
  line.append(text.substr(begin, end - begin));
  return line;
}
} // namespace

Font::Font()
    : mGlyphs(kInitialGlyphCount)
{
}

Font::~Font() = default;

const Glyph* Font::FindGlyph(uint32_t code) const
{
  if (code >= mGlyphs.size() || !mGlyphs[code].mPresent)
    return nullptr;
  return &mGlyphs[code];
}

float Font::LineHeight() const
{
  return float(mLineHeight) * CurrentGuiScale().mY;
}

float Font::GetKerning(std::string_view text, size_t index) const
{
  if (index + 1 >= text.size())
    return 0.0f;
  // The partner is the character after the markup: in "%ff0000ffA" the kerning at index 0 looks at
  // 0 + 1 + 8 = 9, the "A".
  size_t partner = index + 1;
  int kind = ColorCodeAt(text, index);
  if (kind == eColorEscape)
    partner = index + 2;
  else if (kind == eColorCode)
    partner = index + 1 + kColorCodeDigits;
  if (partner >= text.size())
    return 0.0f;
  uint32_t second = Code(text, partner);
  // A byte indexes the table unchecked, because it starts with 256 entries and the file reader
  // only enlarges it.
  for (const KerningPair& pair : mGlyphs[Code(text, index)].mKerning)
    if (pair.mSecond == second)
      return float(pair.mAmount) * CurrentGuiScale().mX;
  return 0.0f;
}

bool Font::MeasureCharacter(std::string_view text, size_t& index, float& width) const
{
  const Glyph* glyph = FindGlyph(Code(text, index));
  if (glyph == nullptr)
    return false;
  width += GetKerning(text, index) + glyph->mAdvance * CurrentGuiScale().mX;
  // Leaves index on the last character of the markup, since the caller's loop adds one more: a
  // colour code at 0 moves it to 8, and the loop goes on at 9.
  int kind = ColorCodeAt(text, index);
  if (kind == eColorEscape)
    index += 1;
  else if (kind == eColorCode)
    index += kColorCodeDigits;
  return true;
}

TextExtent Font::MeasureText(std::string_view text) const
{
  float widest = 0.0f;
  float width = 0.0f;
  int newlines = 0;
  for (size_t i = 0; i < text.size(); ++i)
  {
    if (text[i] == '\n')
    {
      ++newlines;
      widest = std::max(widest, width);
      width = 0.0f;
      continue;
    }
    MeasureCharacter(text, i, width);
  }
  widest = std::max(widest, width);
  // Counts one line more than there are newlines, so empty text is one line high and "a\n" two.
  return {widest, float(newlines + 1) * LineHeight()};
}

void Font::TruncateToWidth(std::string& text, float maximum) const
{
  float width = 0.0f;
  for (size_t i = 0; i < text.size(); ++i)
  {
    if (text[i] == '\n')
    {
      width = 0.0f;
      continue;
    }
    // Kept because MeasureCharacter moves i to the end of a markup, while the cut has to fall
    // before its "%".
    size_t start = i;
    if (MeasureCharacter(text, i, width) && width > maximum)
    {
      text.resize(start);
      return;
    }
  }
}

void Font::WrapText(std::string_view text, float maximum, std::vector<std::string>& lines, float startWidth) const
{
  const float scaleX = CurrentGuiScale().mX;
  size_t lineStart = 0;
  float width = startWidth;
  uint32_t colour = kNoColour;
  size_t p = 0;
  while (p < text.size())
  {
    int kind = ColorCodeAt(text, p);
    if (kind == eColorCode)
    {
      colour = ParseColorCode(text, p);
      p += kColorCodeDigits + 1;
      continue;
    }
    if (kind == eColorEscape)
      ++p; // the second "%" is measured as a glyph
    else if (text[p] == '\n')
    {
      lines.push_back(WrappedLine(text, lineStart, p, colour));
      if (p + 1 == text.size())
        return;
      lineStart = p; // the newline leads the next line, which draws one row lower
      width = 0.0f;
      ++p;
      continue;
    }
    if (const Glyph* glyph = FindGlyph(Code(text, p)))
      width += GetKerning(text, p) + glyph->mAdvance * scaleX;
    if (width <= maximum)
    {
      ++p;
      continue;
    }
    // Breaks after the last blank of the line, or before p when there is none. If "ab cd"
    // overflows at "d" (p = 4), the blank at 2 gives next = 3 and the lines "ab " and "cd".
    size_t next = p;
    for (size_t b = p; b > lineStart; --b)
      if (text[b] == ' ')
      {
        next = b + 1;
        break;
      }
    lines.push_back(WrappedLine(text, lineStart, next, colour));
    lineStart = next;
    width = 0.0f;
    if (next < text.size())
      width = GetKerning(text, next) + mGlyphs[Code(text, next)].mAdvance * scaleX;
    // The character that opens the new line is already in width and is not checked against
    // maximum, so the loop advances even when one glyph is wider than a line.
    p = next + 1;
  }
  lines.push_back(WrappedLine(text, lineStart, text.size(), colour));
}
