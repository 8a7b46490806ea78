/*
 * Decodes a font file block by block into a Font. Read checks the signature, then takes a type and
 * size for each block, wraps its bytes in a BlockCursor and hands it to FontParser, which picks
 * the reader for the type. The parser keeps its results in the Font itself, so later blocks build
 * on earlier ones: characters need the page size from the common block, and kerning pairs attach
 * to glyphs already in the table. The first refused block ends the reading, and the half-filled
 * Font is destroyed.
 */
#include "Client/Text/FontFileReader.h"

#include "Client/Text/Font.h"
#include "Shared/Foundation/ErrorLog.h"

#include <cstring>

namespace
{
enum BlockType : uint8_t
{
  eInfoBlock = 1,
  eCommonBlock = 2,
  ePagesBlock = 3,
  eCharsBlock = 4,
  eKerningBlock = 5,
};

constexpr size_t kSignatureBytes = 4;
// One type byte followed by a four-byte size that does not count the header itself.
constexpr size_t kBlockHeaderBytes = 5;
constexpr size_t kInfoFixedBytes = 14;
constexpr size_t kCommonBytes = 15;
constexpr size_t kCharRecordBytes = 20;
constexpr size_t kKerningRecordBytes = 10;
// The dot and three letters, as in ".dds".
constexpr size_t kExtensionLength = 4;

// Little-endian fields of one block; reads past its end fail and leave the cursor bad.
class BlockCursor
{
public:
  BlockCursor(const uint8_t* data, size_t size)
      : mData(data)
      , mSize(size)
  {
  }

  template <class T>
  T Get()
  {
    // A failed read yields zero and leaves the position alone, so a reader can fetch its fields in
    // a row and test Bad() once at the end. The bytes are copied because a field may lie at an
    // unaligned address.
    T value{};
    if (mPosition + sizeof(T) > mSize)
    {
      mBad = true;
      return value;
    }
    std::memcpy(&value, mData + mPosition, sizeof(T));
    mPosition += sizeof(T);
    return value;
  }

  // A NUL-terminated string; a missing NUL fails.
  std::string GetString()
  {
    // The search stops at the block's end, so the string built below is known to have its NUL
    // inside the block.
    const void* end = mPosition < mSize ? std::memchr(mData + mPosition, 0, mSize - mPosition) : nullptr;
    if (end == nullptr)
    {
      mBad = true;
      return {};
    }
    std::string text(reinterpret_cast<const char*>(mData + mPosition));
    mPosition += text.size() + 1;
    return text;
  }

  // Cannot wrap, as both getters advance only over bytes they have found inside the block.
  size_t Remaining() const { return mSize - mPosition; }
  bool Bad() const { return mBad; }

private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPosition = 0;
  bool mBad = false;
};

// Fills one Font from the blocks it is given in file order. It holds references to the font and
// the file name, so both must outlive it.
class FontParser
{
public:
  FontParser(Font& font, const std::string& fileName)
      : mFont(font)
      , mFileName(fileName)
  {
  }

  // False after a log line when the block is damaged.
  bool ReadBlock(uint8_t type, BlockCursor& block)
  {
    switch (type)
    {
    case eInfoBlock:
      return ReadInfo(block);
    case eCommonBlock:
      return ReadCommon(block);
    case ePagesBlock:
      return ReadPages(block);
    // ReadCommon refuses a zero width or height, so a non-zero width here means that both sizes
    // are set.
    case eCharsBlock:
      // Glyph texture coordinates divide by the page size.
      if (mFont.mTextureWidth == 0)
        return Refuse("characters before the common block");
      return ReadRecords(block, kCharRecordBytes, &FontParser::ReadChar);
    case eKerningBlock:
      return ReadRecords(block, kKerningRecordBytes, &FontParser::ReadKerning);
    default:
      return true; // an unknown block is skipped whole
    }
  }

  // Returns false so that a reader can log and fail in one return statement.
  bool Refuse(const std::string& reason) const
  {
    LOG_ERROR("Damaged font file: " + mFileName + ": " + reason);
    return false;
  }

  // Texture and line sizes that every glyph and line depends on.
  bool CheckSizes() const
  {
    if (mFont.mTextureWidth == 0 || mFont.mTextureHeight == 0)
      return Refuse("texture size 0");
    if (mFont.mLineHeight == 0)
      return Refuse("line height 0");
    return true;
  }

private:
  bool ReadInfo(BlockCursor& block)
  {
    Font& f = mFont;
    f.mFontSize = block.Get<int16_t>();
    f.mBitField = block.Get<uint8_t>();
    f.mCharacterSet = block.Get<uint8_t>();
    f.mStretch = block.Get<uint16_t>();
    f.mSupersampling = block.Get<uint8_t>();
    for (uint8_t& margin : f.mMargins)
      margin = block.Get<uint8_t>();
    f.mSpacingX = block.Get<uint8_t>();
    f.mSpacingY = block.Get<uint8_t>();
    f.mOutline = block.Get<uint8_t>();
    f.mFaceName = block.GetString();
    // Bad() catches a block too short for its fields, and Remaining() one with bytes left over.
    if (block.Bad() || block.Remaining() != 0)
      return Refuse("information block of a wrong size");
    return true;
  }

  bool ReadCommon(BlockCursor& block)
  {
    Font& f = mFont;
    f.mLineHeight = block.Get<uint16_t>();
    f.mBase = block.Get<uint16_t>();
    f.mTextureWidth = block.Get<uint16_t>();
    f.mTextureHeight = block.Get<uint16_t>();
    f.mPageCount = block.Get<uint16_t>();
    f.mCommonBits = block.Get<uint8_t>();
    f.mAlphaChannel = block.Get<uint8_t>();
    f.mRedChannel = block.Get<uint8_t>();
    f.mGreenChannel = block.Get<uint8_t>();
    f.mBlueChannel = block.Get<uint8_t>();
    if (block.Bad() || block.Remaining() != 0)
      return Refuse("common block of a wrong size");
    return CheckSizes();
  }

