/*
 * Checks how text becomes coloured quads. A font is built in memory, the layout code adds its
 * glyphs to a sprite batch, and the tests read positions, texture coordinates and colours back
 * from the batch's vertices. A quad has four vertices, the first its top-left and the fourth its
 * bottom-right corner. Without a graphics object the GUI scale is 1, so the expected positions are
 * plain font units. The colour packing and markup functions are also tested directly.
 */
#include "Client/Render/Graphics.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Text/ColorCode.h"
#include "Client/Text/Font.h"
#include "Client/Text/FontFileReader.h"
#include "Client/Text/TextLayout.h"
#include "Support/FontFixture.h"

#include <cmath>

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Red sits in the lowest byte and alpha in the highest.
constexpr uint32_t kRed = 0xFF0000FFu;

class TextLayoutTest : public testing::Test
{
protected:
  void SetUp() override
  {
    gVertexBufferPool = &mPool;
    mBatch = std::make_unique<SpriteBatch>(mPool);
  }
  void TearDown() override
  {
    // The batch was built on the pool, so it goes while the pool and its global pointer are still
    // in place.
    mBatch.reset();
    gVertexBufferPool = nullptr;
    gGraphics = nullptr;
  }

  // Empties the batch first, so quad numbers start at 0 for each text. The x goes in twice, so the
  // text begins at the line start a newline returns to.
  void Lay(const Font& font, const std::string& text, float x = 0.0f, float y = 0.0f, TextColour colour = {})
  {
    mBatch->Clear();
    TextLayout::AddText(*mBatch, font, text, x, y, x, colour);
  }
  // The top-left vertex of each quad.
  SpriteVertex Corner(uint32_t quad) const { return mBatch->Vertex(quad * 4); }

  static std::unique_ptr<Font> MakeFont(bool withPercent = true, bool highCodes = false, uint8_t outline = 0)
  {
    FontFixture fixture(withPercent, highCodes);
    fixture.mOutline = outline;
    return FontFileReader::Read(fixture.Bytes(), "Fixture10pt.fnt");
  }

  VertexBufferPool mPool;
  std::unique_ptr<SpriteBatch> mBatch;
};
} // namespace

TEST_F(TextLayoutTest, GlyphsArePlacedByOffsetAndAdvanceWithKerningAndNewlines)
{
  std::unique_ptr<Font> font = MakeFont();
  // Glyphs sit 1 right of and 2 below the pen. The pen moves 10 - 3 = 7 for the kerned "A", 10 for
  // "V" and 5 for the blank, so "b" lands at 100 + 22 + 1 = 123. The newline adds 20 to y.
  Lay(*font, "AV b\nc", 100.0f, 50.0f);
  ASSERT_EQ(mBatch->QuadCount(), 4u) << "the blank and the newline draw nothing";
  EXPECT_FLOAT_EQ(Corner(0).mX, 101.0f);
  EXPECT_FLOAT_EQ(Corner(0).mY, 52.0f);
  EXPECT_FLOAT_EQ(Corner(1).mX, 101.0f + 10.0f - 3.0f) << "A then V kerns";
  EXPECT_FLOAT_EQ(Corner(2).mX, 101.0f + 17.0f + 5.0f);
  EXPECT_FLOAT_EQ(Corner(3).mX, 101.0f) << "a newline goes back to the line start";
  EXPECT_FLOAT_EQ(Corner(3).mY, 72.0f);
  SpriteVertex bottomRight = mBatch->Vertex(3);
  EXPECT_FLOAT_EQ(bottomRight.mX - Corner(0).mX, 8.0f);
  // 'A' is 65, so its cell is column 1 of sixteen, each 16 texels wide; the glyph's right edge is
  // at 16 + 8 = 24 of 256.
  EXPECT_FLOAT_EQ(bottomRight.mU, float(('A' % 16) * 16 + 8) / 256.0f);
  EXPECT_EQ(Corner(0).mColour, kWhite);
}

TEST_F(TextLayoutTest, GlyphSizesFollowTheGuiScaleAndTheStartSnapsToPixels)
{
  Graphics graphics;
  graphics.mGuiScaleX = 1.5f;
  graphics.mGuiScaleY = 2.0f;
  gGraphics = &graphics;
  std::unique_ptr<Font> font = MakeFont();
  Lay(*font, "AV", 10.3f, 11.1f);
  EXPECT_FLOAT_EQ(Corner(0).mX, 10.5f + 1.5f) << "pen x snapped to 7 pixels of 1.5 units";
  // 11.1 / 2 = 5.55 rounds to 6 pixels, which is 12 units; the offset of 2 doubles to 4.
  EXPECT_FLOAT_EQ(Corner(0).mY, 12.0f + 4.0f);
  EXPECT_FLOAT_EQ(Corner(1).mX - Corner(0).mX, (10.0f - 3.0f) * 1.5f);
  EXPECT_FLOAT_EQ(mBatch->Vertex(3).mY - Corner(0).mY, 24.0f);
  EXPECT_FLOAT_EQ(font->MeasureText("AV").mWidth, 17.0f * 1.5f);
  // The object is local to this test, so the global must let go of it before it is destroyed.
  gGraphics = nullptr;
}

