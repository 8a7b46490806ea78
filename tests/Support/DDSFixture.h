#pragma once
// DDS files written by tests: the header fields that matter and the bytes after them.

#include <cstdint>
#include <cstring>
#include <vector>

namespace DDSFixture
{
constexpr uint32_t kCaps = 0x1;
constexpr uint32_t kHeight = 0x2;
constexpr uint32_t kWidth = 0x4;
constexpr uint32_t kPitch = 0x8;
constexpr uint32_t kPixelFormat = 0x1000;
constexpr uint32_t kMipMapCount = 0x20000;
constexpr uint32_t kDepth = 0x800000;
constexpr uint32_t kAlpha = 0x1;
constexpr uint32_t kFourCC = 0x4;
constexpr uint32_t kPalette = 0x20;
constexpr uint32_t kRgb = 0x40;
constexpr uint32_t kLuminance = 0x20000;
constexpr uint32_t kCubeMap = 0x200 | 0xfc00; // the cube flag and all six face flags
constexpr uint32_t kVolume = 0x200000;

inline uint32_t Code(const char* text)
{
  uint32_t code = 0;
  std::memcpy(&code, text, 4);
  return code;
}

// A DDS file as the tests write it: the header fields that matter and the bytes after it.
struct DDSFile
{
  uint32_t mFlags = kCaps | kHeight | kWidth | kPixelFormat;
  uint32_t mWidth = 4;
  uint32_t mHeight = 4;
  uint32_t mPitch = 0;
  uint32_t mDepth = 0;
  uint32_t mMipCount = 0;
  uint32_t mPixelFlags = 0;
  uint32_t mFourCC = 0;
  uint32_t mBitCount = 0;
  uint32_t mMasks[4] = {0, 0, 0, 0};
  uint32_t mCaps2 = 0;
  std::vector<uint8_t> mPayload;

  std::vector<uint8_t> Bytes() const
  {
    std::vector<uint32_t> words(32, 0);
    words[0] = Code("DDS ");
    words[1] = 124;
    words[2] = mFlags;
    words[3] = mHeight;
    words[4] = mWidth;
    words[5] = mPitch;
    words[6] = mDepth;
    words[7] = mMipCount;
    words[19] = 32;
    words[20] = mPixelFlags;
    words[21] = mFourCC;
    words[22] = mBitCount;
    for (int i = 0; i < 4; ++i)
      words[23 + i] = mMasks[i];
    words[27] = 0x1000; // texture caps
    words[28] = mCaps2;
    std::vector<uint8_t> bytes(128 + mPayload.size());
    std::memcpy(bytes.data(), words.data(), 128);
    std::copy(mPayload.begin(), mPayload.end(), bytes.begin() + 128);
    return bytes;
  }
};

inline DDSFile FourCCFile(const char* code, uint32_t width, uint32_t height, uint32_t mips)
{
  DDSFile f;
  f.mWidth = width;
  f.mHeight = height;
  f.mPixelFlags = kFourCC;
  f.mFourCC = Code(code);
  if (mips > 0)
  {
    f.mFlags |= kMipMapCount;
    f.mMipCount = mips;
  }
  return f;
}

inline DDSFile RgbFile(uint32_t pixelFlags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
  DDSFile f;
  f.mPixelFlags = pixelFlags;
  f.mBitCount = bits;
  f.mMasks[0] = r;
  f.mMasks[1] = g;
  f.mMasks[2] = b;
  f.mMasks[3] = a;
  return f;
}

// The bytes of a 4 x 4 texture of 32-bit pixels, every one the given colour.
inline std::vector<uint8_t> SolidTexture(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
  DDSFile file = RgbFile(kRgb | kAlpha, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  file.mPitch = 16;
  for (int i = 0; i < 16; ++i)
    file.mPayload.insert(file.mPayload.end(), {blue, green, red, alpha});
  return file.Bytes();
}
} // namespace DDSFixture
