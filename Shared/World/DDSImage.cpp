/*
 * Turns the bytes of a DDS file into an image that holds, per face, a list of mip levels in their
 * in-memory pixel format. The header is decoded and matched to a pixel format first, then its
 * sizes are checked, and only then does a cursor walk the data behind the header, face by face and
 * level by level. That order matters, because the size arithmetic relies on the limits the checks
 * enforce. A refusal logs one line, returns -1 and leaves the image without faces.
 */
#include "Shared/World/DDSImage.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
constexpr uint32_t kMagic = 0x20534444; // "DDS "
constexpr size_t kFileHeaderBytes = 128;
constexpr uint32_t kHeaderSize = 124;

constexpr uint32_t kFlagCaps = 0x1;
constexpr uint32_t kFlagPitch = 0x8;
constexpr uint32_t kFlagPixelFormat = 0x1000;
constexpr uint32_t kFlagMipMapCount = 0x20000;

constexpr uint32_t kPixelAlpha = 0x1;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelPalette8 = 0x20;
constexpr uint32_t kPixelRgb = 0x40;

constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kCaps2Volume = 0x200000;

// The largest textures the graphics device accepts; anything bigger is a damaged header.
constexpr uint32_t kMaxEdge = 16384;
constexpr uint32_t kMaxDepth = 2048;
constexpr size_t kPaletteBytes = 256 * 4;

// Packs the four letters with the first in the lowest byte, as ReadU32 would read them from the
// file: "DXT1" gives 0x31545844. The fifth array element is the literal's terminator. Going
// through uint8_t keeps a negative char from setting the higher bytes.
constexpr uint32_t FourCC(const char (&code)[5])
{
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
    uint32_t(uint8_t(code[3])) << 24;
}

// The header fields the reader uses, in host form. ReadHeader fills them one by one from file
// offsets, so members may be added or moved without matching the file's layout.
struct Header
{
  uint32_t mMagic;
  uint32_t mSize;
  uint32_t mFlags;
  uint32_t mHeight;
  uint32_t mWidth;
  uint32_t mPitch;
  uint32_t mDepth;
  uint32_t mMipCount;
  uint32_t mPixelFlags;
  uint32_t mFourCC;
  uint32_t mBitCount;
  uint32_t mMasks[4]; // red, green, blue, alpha
  uint32_t mCaps2;
};

// Little-endian whatever the host's byte order. There is no bounds check: the caller must know
// that four bytes exist at the offset.
uint32_t ReadU32(std::span<const uint8_t> bytes, size_t offset)
{
  return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
    uint32_t(bytes[offset + 3]) << 24;
}

// Needs at least 116 bytes, as the last field read starts at 112; ReadDDSImage has already
// insisted on 128.
Header ReadHeader(std::span<const uint8_t> bytes)
{
  Header h{};
  h.mMagic = ReadU32(bytes, 0);
  h.mSize = ReadU32(bytes, 4);
  h.mFlags = ReadU32(bytes, 8);
  h.mHeight = ReadU32(bytes, 12);
  h.mWidth = ReadU32(bytes, 16);
  h.mPitch = ReadU32(bytes, 20);
  h.mDepth = ReadU32(bytes, 24);
  h.mMipCount = ReadU32(bytes, 28);
  h.mPixelFlags = ReadU32(bytes, 80);
  h.mFourCC = ReadU32(bytes, 84);
  h.mBitCount = ReadU32(bytes, 88);
  for (int i = 0; i < 4; ++i)
    h.mMasks[i] = ReadU32(bytes, 92 + 4 * i);
  h.mCaps2 = ReadU32(bytes, 112);
  return h;
}

// How a level is stored in the file and what it becomes in memory.
enum class Layout
{
  eBlocks,  // 4x4 blocks of mUnitBytes
  ePalette, // 8-bit indices into a 256-entry palette that follows the header once per face
  eRgb24,   // 3 stored bytes become 4
  ePlain,   // mUnitBytes per pixel, as stored
};