TEST_F(TextLayoutTest, ColourMarkup)
{
  struct Case
  {
    std::string mText;
    bool mPercentGlyph;
    TextColour mColour;
    uint32_t mQuads;
    uint32_t mLastColour;
  };
  // In the half-transparent case 255 * 0.5 = 127.5 is cut to 127, in red as well as in alpha.
  // Without a "%" glyph the sign itself draws nothing, which leaves 13 quads for 14 characters.
  const Case cases[] = {
    {"%%", true, {}, 1, kWhite},
    {"%ff0000fxy", true, {}, 10, kWhite},            // seven digits and a letter: all drawn
    {"%ff0000ffError", true, {}, 5, kRed},
    {"%ff0000ffError", true, {1, 1, 1, 0.5f}, 5, PackColor(127, 0, 0, 127)}, // premultiplied
    {"%FF00FF00ok", true, {}, 2, 0xFF00FF00u},      // either case
    {"%ff0000ffError", false, {}, 13, kWhite},     // no "%" glyph, no markup
    {"%ff00ffff", true, {}, 0, kWhite},
  };
  for (const Case& c : cases)
  {
    std::unique_ptr<Font> font = MakeFont(c.mPercentGlyph);
    Lay(*font, c.mText, 0.0f, 0.0f, c.mColour);
    ASSERT_EQ(mBatch->QuadCount(), c.mQuads) << c.mText;
    // A text that is all markup has no last quad, and 0 - 1 would wrap round to a huge index.
    if (c.mQuads > 0)
    {
      EXPECT_EQ(Corner(c.mQuads - 1).mColour, c.mLastColour) << c.mText;
    }
  }
}

TEST_F(TextLayoutTest, ACodeTakesNoSpaceWhenDrawn)
{
  std::unique_ptr<Font> font = MakeFont();
  Lay(*font, "a%ff0000ffb");
  ASSERT_EQ(mBatch->QuadCount(), 2u);
  // The distance is the advance of "a" alone, whereas MeasureText counts a code as one glyph.
  EXPECT_FLOAT_EQ(Corner(1).mX - Corner(0).mX, 10.0f);
}

TEST_F(TextLayoutTest, HighBytesUseTheirOwnGlyphs)
{
  std::unique_ptr<Font> font = MakeFont(true, true);
  Lay(*font, "\xe9\xff");
  ASSERT_EQ(mBatch->QuadCount(), 2u);
  // 0xe9 is 233: column 9, row 14. Read as a signed char it would be -23, so the byte has to be
  // taken as unsigned to reach its glyph.
  EXPECT_FLOAT_EQ(Corner(0).mU, float((0xe9 % 16) * 16) / 256.0f);
  EXPECT_FLOAT_EQ(Corner(0).mV, float((0xe9 / 16) * 16) / 256.0f);
  EXPECT_FLOAT_EQ(Corner(1).mV, float((0xff / 16) * 16) / 256.0f);
}

TEST_F(TextLayoutTest, AnOutlineFontDrawsABlackPassThenAddsTheColour)
{
  std::unique_ptr<Font> font = MakeFont(true, false, 1);
  Lay(*font, "ab", 0.0f, 0.0f, {1.0f, 0.0f, 0.0f, 0.5f});
  // Two letters in two passes: quads 0 and 1 are the black ones with the text's alpha, quads 2 and
  // 3 carry the premultiplied red with alpha 0, so that they add to what is below.
  ASSERT_EQ(mBatch->QuadCount(), 4u);
  EXPECT_EQ(Corner(0).mColour, PackColor(0, 0, 0, 127));
  EXPECT_EQ(Corner(2).mColour, PackColor(127, 0, 0, 0));
}

TEST(ColorCodeTest, PackColorLimitsAndTruncatesEachChannel)
{
  EXPECT_EQ(PackColor(255, 0, 0, 255), kRed);
  EXPECT_EQ(PackColor(300, -5, 12.9f, 256), 0xFF0C00FFu);
  // The limits must apply before the conversion to an integer, which C++ leaves undefined for NaN
  // and for values out of range. NaN ends as 0.
  EXPECT_EQ(PackColor(std::nanf(""), 1e30f, -1e30f, 0), 0x0000FF00u);
  EXPECT_EQ(ColorCodeAt("%", 0), eNoColorCode);
  EXPECT_EQ(ColorCodeAt("%12345678", 0), eColorCode);
  EXPECT_EQ(ColorCodeAt("%1234567", 0), eNoColorCode);
  // The digits are read as one hexadecimal number, alpha first and red last, so this is opaque
  // green.
  EXPECT_EQ(ParseColorCode("%ff00ff00", 0), 0xff00ff00u);
}
