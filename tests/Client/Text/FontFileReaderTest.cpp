/*
 * Feeds the font reader binary fonts built in memory and checks both the font it returns and the
 * lines it logs. Each test takes bytes from the fixture, usually changes, cuts or extends them,
 * and passes them through one helper that gives every font the same file name. Tests that damage a
 * certain block first ask a second helper where the blocks begin. A refusal shows as a null font,
 * with a log line for a damaged file and silence for a foreign format.
 */
#include "Client/Text/Font.h"
#include "Client/Text/FontFileReader.h"
#include "Support/FontFixture.h"
#include "Support/LogCapture.h"

#include <functional>

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<Font> Read(const std::vector<uint8_t>& bytes)
{
  // The fixed name matters twice: the page name is expected to be this without its extension, and
  // the damage message must quote it whole.
  return FontFileReader::Read(bytes, "Fixture10pt.fnt");
}

// Where each block of a file starts, and the end.
std::vector<size_t> BlockStarts(const std::vector<uint8_t>& bytes)
{
  // Works only on undamaged bytes, since each size is trusted to lead to the next block. Callers
  // therefore take the starts before they change anything.
  std::vector<size_t> starts;
  size_t position = 4;
  while (position < bytes.size())
  {
    starts.push_back(position);
    int32_t size = 0;
    std::memcpy(&size, &bytes[position + 1], 4);
    // One type byte and four size bytes precede the content, and the size counts the content
    // alone.
    position += 5 + size_t(size);
  }
  starts.push_back(bytes.size());
  return starts;
}
} // namespace

TEST(FontFileReaderTest, ReadsMetricsGlyphsPagesAndKerning)
{
  LogCapture log;
  std::unique_ptr<Font> font = Read(FontFixture().Bytes());
  ASSERT_TRUE(font);
  EXPECT_EQ(font->mFaceName, "Fixture");
  EXPECT_EQ(font->mLineHeight, 20);
  EXPECT_EQ(font->mTextureWidth, 256);
  ASSERT_EQ(font->mPageNames, std::vector<std::string>{"Fixture10pt"}) << "the extension is dropped";
  EXPECT_EQ(font->mGlyphs.size(), 256u);
  const Glyph* a = font->FindGlyph('A');
  ASSERT_NE(a, nullptr);
  // 'A' is 65, so its column is 65 % 16 = 1 and its left edge 16 / 256 = 0.0625.
  EXPECT_FLOAT_EQ(a->mTextureX, float(('A' % 16) * 16) / 256.0f);
  EXPECT_FLOAT_EQ(a->mTextureWidth, 8.0f / 256.0f);
  EXPECT_FLOAT_EQ(a->mAdvance, 10.0f);
  ASSERT_EQ(a->mKerning.size(), 1u);
  EXPECT_EQ(a->mKerning[0].mSecond, uint32_t('V'));
  EXPECT_EQ(font->FindGlyph(200), nullptr) << "codes the file leaves out stay absent";
  // Without its first letter the word matches "Error" and "error" alike.
  EXPECT_FALSE(log.Contains("rror"));
}

TEST(FontFileReaderTest, LargeIdsGrowTheTableUpToTheLimitAndPairsBeyondItAreDropped)
{
  LogCapture log;
  FontFixture fixture;
  fixture.mGlyphs.push_back({300});
  fixture.mGlyphs.push_back({70000});
  fixture.mKerning.push_back({'A', 400, 2});
  fixture.mKerning.push_back({300, 'A', 4});
  std::unique_ptr<Font> font = Read(fixture.Bytes());
  ASSERT_TRUE(font);
  EXPECT_EQ(font->mGlyphs.size(), 301u) << "a glyph id of 300 grows the table to 301 entries";
  EXPECT_NE(font->FindGlyph(300), nullptr);
  EXPECT_TRUE(log.Contains("glyph id 70000 is too large")) << log.Text();
  // The pair with 400 is dropped because the table ends at 300, which leaves the fixture's own
  // pair with 'V'.
  EXPECT_EQ(font->FindGlyph('A')->mKerning.size(), 1u) << "a pair whose second character is beyond the table";
  EXPECT_EQ(font->mGlyphs[300].mKerning.size(), 1u);
}

TEST(FontFileReaderTest, AnotherFormatGivesNoFontAndNoMessage)
{
  LogCapture log;
  FontFixture version2;
  version2.mVersion = 2;
  EXPECT_FALSE(Read(version2.Bytes()));
  // Too short to hold a version byte, so it counts as foreign, not damaged.
  EXPECT_FALSE(Read({'B', 'M'}));
  EXPECT_FALSE(Read({'<', '?', 'x', 'm', 'l'}));
  EXPECT_FALSE(log.Contains("font")) << log.Text();
}

