#include "Client/Render/BlockDecoder.h"

#include <algorithm>
#include <array>

namespace
{
using Colour = std::array<uint8_t, 4>;

// A 5:6:5 colour widened to 8 bits a channel by repeating its top bits.
Colour Widen(uint16_t packed)
{
  const uint32_t red = (packed >> 11) & 0x1f;
  const uint32_t green = (packed >> 5) & 0x3f;
  const uint32_t blue = packed & 0x1f;
  return {uint8_t((red << 3) | (red >> 2)), uint8_t((green << 2) | (green >> 4)), uint8_t((blue << 3) | (blue >> 2)), 255};
}

// (a x wa + b x wb) / (wa + wb) per colour channel, opaque.
Colour Blend(const Colour& a, const Colour& b, uint32_t wa, uint32_t wb)
{
  Colour mixed{0, 0, 0, 255};
  for (int channel = 0; channel < 3; ++channel)
    mixed[channel] = uint8_t((a[channel] * wa + b[channel] * wb) / (wa + wb));
  return mixed;
}

// The block's four colours: two stored ones and two between them, or, when the first stored
// colour is not the larger, their middle and transparent black.
std::array<Colour, 4> Palette(const uint8_t* block)
{
  const uint16_t first = uint16_t(block[0] | (block[1] << 8));
  const uint16_t second = uint16_t(block[2] | (block[3] << 8));
  const Colour a = Widen(first);
  const Colour b = Widen(second);
  if (first > second)
    return {a, b, Blend(a, b, 2, 1), Blend(a, b, 1, 2)};
  return {a, b, Blend(a, b, 1, 1), Colour{0, 0, 0, 0}};
}
} // namespace

bool BlockDecoder::DecodeBC1(const uint8_t* blocks, size_t bytes, uint32_t width, uint32_t height,
                             std::vector<uint8_t>& rgba)
{
  constexpr size_t kBlockBytes = 8;
  const uint32_t across = (width + 3) / 4;
  const uint32_t down = (height + 3) / 4;
  if (bytes / kBlockBytes < size_t(across) * down)
    return false;
  rgba.assign(size_t(width) * height * 4, 0);
  for (uint32_t by = 0; by < down; ++by)
    for (uint32_t bx = 0; bx < across; ++bx)
    {
      const uint8_t* block = blocks + (size_t(by) * across + bx) * kBlockBytes;
      const std::array<Colour, 4> palette = Palette(block);
      const uint32_t indices = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                               uint32_t(block[7]) << 24;
      for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y)
        for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
        {
          const Colour& texel = palette[(indices >> (2 * (y * 4 + x))) & 3];
          const size_t at = (size_t(by * 4 + y) * width + bx * 4 + x) * 4;
          std::copy(texel.begin(), texel.end(), rgba.begin() + long(at));
        }
    }
  return true;
}
