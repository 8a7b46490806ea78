#pragma once
// Lays a text out glyph by glyph into a quad batch: each byte is a character code of the font;
// a newline moves the pen to the line start one line lower, colour codes change the colour of
// what follows, "%%" draws one "%", characters the font lacks draw nothing. Glyph pixels are
// multiplied by the GUI scale. Colours are premultiplied: a font with an outline is drawn twice,
// first black at the given alpha, then the colour added over it. Main thread.

#include <string_view>

class Font;
class SpriteBatch;

struct TextColour
{
  float mRed = 1.0f; // 0 to 1
  float mGreen = 1.0f;
  float mBlue = 1.0f;
  float mAlpha = 1.0f;
};

class TextLayout
{
public:
  // Appends the text's quads with the pen starting at (x, y) snapped to the pixel grid.
  static void AddText(SpriteBatch& batch, const Font& font, std::string_view text, float x, float y, float lineStartX,
                      const TextColour& colour);
  // One pass in the base colour (red, green, blue already premultiplied as wanted) and alpha.
  static void AddPass(SpriteBatch& batch, const Font& font, std::string_view text, float x, float y, float lineStartX,
                      const TextColour& base);
};