TEST(FontFileReaderTest, DamagedFilesAreRefusedWithALogLine)
{
  struct Case
  {
    const char* mName;
    std::function<std::vector<uint8_t>()> mBytes;
    // Part of the log line expected for this damage, so a refusal for another reason fails the
    // case.
    const char* mReason;
  };
  const std::vector<Case> cases = {
    {"line height 0", [] { FontFixture f; f.mLineHeight = 0; return f.Bytes(); }, "line height 0"},
    {"texture width 0", [] { FontFixture f; f.mTextureWidth = 0; return f.Bytes(); }, "texture size 0"},
    {"texture height 0", [] { FontFixture f; f.mTextureHeight = 0; return f.Bytes(); }, "texture size 0"},
    {"face name without its end", [] { FontFixture f; auto b = f.Bytes(); b[4 + 5 + 14 + 7] = 'x'; return b; },
     "information block"},
    {"block past the end", [] { auto b = FontFixture().Bytes(); b[7] = 0x7f; return b; }, "past the end"},
    {"negative block size", [] { auto b = FontFixture().Bytes(); b[8] = 0x80; return b; }, "past the end"},
    {"no common block", [] {
       auto b = FontFixture().Bytes();
       auto starts = BlockStarts(b);
       b.erase(b.begin() + long(starts[1]), b.begin() + long(starts[2]));
       return b;
     }, "characters before the common block"},
    {"characters block not whole records", [] {
       auto b = FontFixture().Bytes();
       auto starts = BlockStarts(b);
       int32_t size = 0;
       std::memcpy(&size, &b[starts[3] + 1], 4);
       size -= 3;
       std::memcpy(&b[starts[3] + 1], &size, 4);
       // The three bytes go along with the smaller size, so the next block still starts where the
       // reader looks for it and only the record count is wrong.
       b.erase(b.begin() + long(starts[3] + 5 + size_t(size)), b.begin() + long(starts[3] + 5 + size_t(size) + 3));
       return b;
     }, "whole number of records"},
  };
  for (const Case& c : cases)
  {
    // A fresh capture for each case keeps an earlier case's line from satisfying this one.
    LogCapture log;
    EXPECT_FALSE(Read(c.mBytes())) << c.mName;
    EXPECT_TRUE(log.Contains("Damaged font file: Fixture10pt.fnt")) << c.mName << "\n" << log.Text();
    EXPECT_TRUE(log.Contains(c.mReason)) << c.mName << "\n" << log.Text();
  }
}

TEST(FontFileReaderTest, AFileCutInsideAnyBlockIsRefusedAndOneCutBetweenBlocksReadsWhatItHas)
{
  std::vector<uint8_t> whole = FontFixture().Bytes();
  std::vector<size_t> starts = BlockStarts(whole);
  // Every block's start, the cuts inside its header and a few inside its content.
  std::vector<size_t> cuts;
  for (size_t i = 0; i + 1 < starts.size(); ++i)
    for (size_t offset : {size_t(0), size_t(1), size_t(4), size_t(5), size_t(6), (starts[i + 1] - starts[i]) / 2,
                          starts[i + 1] - starts[i] - 1})
      if (starts[i] + offset < whole.size())
        cuts.push_back(starts[i] + offset);
  LogCapture log;
  size_t refused = 0;
  for (size_t length : cuts)
  {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(length));
    bool atBoundary = std::find(starts.begin(), starts.end(), length) != starts.end();
    // The first two blocks end at starts[2]. A cut at starts[0] or starts[1] is on a boundary too,
    // yet must be refused.
    bool hasCommon = length >= starts[2];
    bool read = bool(Read(cut));
    EXPECT_EQ(read, atBoundary && hasCommon) << "cut at " << length;
    refused += read ? 0 : 1;
  }
  EXPECT_EQ(log.Count("Damaged font file"), refused) << "each refusal is logged once";
}

TEST(FontFileReaderTest, BlocksOfOtherTypesAreSkipped)
{
  std::vector<uint8_t> bytes = FontFixture().Bytes();
  // Type 9, a little-endian size of 3, then three content bytes.
  for (uint8_t byte : {uint8_t(9), uint8_t(3), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3)})
    bytes.push_back(byte);
  LogCapture log;
  std::unique_ptr<Font> font = Read(bytes);
  ASSERT_TRUE(font);
  EXPECT_NE(font->FindGlyph('A'), nullptr);
}
