/*
 * Builds a bitmap font file in memory. The constructor fills glyph and kerning tables, a test may
 * then change the public fields, and Bytes serialises whatever they hold at that moment. Each
 * block goes through Begin, a run of Put calls and End, which fills in the block's length once its
 * content is written.
 */
#pragma once
// Bitmap font files written by tests (BMFont binary, version 3) with known metrics: every glyph of
// codes 33 to 126 (and 128 to 255 when asked) is 8 x 12 pixels at offset (1, 2) and advances 10,
// the blank advances 5 and draws nothing, "A" followed by "V" kerns by -3. Blocks can be damaged
// or left out to try the reader.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct FixtureGlyph
{
  uint32_t mId = 0;
  uint16_t mX = 0;
  uint16_t mY = 0;
  uint16_t mWidth = 8;
  uint16_t mHeight = 12;
  int16_t mXOffset = 1;
  int16_t mYOffset = 2;
  int16_t mAdvance = 10;
};

struct FixtureKerning
{
  uint32_t mFirst = 0;
  uint32_t mSecond = 0;
  int16_t mAmount = 0;
};

class FontFixture
{
public:
  FontFixture(bool withPercent = true, bool highCodes = false)
  {
    for (uint32_t code = 32; code < 256; ++code)
    {
      if ((code > 126 && !highCodes) || code == 127 || (code == '%' && !withPercent))
        continue;
      FixtureGlyph glyph;
      glyph.mId = code;
      // Each code owns a 16 x 16 cell, sixteen to a row, so an 8 x 12 glyph never touches its
      // neighbour: "A" (65) lands at x 16, y 64.
      glyph.mX = uint16_t((code % 16) * 16);
      glyph.mY = uint16_t((code / 16) * 16);
      if (code == ' ')
        glyph.mWidth = glyph.mHeight = 0, glyph.mAdvance = 5;
      mGlyphs.push_back(glyph);
    }
    mKerning.push_back({'A', 'V', -3});
  }

  std::vector<uint8_t> Bytes() const
  {
    std::vector<uint8_t> out = {'B', 'M', 'F', mVersion};
    if (mWriteInfo)
    {
      size_t start = Begin(out, 1);
      Put(out, int16_t(10));
      for (uint8_t byte : {uint8_t(0), uint8_t(0)})
        Put(out, byte);
      Put(out, uint16_t(100));
      // These seven bytes and the outline bring the fixed part to 14 bytes; the zero-terminated
      // face name follows it.
      for (int i = 0; i < 7; ++i)
        Put(out, uint8_t(0));
      Put(out, mOutline);
      out.insert(out.end(), mFace.begin(), mFace.end());
      out.push_back(0);
      End(out, start);
    }
    size_t start = Begin(out, 2);
    Put(out, mLineHeight);
    Put(out, uint16_t(16));
    Put(out, mTextureWidth);
    Put(out, mTextureHeight);
    Put(out, uint16_t(mPages.size()));
    for (int i = 0; i < 5; ++i)
      Put(out, uint8_t(0));
    End(out, start);
    start = Begin(out, 3);
    for (const std::string& page : mPages)
    {
      out.insert(out.end(), page.begin(), page.end());
      out.push_back(0);
    }
    End(out, start);
    start = Begin(out, 4);
    for (const FixtureGlyph& g : mGlyphs)
    {
      Put(out, g.mId);
      Put(out, g.mX);
      Put(out, g.mY);
      Put(out, g.mWidth);
      Put(out, g.mHeight);
      Put(out, g.mXOffset);
      Put(out, g.mYOffset);
      Put(out, g.mAdvance);
      // Page 0 and channel mask 15 close a record of 20 bytes, so every glyph is on the first page
      // however many mPages names.
      Put(out, uint8_t(0));
      Put(out, uint8_t(15));
    }
    End(out, start);
    start = Begin(out, 5);
    for (const FixtureKerning& k : mKerning)
    {
      // Written field by field, a pair takes 10 bytes; copying the struct whole would add its
      // padding.
      Put(out, k.mFirst);
      Put(out, k.mSecond);
      Put(out, k.mAmount);
    }
    End(out, start);
    return out;
  }

  std::vector<FixtureGlyph> mGlyphs;
  std::vector<FixtureKerning> mKerning;
  std::vector<std::string> mPages = {"Fixture10pt.dds"};
  std::string mFace = "Fixture";
  uint16_t mLineHeight = 20;
  uint16_t mTextureWidth = 256;
  uint16_t mTextureHeight = 256;
  uint8_t mOutline = 0;
  uint8_t mVersion = 3;
  bool mWriteInfo = true;

private:
  // The type of the argument sets how many bytes are written, in the host's byte order, hence the
  // casts on literals.
  template <class T>
  static void Put(std::vector<uint8_t>& out, T value)
  {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
  }
  // Returns an offset, not a pointer, because later writes may reallocate the vector.
  static size_t Begin(std::vector<uint8_t>& out, uint8_t type)
  {
    out.push_back(type);
    Put(out, int32_t(0));
    return out.size();
  }
  static void End(std::vector<uint8_t>& out, size_t start)
  {
    // The length leaves out the type byte and the length field itself: three kerning pairs give
    // 30.
    int32_t size = int32_t(out.size() - start);
    std::memcpy(&out[start - 4], &size, 4);
  }
};
