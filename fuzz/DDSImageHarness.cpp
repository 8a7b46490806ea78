/*
 * Builds small DDS files in memory and checks what ReadDDSImage makes of an input. Samples
 * describes each file with a SampleHeader, and File turns it into 128 header bytes followed by a
 * filler payload. Feed works out the size of each level again with LevelBytes, from the image's
 * format and dimensions, so a disagreement with the reader shows up as a fault.
 */
#include "fuzz/DDSImageHarness.h"

#include "Shared/World/DDSImage.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint32_t kCapsHeightWidthFormat = 0x1 | 0x2 | 0x4 | 0x1000;
constexpr uint32_t kMipCountFlag = 0x20000;

// The defaults describe a 4 x 4 image without mips; a sample names only what differs, in the order
// of declaration, as designated initialisers require.
struct SampleHeader
{
  uint32_t mWidth = 4;
  uint32_t mHeight = 4;
  uint32_t mPitch = 0;
  uint32_t mDepth = 0;
  uint32_t mMips = 0;
  uint32_t mPixelFlags = 0;
  uint32_t mFourCC = 0;
  uint32_t mBitCount = 0;
  uint32_t mMasks[4] = {};
  uint32_t mCaps2 = 0;
  // Counts the bytes after the header and is not itself written to it.
  size_t mPayload = 0;
};

FuzzInput File(const SampleHeader& s)
{
  uint32_t words[32] = {};
  std::memcpy(&words[0], "DDS ", 4);
  words[1] = 124;
  words[2] = kCapsHeightWidthFormat | (s.mMips ? kMipCountFlag : 0);
  words[3] = s.mHeight;
  words[4] = s.mWidth;
  words[5] = s.mPitch;
  words[6] = s.mDepth;
  words[7] = s.mMips;
  words[19] = 32;
  words[20] = s.mPixelFlags;
  words[21] = s.mFourCC;
  words[22] = s.mBitCount;
  std::copy(std::begin(s.mMasks), std::end(s.mMasks), &words[23]);
  words[28] = s.mCaps2;
  FuzzInput file(sizeof(words) + s.mPayload);
  std::memcpy(file.data(), words, sizeof(words));
  for (size_t i = sizeof(words); i < file.size(); ++i)
    file[i] = uint8_t(i * 31);
  return file;
}

// text needs at least four characters; the copy keeps their order in memory, as the file has them.
uint32_t Code(const char* text)
{
  uint32_t code = 0;
  std::memcpy(&code, text, 4);
  return code;
}

// The bytes one level of the image holds in memory.
uint64_t LevelBytes(const DDSImage& image, uint64_t w, uint64_t h, uint64_t d)
{
  switch (image.mFormat)
  {
  case eFormatBC1:
  case eFormatBC4:
    // Blocks cover 4 x 4 pixels and partial ones count whole: 8 x 8 gives 2 * 2 * 8 = 32 bytes, 2
    // x 2 still 8.
    return std::max<uint64_t>(1, (w + 3) / 4) * std::max<uint64_t>(1, (h + 3) / 4) * 8 * d;
  case eFormatBC2:
  case eFormatBC3:
  case eFormatBC5:
    return std::max<uint64_t>(1, (w + 3) / 4) * std::max<uint64_t>(1, (h + 3) / 4) * 16 * d;
  default:
    return w * h * d * uint64_t(image.mBitsPerPixel) / 8;
  }
}
} // namespace

std::vector<FuzzInput> DDSImageHarness::Samples()
{
  // Four levels, 8 x 8 down to 1 x 1: 32 + 8 + 8 + 8 = 56 bytes.
  SampleHeader bc1{.mWidth = 8, .mHeight = 8, .mMips = 4, .mPixelFlags = 0x4, .mFourCC = Code("DXT1"), .mPayload = 56};
  SampleHeader cube{.mPixelFlags = 0x41, .mBitCount = 32, .mMasks = {0xff0000, 0xff00, 0xff, 0xff000000},
                    .mCaps2 = 0x200 | 0xfc00, .mPayload = 6 * 64};
  // Depth halves with the sides: 4 x 4 x 4, 2 x 2 x 2 and 1 x 1 x 1 at one byte a pixel.
  SampleHeader volume{.mDepth = 4, .mMips = 3, .mBitCount = 8, .mCaps2 = 0x200000, .mPayload = 64 + 8 + 1};
  SampleHeader palette{.mPitch = 4, .mPixelFlags = 0x20, .mBitCount = 8, .mPayload = 1024 + 16};
  // Rows are packed without padding: 3 * 2 pixels * 3 bytes = 18.
  SampleHeader rgb24{.mWidth = 3, .mHeight = 2, .mPixelFlags = 0x40, .mBitCount = 24,
                     .mMasks = {0xff0000, 0xff00, 0xff, 0}, .mPayload = 18};
  SampleHeader floats{.mWidth = 2, .mHeight = 2, .mPixelFlags = 0x4, .mFourCC = 114, .mPayload = 16};
  return {File(bc1), File(cube), File(volume), File(palette), File(rgb24), File(floats)};
}

FuzzResult DDSImageHarness::Feed(const uint8_t* data, size_t size)
{
  DDSImage image;
  if (ReadDDSImage(image, std::span<const uint8_t>(data, size), "fuzz") != 0)
  {
    if (!image.mFaces.empty())
      return {false, "a refused file left faces behind"};
    return {};
  }
  if (image.mFaces.size() != (image.mCubeMap ? 6u : 1u))
    return {true, "an accepted file has " + std::to_string(image.mFaces.size()) + " faces"};
  for (const auto& face : image.mFaces)
  {
    if (face.size() != image.mMipLevels)
      return {true, "a face has " + std::to_string(face.size()) + " of " + std::to_string(image.mMipLevels) + " levels"};
    uint64_t w = image.mWidth;
    uint64_t h = image.mHeight;
    uint64_t d = image.mDepth;
    for (const auto& level : face)
    {
      if (level.size() != LevelBytes(image, w, h, d))
        return {true, "a level holds " + std::to_string(level.size()) + " bytes for its " + std::to_string(w) + " x " +
                        std::to_string(h) + " x " + std::to_string(d) + " pixels"};
      w = (w + 1) / 2;
      h = (h + 1) / 2;
      d = (d + 1) / 2;
    }
  }
  return {true, {}};
}
