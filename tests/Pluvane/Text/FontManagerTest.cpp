/*
 * Writes generated font files into a temporary program folder, loads them through the font manager
 * and reads the laid-out text back from a vertex batch held in memory. The layout cases compare
 * the corners of the quads with pen positions worked out by hand, and the single tests cover the
 * extent of a quad, characters beyond the table, and files of another version, missing or cut
 * short. A load has to come before the text is built, and the log shows why a load or a page
 * lookup failed.
 */
#include "Client/Render/VertexBatch.h"
#include "Client/Text/Font.h"
#include "Pluvane/Graphics/BatchGeometry.h"
#include "Pluvane/Graphics/TextureManager.h"
#include "Pluvane/Text/FontManager.h"
#include "Support/FontFixture.h"
#include "Support/LogCapture.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// A program folder (the log's) holding the font as Data/Fonts/mainfont.fnt (no page file) and the tool's font
// loaded from it.
class FontManagerTest : public testing::Test
{
protected:
  // Writes the bytes where the font manager looks for the name, then returns its result: 0 for a
  // load that went through, -1 for a failure.
  int Load(const std::vector<uint8_t>& bytes)
  {
    mLog.Folder().Write("Data/Fonts/mainfont.fnt", std::string(bytes.begin(), bytes.end()));
    return mFont.LoadFont("mainfont.fnt");
  }

  // Top left corners of the batch's quads.
  static std::vector<std::pair<float, float>> Corners(const VertexBatch& batch)
  {
    std::vector<std::pair<float, float>> corners;
    // Each quad takes four vertices and the first is its top left corner, so vertices 0, 4, 8 and
    // so on are read.
    for (uint32_t vertex = 0; vertex < batch.mVertexCount; vertex += 4)
    {
      Pluvane::BatchVertex corner = Pluvane::ReadVertex(batch, vertex);
      corners.emplace_back(corner.mX, corner.mY);
    }
    return corners;
  }

  // Has to stay ahead of the texture and font managers: members are initialised in declaration
  // order, and both take their path from this folder.
  LogCapture mLog; // its folder is the program folder
  Pluvane::TextureManager mTextures{mLog.Folder().Path().string() + "/"};
  Pluvane::FontManager mFont{mTextures, mLog.Folder().Path().string() + "/"};
  VertexBatch mBatch;
};

struct LayoutCase
{
  // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
  // underscores.
  const char* mName;
  std::u16string mText;
  // For "AVA" the pen goes 10, then 10 + 10 - 3 = 17, then 27, which puts the corners at x 11, 18
  // and 28.
  std::vector<std::pair<float, float>> mCorners; // pen at (10, 10); glyphs drawn 1 right, 2 down
};

// Fixture glyphs advance 10, the blank 5; "A" then "V" kerns by -3; lines are 20 apart.
const LayoutCase kLayouts[] = {
  {"Plain", u"AB", {{11, 12}, {21, 12}}},
  {"KerningPair", u"AVA", {{11, 12}, {18, 12}, {28, 12}}},
  {"BlankAdvancesWithoutQuad", u"A B", {{11, 12}, {26, 12}}},
  {"NewlineStartsANewLine", u"AB\nC", {{11, 12}, {21, 12}, {11, 32}}},
  {"PercentIsAnOrdinaryCharacter", u"%%A", {{11, 12}, {21, 12}, {31, 12}}},
  {"WideCodesAreSkipped", u"A\u0100\u4E00B", {{11, 12}, {21, 12}}},
  {"AbsentGlyphsAreSkipped", u"A\u00E9B", {{11, 12}, {21, 12}}},
  {"Empty", u"", {}},
};

class FontLayoutTest : public FontManagerTest, public testing::WithParamInterface<LayoutCase>
{
};
} // namespace

TEST_P(FontLayoutTest, PlacesOneQuadPerDrawnGlyphFromThePen)
{
  ASSERT_EQ(Load(FontFixture().Bytes()), 0);
  // The last frame's text is replaced, not added to.
  mFont.BuildText(mBatch, u"XXXXXXXX", 0.0f, 0.0f);
  mFont.BuildText(mBatch, GetParam().mText, 10.0f, 10.0f);
  EXPECT_EQ(Corners(mBatch), GetParam().mCorners);
  // Each quad is two triangles, hence six indices; the count also shows that the eight quads of
  // the earlier text are gone.
  EXPECT_EQ(mBatch.mIndexCount, GetParam().mCorners.size() * 6);
}

