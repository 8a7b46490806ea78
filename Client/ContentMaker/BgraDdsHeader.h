#pragma once
// The 128-byte start ("DDS " and the header) of an uncompressed B8G8R8A8 DDS file whose pixel
// bytes the caller appends: a picture, a volume of that depth or a cube map of six faces, each
// with the given number of mip levels.

#include <cstdint>
#include <vector>

struct BgraDdsLayout
{
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  uint32_t mVolumeDepth = 0; // 0: not a volume
  uint32_t mMipLevels = 1;
  bool mCubeMap = false;
};

std::vector<uint8_t> BgraDdsHeader(const BgraDdsLayout& layout);
