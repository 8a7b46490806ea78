/*
 * Extracts one alpha byte per texel, row by row, from the first surface of an image's first face.
 * Uncompressed texels are copied straight from their fourth byte. Block-compressed surfaces are
 * decoded whole into a temporary RGBA image, 4 x 4 texels at a time, and the alpha is then picked
 * out of it. Within a block, colour and alpha are written by separate passes that leave each
 * other's bytes alone.
 */
#include "Tekkel/Convert/AlphaPlane.h"

#include <array>

#include "Shared/World/DDSImage.h"

namespace
{
using Colour = std::array<uint8_t, 3>;

uint32_t Read16(const uint8_t* bytes)
{
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
}

uint32_t Read32(const uint8_t* bytes)
{
  return Read16(bytes) | Read16(bytes + 2) << 16;
}

// Scales 0 to 31 onto 0 to 255, rounding to nearest, with shifts in place of a division by 31: 16
// gives x = 4096, then (4096 + 128) >> 5 = 132.
uint8_t Expand5(uint32_t v)
{
  uint32_t x = v * 255 + 16;
  return uint8_t((x + (x >> 5)) >> 5);
}

uint8_t Expand6(uint32_t v)
{
  uint32_t x = v * 255 + 32;
  return uint8_t((x + (x >> 6)) >> 6);
}

Colour Expand565(uint32_t c)
{
  return {Expand5(c >> 11), Expand6((c >> 5) & 0x3f), Expand5(c & 0x1f)};
}

// The weights must add up to the divisor, which keeps the result within a byte. The division
// truncates.
Colour Mix(const Colour& a, const Colour& b, int wa, int wb, int divisor)
{
  Colour out;
  for (size_t i = 0; i < 3; ++i)
    out[i] = uint8_t((wa * a[i] + wb * b[i]) / divisor);
  return out;
}

// Null outside the image: blocks on the right and bottom edges overhang when a side is not a
// multiple of 4, and callers skip those texels.
uint8_t* Texel(RgbaImage& image, uint32_t x, uint32_t y)
{
  if (x >= image.mWidth || y >= image.mHeight)
    return nullptr;
  return &image.mTexels[(size_t(y) * image.mWidth + x) * 4];
}

// The colour block of BC1 to BC3; the three-colour mode with black exists only in BC1.
void DecodeColours(const uint8_t* block, bool allowThreeColours, uint32_t x, uint32_t y, RgbaImage& image)
{
  uint32_t c0 = Read16(block);
  uint32_t c1 = Read16(block + 2);
  uint32_t indices = Read32(block + 4);
  Colour a = Expand565(c0);
  Colour b = Expand565(c1);
  std::array<Colour, 4> palette{a, b, Mix(a, b, 2, 1, 3), Mix(a, b, 1, 2, 3)};
  // The order of the two raw 565 values selects the mode, so they are compared before expansion.
  // BC2 and BC3 use four colours whatever the order.
  if (allowThreeColours && c0 <= c1)
  {
    palette[2] = Mix(a, b, 1, 1, 2);
    palette[3] = Colour{0, 0, 0};
  }
  for (uint32_t i = 0; i < 16; ++i)
    if (uint8_t* texel = Texel(image, x + i % 4, y + i / 4))
    {
      const Colour& colour = palette[(indices >> (2 * i)) & 3];
      texel[0] = colour[0];
      texel[1] = colour[1];
      texel[2] = colour[2];
    }
}

void WriteAlpha(const std::array<uint8_t, 16>& alpha, uint32_t x, uint32_t y, RgbaImage& image)
{
  for (uint32_t i = 0; i < 16; ++i)
    if (uint8_t* texel = Texel(image, x + i % 4, y + i / 4))
      texel[3] = alpha[i];
}

// 0 marks a format that is not block-compressed here. ExtractAlphaPlane refuses it, which is why
// DecodeBlock can treat whatever is left as BC3.
int32_t BlockBytes(int32_t format)
{
  switch (format)
  {
  case eFormatBC1:
    return 8;
  case eFormatBC2:
  case eFormatBC3:
    return 16;
  default:
    return 0;
  }
}

void DecodeBlock(int32_t format, const uint8_t* block, uint32_t x, uint32_t y, RgbaImage& image)
{
  if (format == eFormatBC1)
    DecodeBC1Block(block, x, y, image);
  else if (format == eFormatBC2)
    DecodeBC2Block(block, x, y, image);
  else
    DecodeBC3Block(block, x, y, image);
}
} // namespace