// mFormat and mBitsPerPixel describe the level in memory, mUnitBytes the level in the file. The
// two differ for eRgb24, with 32 bits in memory but 3 bytes stored, and for ePalette, with 32 bits
// against 1 byte.
struct PixelFormat
{
  int32_t mFormat;
  int32_t mBitsPerPixel;
  Layout mLayout;
  uint32_t mUnitBytes; // bytes of a block, or stored bytes of a pixel
};

bool HasMasks(const Header& h, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
  return h.mMasks[0] == r && h.mMasks[1] == g && h.mMasks[2] == b && h.mMasks[3] == a;
}

// First match wins, in this order.
bool ChoosePixelFormat(const Header& h, PixelFormat& out)
{
  // The order matters for 8-bit files: the last 8-bit case looks at the bit count alone, so the
  // palette case must come before it. Where a case passes the header's own fourth mask to
  // HasMasks, that mask compares equal to itself and any alpha mask is accepted.
  bool fourCC = (h.mPixelFlags & kPixelFourCC) != 0;
  bool rgb = (h.mPixelFlags & kPixelRgb) != 0;
  bool alpha = (h.mPixelFlags & kPixelAlpha) != 0;
  uint32_t code = h.mFourCC;
  if (fourCC && code == FourCC("DXT1"))
    out = {eFormatBC1, 4, Layout::eBlocks, 8};
  else if (fourCC && (code == FourCC("DXT2") || code == FourCC("DXT3")))
    out = {eFormatBC2, 8, Layout::eBlocks, 16};
  else if (fourCC && (code == FourCC("DXT4") || code == FourCC("DXT5")))
    out = {eFormatBC3, 8, Layout::eBlocks, 16};
  else if (fourCC && code == FourCC("ATI1"))
    out = {eFormatBC4, 4, Layout::eBlocks, 8};
  else if (fourCC && code == FourCC("ATI2"))
    out = {eFormatBC5, 8, Layout::eBlocks, 16};
  else if (rgb && alpha && h.mBitCount == 32 && HasMasks(h, 0xff0000, 0xff00, 0xff, 0xff000000))
    out = {eFormatB8G8R8A8, 32, Layout::ePlain, 4};
  else if (rgb && !alpha && h.mBitCount == 24 && HasMasks(h, 0xff0000, 0xff00, 0xff, h.mMasks[3]))
    out = {eFormatB8G8R8X8, 32, Layout::eRgb24, 3};
  else if (rgb && alpha && h.mBitCount == 16 && HasMasks(h, 0x7c00, 0x3e0, 0x1f, 0x8000))
    out = {eFormatB5G5R5A1, 16, Layout::ePlain, 2};
  else if (rgb && !alpha && h.mBitCount == 16 && HasMasks(h, 0xf800, 0x7e0, 0x1f, h.mMasks[3]))
    out = {eFormatB5G6R5, 16, Layout::ePlain, 2};
  else if ((h.mPixelFlags & kPixelPalette8) != 0 && h.mBitCount == 8)
    out = {eFormatB8G8R8A8, 32, Layout::ePalette, 1};
  else if (h.mBitCount == 8)
    out = {eFormatR8, 8, Layout::ePlain, 1};
  else if (fourCC && code == 114)
    out = {eFormatR32Float, 32, Layout::ePlain, 4};
  else
    return false;
  return true;
}

