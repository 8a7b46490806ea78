/*
 * Turns a string into textured quads by walking a pen over its bytes. AddText chooses the passes
 * and premultiplies the colour; AddPass does the layout and may run twice over the same text, so
 * both passes must step the pen identically for the outline and the fill to line up. Sizes and
 * offsets from the font are in pixels and are multiplied by the GUI scale read at the start of
 * each pass.
 */
#include "Client/Text/TextLayout.h"

#include "Client/Render/SpriteBatch.h"
#include "Client/Text/ColorCode.h"
#include "Client/Text/Font.h"
#include "Client/Text/GuiScale.h"

#include <cmath>

namespace
{
float SnapToPixel(float value, float scale)
{
  // Rounds to the nearest whole pixel and returns GUI units: 10 at scale 1.5 is 6.67 pixels, so 7
  // pixels, so 10.5.
  return std::floor(value / scale + 0.5f) * scale;
}

uint32_t CodeColour(uint32_t code, const TextColour& base)
{
  // Red is the lowest byte and alpha the highest. Multiplying by the base keeps the outline pass
  // black and the fill pass at alpha 0 whatever the code says.
  return PackColor(float(code & 0xFF) * base.mRed, float((code >> 8) & 0xFF) * base.mGreen,
                   float((code >> 16) & 0xFF) * base.mBlue, float(code >> 24) * base.mAlpha);
}

float Kerning(const Glyph& glyph, uint8_t next)
{
  for (const KerningPair& pair : glyph.mKerning)
    if (pair.mSecond == next)
      return float(pair.mAmount);
  return 0.0f;
}
} // namespace

void TextLayout::AddText(SpriteBatch& batch, const Font& font, std::string_view text, float x, float y,
                         float lineStartX, const TextColour& colour)
{
  const float a = colour.mAlpha;
  if (font.mOutline != 0)
  {
    AddPass(batch, font, text, x, y, lineStartX, {0.0f, 0.0f, 0.0f, a});
    AddPass(batch, font, text, x, y, lineStartX, {colour.mRed * a, colour.mGreen * a, colour.mBlue * a, 0.0f});
    return;
  }
  AddPass(batch, font, text, x, y, lineStartX, {colour.mRed * a, colour.mGreen * a, colour.mBlue * a, a});
}

void TextLayout::AddPass(SpriteBatch& batch, const Font& font, std::string_view text, float x, float y,
                         float lineStartX, const TextColour& base)
{
  const GuiScale scale = CurrentGuiScale();
  float penX = SnapToPixel(x, scale.mX);
  float penY = SnapToPixel(y, scale.mY);
  const float lineStep = float(font.mLineHeight) * scale.mY;
  uint32_t colour = PackColor(base.mRed * 255.0f, base.mGreen * 255.0f, base.mBlue * 255.0f, base.mAlpha * 255.0f);
  const size_t size = text.size();
  for (size_t i = 0; i < size; ++i)
  {
    uint8_t code = static_cast<uint8_t>(text[i]);
    if (code == '\n')
    {
      penX = lineStartX;
      penY += lineStep;
      continue;
    }
    const Glyph* glyph = font.FindGlyph(code);
    if (glyph == nullptr)
      continue;
    if (code == '%')
    {
      int kind = ColorCodeAt(text, i);
      // For an escape, moves to the second '%', which is then drawn as an ordinary glyph.
      if (kind == eColorEscape)
        ++i;
      else if (kind == eColorCode)
      {
        colour = CodeColour(ParseColorCode(text, i), base);
        // Skips the digits; the loop's own step passes the '%'.
        i += kColorCodeDigits;
        continue;
      }
    }
    if (code != ' ')
      batch.AppendColoredQuad(penX + glyph->mOffsetX * scale.mX, penY + glyph->mOffsetY * scale.mY,
                              float(glyph->mWidth) * scale.mX, float(glyph->mHeight) * scale.mY, colour,
                              glyph->mTextureX, glyph->mTextureY, glyph->mTextureX + glyph->mTextureWidth,
                              glyph->mTextureY + glyph->mTextureHeight);
    penX += glyph->mAdvance * scale.mX;
    if (i + 1 < size && !glyph->mKerning.empty())
      penX += Kerning(*glyph, static_cast<uint8_t>(text[i + 1])) * scale.mX;
  }
}