void DecodeBC1Block(const uint8_t* block, uint32_t x, uint32_t y, RgbaImage& image)
{
  DecodeColours(block, true, x, y, image);
  std::array<uint8_t, 16> opaque;
  opaque.fill(255);
  WriteAlpha(opaque, x, y, image);
}

void DecodeBC2Block(const uint8_t* block, uint32_t x, uint32_t y, RgbaImage& image)
{
  std::array<uint8_t, 16> alpha;
  // Two texels share a byte, the low four bits first. Multiplying by 17 maps 0 to 15 exactly onto
  // 0 to 255.
  for (uint32_t i = 0; i < 16; ++i)
    alpha[i] = uint8_t(((block[i / 2] >> (4 * (i % 2))) & 0xf) * 17);
  WriteAlpha(alpha, x, y, image);
  DecodeColours(block + 8, false, x, y, image);
}

void DecodeBC3Block(const uint8_t* block, uint32_t x, uint32_t y, RgbaImage& image)
{
  const int a0 = block[0];
  const int a1 = block[1];
  std::array<uint8_t, 8> levels{uint8_t(a0), uint8_t(a1)};
  for (int i = 2; i < 8; ++i)
  {
    // With a0 = 200 and a1 = 60 there are six steps between them, from 180 at level 2 to 80 at
    // level 7. With a0 = 50 and a1 = 100 there are four, 60 to 90, and levels 6 and 7 are fixed at
    // 0 and 255.
    if (a0 > a1)
      levels[size_t(i)] = uint8_t(((8 - i) * a0 + (i - 1) * a1) / 7);
    else if (i < 6)
      levels[size_t(i)] = uint8_t(((6 - i) * a0 + (i - 1) * a1) / 5);
    else
      levels[size_t(i)] = i == 6 ? 0 : 255;
  }
  std::array<uint8_t, 16> alpha;
  for (uint32_t group = 0; group < 2; ++group)
  {
    // The 48 index bits are read as two groups of three bytes, each holding eight 3-bit indices,
    // so a group fits in 32 bits.
    const uint8_t* bits = block + 2 + 3 * group;
    uint32_t indices = uint32_t(bits[0]) | uint32_t(bits[1]) << 8 | uint32_t(bits[2]) << 16;
    for (uint32_t i = 0; i < 8; ++i)
      alpha[group * 8 + i] = levels[(indices >> (3 * i)) & 7];
  }
  WriteAlpha(alpha, x, y, image);
  DecodeColours(block + 8, false, x, y, image);
}

// Returns 0 on success, or -1 with alpha untouched when the surface is absent, too short or in
// another format.
int32_t ExtractAlphaPlane(const DDSImage& image, std::vector<uint8_t>& alpha)
{
  if (image.mFaces.empty() || image.mFaces[0].empty())
    return -1;
  const std::vector<uint8_t>& surface = image.mFaces[0][0];
  const size_t texels = size_t(image.mWidth) * image.mHeight;
  if (image.mFormat == eFormatB8G8R8A8)
  {
    if (surface.size() < texels * 4)
      return -1;
    alpha.resize(texels);
    for (size_t i = 0; i < texels; ++i)
      alpha[i] = surface[i * 4 + 3];
    return 0;
  }
  const int32_t blockBytes = BlockBytes(image.mFormat);
  // Partial blocks count as whole ones: a width of 5 takes 2 blocks. The size check below relies
  // on this to keep every block read within the surface.
  const size_t blocksWide = (size_t(image.mWidth) + 3) / 4;
  const size_t blocksHigh = (size_t(image.mHeight) + 3) / 4;
  if (blockBytes == 0 || surface.size() < blocksWide * blocksHigh * size_t(blockBytes))
    return -1;
  RgbaImage rgba{image.mWidth, image.mHeight, std::vector<uint8_t>(texels * 4)};
  for (size_t by = 0; by < blocksHigh; ++by)
    for (size_t bx = 0; bx < blocksWide; ++bx)
      DecodeBlock(image.mFormat, &surface[(by * blocksWide + bx) * size_t(blockBytes)], uint32_t(bx * 4),
                  uint32_t(by * 4), rgba);
  alpha.resize(texels);
  for (size_t i = 0; i < texels; ++i)
    alpha[i] = rgba.mTexels[i * 4 + 3];
  return 0;
}
