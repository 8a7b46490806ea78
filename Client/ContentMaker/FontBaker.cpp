/*
 * Renders the characters of a font face with FreeType, packs them onto one texture page and writes
 * that page beside a binary BMFont description. Bake drives it: RenderGlyphs fills a glyph list
 * with coverage and metrics, Pack gives each glyph its place, and only then can the page be
 * painted and FontFile record the positions. The face has to stay open until FontFile has run,
 * because names, line metrics and kerning are read from it at that point.
 */
#include "Client/ContentMaker/FontBaker.h"

#include "Client/ContentMaker/BgraImage.h"
#include "Client/ContentMaker/ContentFile.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kFirstCode = 32;
constexpr uint32_t kLastCode = 255;
// Empty pixels kept between neighbouring glyphs and at the page's borders, so that filtered
// sampling does not pick up a neighbour.
constexpr int kPadding = 1;

struct BakedGlyph
{
  uint32_t mCode = 0;
  int mX = 0;
  int mY = 0;
  int mWidth = 0;
  int mHeight = 0;
  int mXOffset = 0;
  int mYOffset = 0;
  int mAdvance = 0;
  std::vector<uint8_t> mCoverage; // mWidth x mHeight, row 0 at the top
};

struct Kerning
{
  uint32_t mFirst;
  uint32_t mSecond;
  int mAmount;
};

class FileBuffer
{
public:
  // The argument's type decides how many bytes are written, hence the explicit casts at the calls.
  // Bytes go out in the machine's own order.
  template <class T>
  void Put(T value)
  {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    mBytes.insert(mBytes.end(), bytes, bytes + sizeof(T));
  }
  void PutString(const std::string& text)
  {
    mBytes.insert(mBytes.end(), text.begin(), text.end());
    mBytes.push_back(0);
  }
  // Starts a block; EndBlock writes its size.
  size_t BeginBlock(uint8_t type)
  {
    Put(type);
    Put(int32_t(0));
    return mBytes.size();
  }
  void EndBlock(size_t start)
  {
    int32_t size = int32_t(mBytes.size() - start);
    std::memcpy(&mBytes[start - sizeof(size)], &size, sizeof(size));
  }
  const std::vector<uint8_t>& Bytes() const { return mBytes; }

private:
  std::vector<uint8_t> mBytes;
};

// FreeType's 26.6 numbers hold 64 units to the pixel. Adding 32 before the shift rounds to
// nearest, halves upwards: 96 (1.5 pixels) gives 2, -96 gives -1.
int Round26Dot6(FT_Pos value)
{
  return int((value + 32) >> 6);
}

bool RenderGlyphs(FT_Face face, std::vector<BakedGlyph>& glyphs, int base)
{
  for (uint32_t code = kFirstCode; code <= kLastCode; ++code)
  {
    // Codes the face lacks are left out, except the first: for it FreeType loads the face's
    // missing-glyph shape instead, so the list is never empty on success.
    if (code != kFirstCode && FT_Get_Char_Index(face, code) == 0)
      continue;
    if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
      return false;
    FT_GlyphSlot slot = face->glyph;
    BakedGlyph glyph;
    glyph.mCode = code;
    glyph.mWidth = int(slot->bitmap.width);
    glyph.mHeight = int(slot->bitmap.rows);
    glyph.mXOffset = slot->bitmap_left;
    // bitmap_top counts upwards from the baseline, the stored offset downwards from the top of the
    // line: base 12 and bitmap_top 9 give 3. A glyph rising above the ascender gets a negative
    // offset.
    glyph.mYOffset = base - slot->bitmap_top;
    glyph.mAdvance = Round26Dot6(slot->advance.x);
    glyph.mCoverage.resize(size_t(glyph.mWidth) * size_t(glyph.mHeight));
    // The slot is overwritten by the next load, so the pixels are copied out. Going row by row
    // drops any extra bytes that pitch adds to a row.
    for (int row = 0; row < glyph.mHeight; ++row)
      std::memcpy(&glyph.mCoverage[size_t(row) * size_t(glyph.mWidth)],
                  slot->bitmap.buffer + ptrdiff_t(row) * slot->bitmap.pitch, size_t(glyph.mWidth));
    glyphs.push_back(std::move(glyph));
  }
  return true;
}

// Shelf packing in code order; the page height is the next power of two that holds every row.
void Pack(std::vector<BakedGlyph>& glyphs, int pageWidth, int& pageHeight)
{
  int x = kPadding;
  int y = kPadding;
  int rowHeight = 0;
  for (BakedGlyph& glyph : glyphs)
  {
    // The padding on the right must fit too: on a page 256 wide, a glyph of 10 still fits at x =
    // 245 but wraps at 246.
    if (x + glyph.mWidth + kPadding > pageWidth)
    {
      x = kPadding;
      y += rowHeight + kPadding;
      rowHeight = 0;
    }
    glyph.mX = x;
    glyph.mY = y;
    x += glyph.mWidth + kPadding;
    rowHeight = std::max(rowHeight, glyph.mHeight);
  }
  pageHeight = 16;
  while (pageHeight < y + rowHeight + kPadding)
    pageHeight *= 2;
}

