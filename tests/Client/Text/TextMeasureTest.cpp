/*
 * Checks the font's text arithmetic without drawing anything: measuring, kerning, cutting to a
 * width and wrapping into lines. The tests share one small generated font with round advances, so
 * that each expected width can be added up by hand. Markup matters throughout, since a colour code
 * is nine bytes long and an escaped percent sign two.
 */
#include "Client/Text/Font.h"
#include "Client/Text/FontFileReader.h"
#include "Support/FontFixture.h"

#include <gtest/gtest.h>

namespace
{
// Glyphs advance 10 units, the blank 5, "A" then "V" kerns by -3; lines are 20 units (scale 1).
std::unique_ptr<Font> FixtureFont(bool withPercent = true)
{
  return FontFileReader::Read(FontFixture(withPercent).Bytes(), "Fixture10pt.fnt");
}

// The start is the width already taken on the first line. The font is a temporary that lives until
// wrapping is done, and the lines are strings of their own.
std::vector<std::string> Wrap(const std::string& text, float width, float start = 0.0f)
{
  std::vector<std::string> lines;
  FixtureFont()->WrapText(text, width, lines, start);
  return lines;
}
} // namespace

TEST(TextMeasureTest, WidthsCountAdvancesKerningAndColourCodesAsOneGlyph)
{
  struct Case
  {
    std::string mText;
    float mWidth;
    float mHeight;
  };
  // The width is that of the widest line, the height 20 for each line; empty text still has one
  // line, and a newline at the end opens another. The control character's literal is split because
  // "b" would otherwise be read as a further hex digit.
  const Case cases[] = {
    {"", 0.0f, 20.0f},
    {"abc", 30.0f, 20.0f},
    {"a b", 25.0f, 20.0f},
    {"AV", 17.0f, 20.0f},
    {"%ff0000ffA", 20.0f, 20.0f}, // measured as "%" and "A"
    {"%%", 10.0f, 20.0f},
    {"ab\ncde", 30.0f, 40.0f},
    {"ab\n", 20.0f, 40.0f},
    {std::string("a\x01" "b"), 20.0f, 20.0f}, // no glyph, no width
  };
  std::unique_ptr<Font> font = FixtureFont();
  for (const Case& c : cases)
  {
    TextExtent extent = font->MeasureText(c.mText);
    EXPECT_FLOAT_EQ(extent.mWidth, c.mWidth) << c.mText;
    EXPECT_FLOAT_EQ(extent.mHeight, c.mHeight) << c.mText;
  }
}

TEST(TextMeasureTest, KerningLooksPastMarkupToTheCharacterDrawnNext)
{
  std::unique_ptr<Font> font = FixtureFont();
  // Gives "%" a pair with "V", so a result of -2 shows that the lookup skipped the markup and
  // reached the "V".
  font->mGlyphs['%'].mKerning.push_back({'%', 'V', -2});
  EXPECT_FLOAT_EQ(font->GetKerning("AV", 0), -3.0f);
  EXPECT_FLOAT_EQ(font->GetKerning("AV", 1), 0.0f) << "the last character has no partner";
  EXPECT_FLOAT_EQ(font->GetKerning("%%V", 0), -2.0f) << "an escape's partner is two on";
  EXPECT_FLOAT_EQ(font->GetKerning("%ff0000ffV", 0), -2.0f) << "a colour code's partner is nine on";
  EXPECT_FLOAT_EQ(font->GetKerning("%ff0000ff", 0), 0.0f);
}

TEST(TextMeasureTest, TruncationCutsBeforeTheCharacterThatOverflowsAndNeverInsideMarkup)
{
  struct Case
  {
    std::string mText;
    float mMaximum;
    std::string mResult;
  };
  // A width equal to the maximum still fits. "Hello" is 50 and the blank would make 55, over 52.
  // With a code counted as 10, "a" reaches 20 and "b" 30, over 25. A newline starts the count
  // again.
  const Case cases[] = {
    {"Hello world", 52.0f, "Hello"},
    {"Hello", 50.0f, "Hello"},
    {"abc", 5.0f, ""},
    {"%ff0000ffabc", 25.0f, "%ff0000ffa"},
    {"ab%ff0000ffcd", 25.0f, "ab"},
    {"ab%%cd", 25.0f, "ab"},
    {"abc\nabc", 30.0f, "abc\nabc"},
  };
  std::unique_ptr<Font> font = FixtureFont();
  for (const Case& c : cases)
  {
    std::string text = c.mText;
    font->TruncateToWidth(text, c.mMaximum);
    EXPECT_EQ(text, c.mResult) << c.mText;
  }
}

TEST(TextMeasureTest, WrappingBreaksAtBlanksCarriesColoursAndCutsLongWords)
{
  struct Case
  {
    std::string mText;
    float mWidth;
    std::vector<std::string> mLines;
  };
  // The blank at a break stays on the line it ends, even if it overflows, and a newline opens the
  // line after it. A colour still in force is repeated on the next line. In the last case "ab "
  // fills 25 exactly, so a code takes no width here.
  const Case cases[] = {
    {"Hello world", 65.0f, {"Hello ", "world"}},
    {std::string(40, 'a'), 95.0f, {std::string(9, 'a'), std::string(9, 'a'), std::string(9, 'a'), std::string(9, 'a'),
                                  std::string(4, 'a')}},
    {"%ff00ff00aaa bbb", 40.0f, {"%ff00ff00aaa ", "%ff00ff00bbb"}},
    {"ab\ncd", 100.0f, {"ab", "\ncd"}},
    {"ab\n", 100.0f, {"ab"}},
    {"", 100.0f, {""}},
    {"abc ", 30.0f, {"abc ", ""}}, // the break falls on the last byte
    {"%ffffffffab cd", 25.0f, {"%ffffffffab ", "cd"}}, // white counts as no colour
  };
  for (const Case& c : cases)
    EXPECT_EQ(Wrap(c.mText, c.mWidth), c.mLines) << c.mText;
}

TEST(TextMeasureTest, WrappingStartsFromTheGivenWidth)
{
  EXPECT_EQ(Wrap("ab cd", 40.0f, 15.0f), (std::vector<std::string>{"ab ", "cd"}));
  // 25 + 10 = 35 fits and the "b" would make 45, over 40. The next line counts from 0, so "b cd"
  // fits with 35.
  EXPECT_EQ(Wrap("ab cd", 40.0f, 25.0f), (std::vector<std::string>{"a", "b cd"})) << "no blank: cut where it overflows";
}
