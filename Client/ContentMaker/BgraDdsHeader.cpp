/*
 * Builds the header in a zeroed buffer by writing 32-bit fields at fixed offsets, so what is not
 * written stays 0. Volume, mip levels and cube map each add their own bits to the flag words,
 * which are stored once all three have been looked at.
 */
#include "Client/ContentMaker/BgraDdsHeader.h"

#include <cstddef>

namespace
{
// Writes the lowest byte first whatever the host's byte order. The four bytes from the offset must
// already exist.
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
  for (int i = 0; i < 4; ++i)
    bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}
} // namespace

std::vector<uint8_t> BgraDdsHeader(const BgraDdsLayout& layout)
{
  std::vector<uint8_t> bytes(128, 0);
  bytes[0] = 'D';
  bytes[1] = 'D';
  bytes[2] = 'S';
  bytes[3] = ' ';
  PutU32(bytes, 4, 124);
  uint32_t flags = 0x1 | 0x2 | 0x4 | 0x8 | 0x1000; // caps, height, width, pitch, pixel format
  uint32_t caps = 0x1000;                          // texture
  uint32_t caps2 = 0;
  if (layout.mVolumeDepth > 0)
  {
    flags |= 0x800000;
    caps |= 0x8; // complex
    caps2 |= 0x200000;
  }
  if (layout.mMipLevels > 1)
  {
    flags |= 0x20000;
    caps |= 0x8 | 0x400000; // complex, mip levels
  }
  if (layout.mCubeMap)
  {
    caps |= 0x8;
    caps2 |= 0x200 | 0xFC00; // a cube map with all six faces
  }
  PutU32(bytes, 8, flags);
  PutU32(bytes, 12, layout.mHeight);
  PutU32(bytes, 16, layout.mWidth);
  PutU32(bytes, 20, layout.mWidth * 4);
  PutU32(bytes, 24, layout.mVolumeDepth);
  // A single level is written as 0, matching the mip count flag left unset above.
  PutU32(bytes, 28, layout.mMipLevels > 1 ? layout.mMipLevels : 0);
  PutU32(bytes, 76, 32);
  PutU32(bytes, 80, 0x1 | 0x40); // alpha, RGB
  PutU32(bytes, 88, 32);
  // Read as little-endian words, these masks put blue in a pixel's first byte and alpha in its
  // last.
  PutU32(bytes, 92, 0x00ff0000);
  PutU32(bytes, 96, 0x0000ff00);
  PutU32(bytes, 100, 0x000000ff);
  PutU32(bytes, 104, 0xff000000);
  PutU32(bytes, 108, caps);
  PutU32(bytes, 112, caps2);
  return bytes;
}