// Tries every ordered pair, since kerning differs by order; up to 224 glyphs make 50176 lookups.
// Pairs that round to zero pixels are dropped.
std::vector<Kerning> FindKerning(FT_Face face, const std::vector<BakedGlyph>& glyphs)
{
  std::vector<Kerning> pairs;
  if (!FT_HAS_KERNING(face))
    return pairs;
  for (const BakedGlyph& first : glyphs)
    for (const BakedGlyph& second : glyphs)
    {
      FT_Vector kerning{};
      FT_Get_Kerning(face, FT_Get_Char_Index(face, first.mCode), FT_Get_Char_Index(face, second.mCode),
                     FT_KERNING_DEFAULT, &kerning);
      int amount = Round26Dot6(kerning.x);
      if (amount != 0)
        pairs.push_back({first.mCode, second.mCode, amount});
    }
  return pairs;
}

std::vector<uint8_t> FontFile(FT_Face face, int pixels, const std::string& pageName, int pageWidth, int pageHeight,
                              const std::vector<BakedGlyph>& glyphs, const std::vector<Kerning>& pairs)
{
  FileBuffer file;
  for (char c : {'B', 'M', 'F'})
    file.Put(c);
  file.Put(uint8_t(3));

  size_t block = file.BeginBlock(1);
  file.Put(int16_t(pixels));
  file.Put(uint8_t(0x2));  // unicode
  file.Put(uint8_t(0));    // character set
  file.Put(uint16_t(100)); // stretch
  file.Put(uint8_t(1));    // supersampling
  for (int i = 0; i < 4; ++i)
    file.Put(uint8_t(0)); // margins
  file.Put(uint8_t(kPadding));
  file.Put(uint8_t(kPadding));
  file.Put(uint8_t(0)); // outline
  file.PutString(std::string(face->family_name) + (face->style_name ? std::string(" ") + face->style_name : ""));
  file.EndBlock(block);

  block = file.BeginBlock(2);
  file.Put(uint16_t(Round26Dot6(face->size->metrics.height)));
  // The same rounded ascender that Bake hands to RenderGlyphs as base; the glyphs' vertical
  // offsets are only right while the two agree.
  file.Put(uint16_t(Round26Dot6(face->size->metrics.ascender)));
  file.Put(uint16_t(pageWidth));
  file.Put(uint16_t(pageHeight));
  file.Put(uint16_t(1));
  file.Put(uint8_t(0));
  for (int i = 0; i < 4; ++i)
    file.Put(uint8_t(0)); // alpha, red, green, blue: glyph data
  file.EndBlock(block);

  block = file.BeginBlock(3);
  // Stored without a folder, so the name must match the .dds that Bake writes next to the .fnt.
  file.PutString(pageName + ".dds");
  file.EndBlock(block);

  // A record takes 20 bytes and there is no count field: a reader divides the block size by 20, so
  // field widths must not change.
  block = file.BeginBlock(4);
  for (const BakedGlyph& glyph : glyphs)
  {
    file.Put(uint32_t(glyph.mCode));
    file.Put(uint16_t(glyph.mX));
    file.Put(uint16_t(glyph.mY));
    file.Put(uint16_t(glyph.mWidth));
    file.Put(uint16_t(glyph.mHeight));
    file.Put(int16_t(glyph.mXOffset));
    file.Put(int16_t(glyph.mYOffset));
    file.Put(int16_t(glyph.mAdvance));
    file.Put(uint8_t(0));  // page
    file.Put(uint8_t(15)); // all channels
  }
  file.EndBlock(block);

  // Records of 10 bytes; with no pairs the block is still written, with size 0.
  block = file.BeginBlock(5);
  for (const Kerning& pair : pairs)
  {
    file.Put(uint32_t(pair.mFirst));
    file.Put(uint32_t(pair.mSecond));
    file.Put(int16_t(pair.mAmount));
  }
  file.EndBlock(block);
  return file.Bytes();
}

} // namespace

int FontBaker::Bake(const std::string& faceFile, const std::string& family, int pixels, const std::string& folder)
{
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0)
  {
    std::fprintf(stderr, "FreeType could not start\n");
    return -1;
  }
  FT_Face face = nullptr;
  // Stays -1 unless both files are written, so failures fall through to the shared cleanup.
  int result = -1;
  std::vector<BakedGlyph> glyphs;
  // The order matters: the size metrics passed to RenderGlyphs are valid only once the pixel size
  // is set, and || stops at the first failure.
  if (FT_New_Face(library, faceFile.c_str(), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)) != 0 ||
      !RenderGlyphs(face, glyphs, Round26Dot6(face->size->metrics.ascender)))
    std::fprintf(stderr, "Could not render %s at %d pixels\n", faceFile.c_str(), pixels);
  else
  {
    int pageWidth = pixels <= 14 ? 256 : 512;
    int pageHeight = 0;
    Pack(glyphs, pageWidth, pageHeight);
    BgraImage page(pageWidth, pageHeight);
    for (const BakedGlyph& glyph : glyphs)
      for (int y = 0; y < glyph.mHeight; ++y)
        for (int x = 0; x < glyph.mWidth; ++x)
          page.SetGrey(glyph.mX + x, glyph.mY + y, glyph.mCoverage[size_t(y) * size_t(glyph.mWidth) + size_t(x)]);
    std::string name = family + std::to_string(pixels) + "pt";
    std::vector<uint8_t> bytes = FontFile(face, pixels, name, pageWidth, pageHeight, glyphs, FindKerning(face, glyphs));
    if (WriteContentFile(folder + name + ".fnt", bytes) && page.WriteDDS(folder + name + ".dds"))
      result = 0;
    else
      std::fprintf(stderr, "Could not write %s in %s\n", name.c_str(), folder.c_str());
  }
  // Still null if the face could not be opened. It is released before the library, which would
  // otherwise destroy it first.
  if (face)
    FT_Done_Face(face);
  FT_Done_FreeType(library);
  return result;
}