  bool ReadPages(BlockCursor& block)
  {
    while (block.Remaining() != 0)
    {
      std::string name = block.GetString();
      if (block.Bad())
        return Refuse("page name without its end");
      // "hud_0.dds" becomes "hud_0". A name of four characters or fewer becomes empty but is still
      // added, so later names keep their page number as index.
      name.resize(name.size() > kExtensionLength ? name.size() - kExtensionLength : 0);
      mFont.mPageNames.push_back(name);
    }
    return true;
  }

  bool ReadRecords(BlockCursor& block, size_t recordBytes, bool (FontParser::*read)(BlockCursor&))
  {
    // Whole records mean the record readers cannot run short, so they do not test Bad(): 60 bytes
    // hold three characters, while 50 are refused. Each reader must consume exactly recordBytes
    // for this to hold.
    if (block.Remaining() % recordBytes != 0)
      return Refuse("block size not a whole number of records");
    while (block.Remaining() != 0)
      if (!(this->*read)(block))
        return false;
    return true;
  }

  bool ReadChar(BlockCursor& block)
  {
    Glyph glyph;
    glyph.mId = block.Get<uint32_t>();
    glyph.mX = block.Get<uint16_t>();
    glyph.mY = block.Get<uint16_t>();
    glyph.mWidth = block.Get<uint16_t>();
    glyph.mHeight = block.Get<uint16_t>();
    glyph.mXOffset = block.Get<int16_t>();
    glyph.mYOffset = block.Get<int16_t>();
    glyph.mXAdvance = block.Get<int16_t>();
    glyph.mPage = block.Get<uint8_t>();
    glyph.mChannel = block.Get<uint8_t>();
    // Tested after the fields are read, so the cursor already stands on the next record when this
    // one is dropped. The limit also keeps the table below at 65536 entries or fewer.
    if (glyph.mId >= FontFileReader::kGlyphIdLimit)
    {
      LOG_WARNING("Font file " + mFileName + ": glyph id " + std::to_string(glyph.mId) + " is too large, dropped");
      return true;
    }
    // Held as float so the divisions below keep their fraction: x 64 on a page 256 wide gives
    // 0.25.
    float width = mFont.mTextureWidth;
    float height = mFont.mTextureHeight;
    glyph.mTextureX = glyph.mX / width;
    glyph.mTextureY = glyph.mY / height;
    glyph.mTextureWidth = glyph.mWidth / width;
    glyph.mTextureHeight = glyph.mHeight / height;
    glyph.mOffsetX = glyph.mXOffset;
    glyph.mOffsetY = glyph.mYOffset;
    glyph.mAdvance = glyph.mXAdvance;
    glyph.mPresent = true;
    if (glyph.mId >= mFont.mGlyphs.size())
      mFont.mGlyphs.resize(glyph.mId + 1);
    // Replaces the whole entry, kerning list included, so the last record of a repeated id wins
    // and a character's pairs have to be read after its record.
    mFont.mGlyphs[glyph.mId] = std::move(glyph);
    return true;
  }

  bool ReadKerning(BlockCursor& block)
  {
    KerningPair pair;
    pair.mFirst = block.Get<uint32_t>();
    pair.mSecond = block.Get<uint32_t>();
    pair.mAmount = block.Get<int16_t>();
    // Pairs are stored with their first character, where Font::GetKerning searches them. A pair
    // naming an id outside the table is dropped without failing the file.
    if (pair.mFirst < mFont.mGlyphs.size() && pair.mSecond < mFont.mGlyphs.size())
      mFont.mGlyphs[pair.mFirst].mKerning.push_back(pair);
    return true;
  }

  Font& mFont;
  const std::string& mFileName;
};
} // namespace

bool FontFileReader::HasSignature(const std::vector<uint8_t>& bytes)
{
  static constexpr uint8_t kSignature[kSignatureBytes] = {'B', 'M', 'F', 3};
  return bytes.size() >= kSignatureBytes && std::memcmp(bytes.data(), kSignature, kSignatureBytes) == 0;
}

std::unique_ptr<Font> FontFileReader::Read(const std::vector<uint8_t>& bytes, const std::string& fileName)
{
  if (!HasSignature(bytes))
    return nullptr;
  auto font = std::make_unique<Font>();
  FontParser parser(*font, fileName);
  size_t position = kSignatureBytes;
  // Position never passes the end, because header and block size are both checked before it moves;
  // the subtractions below therefore cannot wrap.
  while (position != bytes.size())
  {
    if (bytes.size() - position < kBlockHeaderBytes)
    {
      parser.Refuse("block header past the end");
      return nullptr;
    }
    uint8_t type = bytes[position];
    int32_t size = 0;
    std::memcpy(&size, &bytes[position + 1], sizeof(size));
    position += kBlockHeaderBytes;
    // The sign is tested first, since a negative size would become a huge number as size_t.
    if (size < 0 || size_t(size) > bytes.size() - position)
    {
      parser.Refuse("block runs past the end");
      return nullptr;
    }
    BlockCursor block(bytes.data() + position, size_t(size));
    if (!parser.ReadBlock(type, block))
      return nullptr;
    // Advances by the declared size, not by what was read, which is how a block of unknown type is
    // passed over.
    position += size_t(size);
  }
  // Catches a file without a common block, whose sizes are still the zeros a new Font starts with.
  if (!parser.CheckSizes())
    return nullptr;
  return font;
}