// Stored bytes of one level; every factor is capped, so the product fits easily.
uint64_t StoredLevelBytes(const PixelFormat& f, uint64_t w, uint64_t h, uint64_t d, bool firstLevel, uint32_t pitch)
{
  switch (f.mLayout)
  {
  case Layout::eBlocks:
    // Partly covered blocks are stored whole, so sizes round up: a 10 x 6 level with 8-byte blocks
    // takes 3 x 2 x 8 = 48 bytes.
    return std::max<uint64_t>(1, (w + 3) / 4) * std::max<uint64_t>(1, (h + 3) / 4) * f.mUnitBytes * d;
  case Layout::ePalette:
    // Depth is left out because CheckGeometry refuses palettised volumes. It also makes the pitch
    // equal the width, so the first level comes to one index byte per pixel as well.
    return firstLevel ? h * pitch : w * h;
  case Layout::eRgb24:
  case Layout::ePlain:
    break;
  }
  return w * h * d * f.mUnitBytes;
}

// Reads consecutive pieces of the file's bytes, refusing any that would pass its end.
class ByteCursor
{
public:
  explicit ByteCursor(std::span<const uint8_t> bytes) : mBytes(bytes) {}
  bool Take(uint64_t count, std::span<const uint8_t>& out)
  {
    // Compared with what is left rather than by adding to the position, so a huge count cannot
    // wrap round. The subtraction itself holds because the position starts at 128, the file is at
    // least that long, and a refused piece does not move it.
    if (count > mBytes.size() - mPosition)
      return false;
    out = mBytes.subspan(mPosition, size_t(count));
    mPosition += size_t(count);
    return true;
  }

private:
  std::span<const uint8_t> mBytes;
  size_t mPosition = kFileHeaderBytes;
};

// Copies the bytes in every layout, so the result does not depend on the file buffer. The palette
// is read for ePalette only and must then hold all 1024 bytes, which keeps each possible index in
// range: index 5 copies bytes 20 to 23.
std::vector<uint8_t> ConvertLevel(const PixelFormat& f, std::span<const uint8_t> stored,
  std::span<const uint8_t> palette)
{
  std::vector<uint8_t> level;
  switch (f.mLayout)
  {
  case Layout::eBlocks:
  case Layout::ePlain:
    level.assign(stored.begin(), stored.end());
    break;
  case Layout::ePalette:
    level.resize(stored.size() * 4);
    for (size_t i = 0; i < stored.size(); ++i)
      std::memcpy(&level[i * 4], &palette[size_t(stored[i]) * 4], 4);
    break;
  case Layout::eRgb24:
    // resize zeroes the new bytes and the loop copies three of every four, so the fourth byte of
    // each pixel stays 0. Two stored pixels, 6 bytes, become 8.
    level.resize(stored.size() / 3 * 4);
    for (size_t i = 0; i < stored.size() / 3; ++i)
      std::memcpy(&level[i * 4], &stored[i * 3], 3);
    break;
  }
  return level;
}

// Why the header cannot describe a real texture, or nullptr when it can.
const char* CheckGeometry(const Header& h, const PixelFormat& f, uint32_t depth, uint32_t mipLevels)
{
  if (h.mWidth == 0 || h.mHeight == 0 || depth == 0)
    return "has a zero size";
  // Must come before the pitch test, whose 32-bit product of width and pixel bytes then stays at
  // 65536 or less.
  if (h.mWidth > kMaxEdge || h.mHeight > kMaxEdge || depth > kMaxDepth)
    return "is larger than any texture can be";
  uint32_t largest = std::max({h.mWidth, h.mHeight, depth});
  // bit_width is the number of halvings down to 1, counting the full size: an edge of 256 allows 9
  // levels.
  if (mipLevels > uint32_t(std::bit_width(largest)))
    return "has more mip levels than its size allows";
  // StoredLevelBytes counts plain and 24-bit rows as tightly packed, so a pitch with padding would
  // shift every row after the first; it is compared only when its flag is set. A palettised file
  // must always give a matching pitch, because its first level is sized by it.
  if (f.mLayout == Layout::ePalette)
  {
    if (depth != 1)
      return "is a palettised volume";
    if (h.mPitch != h.mWidth)
      return "has a pitch that disagrees with its width";
  }
  else if (f.mLayout != Layout::eBlocks && (h.mFlags & kFlagPitch) != 0 && h.mPitch != h.mWidth * f.mUnitBytes)
    return "has a pitch that disagrees with its width";
  return nullptr;
}

