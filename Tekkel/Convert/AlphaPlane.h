#pragma once
// The alpha channel of a DDS texture as one byte per texel, for the split of parts by alpha:
// from 32-bit BGRA images and from the block-compressed BC1, BC2 and BC3 formats, with their
// block decoders. Any thread.

#include <cstdint>
#include <vector>

struct DDSImage;

// A width x height buffer of 32-bit texels, bytes red, green, blue, alpha, rows from the top.
struct RgbaImage
{
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  std::vector<uint8_t> mTexels;
};

// The alpha of the first surface, width x height bytes row by row. 0, or -1 (out untouched)
// for another format or a surface too small for the image's size.
int32_t ExtractAlphaPlane(const DDSImage& image, std::vector<uint8_t>& alpha);

// One 4 x 4 block into the texels at (x, y), its top left corner; texels that would lie past
// the image's right or bottom edge are left out. BC1 texels are always opaque, BC2 carries
// explicit 4-bit alpha and BC3 interpolated alpha, before a colour block each.
void DecodeBC1Block(const uint8_t* block, uint32_t x, uint32_t y, RgbaImage& image);
void DecodeBC2Block(const uint8_t* block, uint32_t x, uint32_t y, RgbaImage& image);
void DecodeBC3Block(const uint8_t* block, uint32_t x, uint32_t y, RgbaImage& image);