INSTANTIATE_TEST_SUITE_P(Cases, FontLayoutTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.mName); });

TEST_F(FontManagerTest, AQuadSpansItsGlyphsPixelsAndPageArea)
{
  ASSERT_EQ(Load(FontFixture().Bytes()), 0);
  mFont.BuildText(mBatch, u"A", 0.0f, 0.0f);
  ASSERT_EQ(mBatch.mVertexCount, 4u);
  // "A" (65) lies at (16, 64) on the 256 x 256 page, 8 x 12 pixels.
  Pluvane::BatchVertex corner = Pluvane::ReadVertex(mBatch, 0);
  // Vertex 3 is the corner diagonally opposite vertex 0, so these two give the quad's whole
  // extent.
  Pluvane::BatchVertex far = Pluvane::ReadVertex(mBatch, 3);
  EXPECT_FLOAT_EQ(corner.mX, 1.0f);
  EXPECT_FLOAT_EQ(corner.mY, 2.0f);
  // The left edge 1 plus the width 8 gives 9; below, the top edge 2 plus the height 12 gives 14.
  EXPECT_FLOAT_EQ(far.mX, 9.0f);
  EXPECT_FLOAT_EQ(far.mY, 14.0f);
  EXPECT_FLOAT_EQ(corner.mZ, Pluvane::FontManager::kTextDepth);
  EXPECT_FLOAT_EQ(corner.mU, 16.0f / 256.0f);
  EXPECT_FLOAT_EQ(corner.mV, 64.0f / 256.0f);
  EXPECT_FLOAT_EQ(far.mU, 24.0f / 256.0f);
  EXPECT_FLOAT_EQ(far.mV, 76.0f / 256.0f);
}

TEST_F(FontManagerTest, ACharacterBeyondTheTableIsDroppedAndTheRestLoads)
{
  FontFixture fixture;
  FixtureGlyph wide;
  wide.mId = 300;
  fixture.mGlyphs.push_back(wide);
  ASSERT_EQ(Load(fixture.Bytes()), 0);
  ASSERT_NE(mFont.GetFont(), nullptr);
  EXPECT_EQ(mFont.GetFont()->mGlyphs.size(), Pluvane::FontManager::kGlyphCount);
  EXPECT_EQ(mFont.GetFont()->FindGlyph(300), nullptr);
  EXPECT_NE(mFont.GetFont()->FindGlyph('A'), nullptr);
  // The page is looked up in the texture list (here it is missing: logged, no view).
  EXPECT_TRUE(mLog.Contains("Could not load texture: Data\\Fonts\\Fixture10pt.dds")) << mLog.Text();
  EXPECT_EQ(mFont.PageView(), nullptr);
}

TEST_F(FontManagerTest, AFileOfAnotherFormatLoadsAsAnEmptyFontThatDrawsNothing)
{
  FontFixture fixture;
  fixture.mVersion = 2;
  // Another version is not a load error: the result is 0 and nothing with "Error" is logged,
  // unlike the damaged file in the last test.
  EXPECT_EQ(Load(fixture.Bytes()), 0);
  mFont.BuildText(mBatch, u"Processing", 10.0f, 10.0f);
  EXPECT_EQ(mBatch.mVertexCount, 0u);
  EXPECT_EQ(mBatch.mIndexCount, 0u);
  EXPECT_FALSE(mLog.Contains("Error"));
}

TEST_F(FontManagerTest, AMissingOrDamagedFileFailsTheLoadWithALogLine)
{
  // Calls the font manager directly because Load would first create the file that has to be
  // missing here.
  EXPECT_EQ(mFont.LoadFont("mainfont.fnt"), -1);
  EXPECT_TRUE(mLog.Contains("Could not open font file: Data\\Fonts\\mainfont.fnt")) << mLog.Text();

  std::vector<uint8_t> bytes = FontFixture().Bytes();
  bytes.resize(bytes.size() / 2);
  EXPECT_EQ(Load(bytes), -1);
  EXPECT_TRUE(mLog.Contains("Damaged font file: mainfont.fnt")) << mLog.Text();
  mFont.BuildText(mBatch, u"A", 0.0f, 0.0f);
  EXPECT_EQ(mBatch.mVertexCount, 0u);
}