// Drops the faces read so far, so a file that ends early never leaves half an image behind.
int Refuse(DDSImage& image, const std::string& name, const char* reason)
{
  image.mFaces.clear();
  LOG_ERROR("DDS file " + name + " " + reason);
  return -1;
}
} // namespace

// The name serves the log lines only. Bytes left over after the last level are ignored.
int ReadDDSImage(DDSImage& image, std::span<const uint8_t> bytes, const std::string& name)
{
  image.mFaces.clear();
  if (bytes.size() < kFileHeaderBytes)
    return Refuse(image, name, "is shorter than its header");
  Header h = ReadHeader(bytes);
  if (h.mMagic != kMagic || h.mSize != kHeaderSize)
    return Refuse(image, name, "is not a DDS file");
  if ((h.mFlags & kFlagCaps) == 0 || (h.mFlags & kFlagPixelFormat) == 0)
    return Refuse(image, name, "lacks the caps or pixel format flag");
  PixelFormat format{};
  if (!ChoosePixelFormat(h, format))
    return Refuse(image, name, "has a pixel format that is not supported");

  bool cubeMap = (h.mCaps2 & kCaps2CubeMap) != 0;
  bool volume = (h.mCaps2 & kCaps2Volume) != 0;
  // The depth field counts only when the volume bit is set; otherwise whatever it holds is
  // ignored.
  uint32_t depth = volume ? h.mDepth : 1;
  // Writers that set the mip flag with a count of 0 mean a single level.
  uint32_t mipLevels = (h.mFlags & kFlagMipMapCount) != 0 ? std::max<uint32_t>(h.mMipCount, 1) : 1;
  if (const char* reason = CheckGeometry(h, format, depth, mipLevels))
    return Refuse(image, name, reason);

  ByteCursor cursor(bytes);
  image.mFaces.resize(cubeMap ? 6 : 1);
  for (auto& face : image.mFaces)
  {
    // Taken anew for each face, since every face of a palettised cube map brings its own palette
    // ahead of its levels.
    std::span<const uint8_t> palette;
    if (format.mLayout == Layout::ePalette && !cursor.Take(kPaletteBytes, palette))
      return Refuse(image, name, "ends early");
    uint64_t w = h.mWidth;
    uint64_t ht = h.mHeight;
    uint64_t d = depth;
    for (uint32_t level = 0; level < mipLevels; ++level)
    {
      std::span<const uint8_t> stored;
      if (!cursor.Take(StoredLevelBytes(format, w, ht, d, level == 0, h.mPitch), stored))
        return Refuse(image, name, "ends early");
      face.push_back(ConvertLevel(format, stored, palette));
      w = (w + 1) / 2;
      ht = (ht + 1) / 2;
      d = (d + 1) / 2;
    }
  }
  // Set only once every level has been read, so after a refusal these fields still hold their
  // earlier values and only the empty face list tells of the failure.
  image.mCubeMap = cubeMap;
  image.mVolume = volume;
  image.mWidth = h.mWidth;
  image.mHeight = h.mHeight;
  image.mDepth = depth;
  image.mFormat = format.mFormat;
  image.mBitsPerPixel = format.mBitsPerPixel;
  image.mMipLevels = mipLevels;
  return 0;
}

int LoadDDSFile(DDSImage& image, const std::string& path)
{
  // Cleared here as well, because a file that cannot be opened never reaches ReadDDSImage.
  image.mFaces.clear();
  PacketData file;
  if (ReadFileToBuffer(file, path) != 0)
  {
    LOG_ERROR("Could not open DDS file " + path);
    return -1;
  }
  return ReadDDSImage(image, std::span<const uint8_t>(file.mData.data(), file.mData.size()), path);
}
