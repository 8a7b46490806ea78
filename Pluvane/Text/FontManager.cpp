/*
 * Loads a bitmap font and turns text into textured quads. LoadFont fills the font and its page
 * texture, BuildText then walks the string with a pen and appends a quad for each visible glyph,
 * and PageView supplies the texture those quads sample. Before a font is loaded, BuildText yields
 * an empty batch.
 */
#include "Pluvane/Text/FontManager.h"

#include "Client/Render/Texture.h"
#include "Client/Text/Font.h"
#include "Client/Text/FontFileReader.h"
#include "Pluvane/Graphics/BatchGeometry.h"
#include "Pluvane/Graphics/TextureManager.h"
#include "Platform/Files/ContentPath.h"
#include "Shared/Foundation/ErrorLog.h"

#include <fstream>
#include <vector>

namespace Pluvane
{
namespace
{
const std::string kFontFolder = "Data\\Fonts\\";

// The whole file, its size taken from its end; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
  // Opening at the end makes tellg return the file size; the seek back to 0 must precede the read.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file)
    return false;
  bytes.resize(size_t(file.tellg()));
  file.seekg(0);
  return bool(file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())));
}
} // namespace

FontManager::FontManager(TextureManager& textures, std::string programFolder)
    : mTextures(textures)
    , mProgramFolder(std::move(programFolder))
{
}

FontManager::~FontManager() = default;

int FontManager::LoadFont(const std::string& name)
{
  std::string path;
  std::vector<uint8_t> bytes;
  if (ResolveContentPath(mProgramFolder, kFontFolder + name, path) != eContentFound || !ReadFileBytes(path, bytes))
  {
    LOG_ERROR("Could not open font file: " + kFontFolder + name);
    return -1;
  }
  // Not a font file: the tool runs without text.
  if (!FontFileReader::HasSignature(bytes))
    return 0;
  mFont = FontFileReader::Read(bytes, name);
  if (!mFont)
    return -1; // the reader logged the damage
  // Forces exactly 256 entries, so Kerning can index by any code below kGlyphCount without a
  // bounds check.
  mFont->mGlyphs.resize(kGlyphCount);
  if (!mFont->mPageNames.empty())
    mPage = mTextures.GetTexture(kFontFolder + mFont->mPageNames[0] + ".dds");
  return 0;
}

GfxTexture* FontManager::PageView() const
{
  return mPage ? mPage->GetView() : nullptr;
}

// Needs a loaded font and a code below 256; BuildText calls it only after finding the glyph, which
// ensures both. The first matching pair wins.
float FontManager::Kerning(char16_t code, char16_t next) const
{
  for (const KerningPair& pair : mFont->mGlyphs[code].mKerning)
    if (pair.mSecond == next)
      return pair.mAmount;
  return 0.0f;
}

void FontManager::BuildText(VertexBatch& batch, std::u16string_view text, float x, float y) const
{
  // Cleared before the font check, so a missing font leaves no old text behind.
  ClearBatch(batch);
  if (!mFont)
    return;
  float penX = x;
  float penY = y;
  for (size_t i = 0; i < text.size(); ++i)
  {
    char16_t code = text[i];
    if (code == u'\n')
    {
      penX = x;
      penY += mFont->mLineHeight;
      continue;
    }
    const Glyph* glyph = code < kGlyphCount ? mFont->FindGlyph(code) : nullptr;
    if (glyph == nullptr)
      continue;
    if (code != u' ')
    {
      QuadShape quad{penX + glyph->mOffsetX,
                     penY + glyph->mOffsetY,
                     float(glyph->mWidth),
                     float(glyph->mHeight),
                     glyph->mTextureX,
                     glyph->mTextureY,
                     glyph->mTextureX + glyph->mTextureWidth,
                     glyph->mTextureY + glyph->mTextureHeight};
      AddQuad(batch, quad, kTextDepth);
    }
    penX += glyph->mAdvance;
    // Kerning adjusts the gap to the following character: an advance of 10 with a pair amount of
    // -1 moves the pen 9.
    if (i + 1 < text.size())
      penX += Kerning(code, text[i + 1]);
  }
}
} // namespace Pluvane
