/*
 * Turns a square float picture into a block-compressed DDS file with all its mip levels.
 * ColourFile and NormalFile each pair a block encoder with a way to shrink the picture, and
 * ChainFile runs them: it writes the header, encodes a level block by block, shrinks the float
 * picture and goes on until the edge is 1. Levels are shrunk from the floats, not from compressed
 * blocks, so compression errors do not build up down the chain.
 */
#include "Client/ContentMaker/BlockTexture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
  for (int i = 0; i < 4; ++i)
    bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

// Counts the halvings down to 1, rounding down as ChainFile does, so the header agrees with the
// levels written: 256 gives 9.
uint32_t MipCount(uint32_t size)
{
  uint32_t levels = 1;
  for (; size > 1; size /= 2)
    ++levels;
  return levels;
}

std::vector<uint8_t> Header(uint32_t size, const char* fourCC, uint32_t blockBytes)
{
  // Partial blocks count as whole ones. A size of 256 with 8-byte blocks has 64 x 64 blocks, a top
  // level of 32768 bytes.
  const uint32_t topBlocks = (size + 3) / 4;
  std::vector<uint8_t> bytes(128, 0);
  std::memcpy(bytes.data(), "DDS ", 4);
  PutU32(bytes, 4, 124);
  // Caps, height, width, pixel format, mip map count, linear size.
  PutU32(bytes, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000);
  PutU32(bytes, 12, size);
  PutU32(bytes, 16, size);
  PutU32(bytes, 20, topBlocks * topBlocks * blockBytes);
  PutU32(bytes, 28, MipCount(size));
  PutU32(bytes, 76, 32);
  PutU32(bytes, 80, 0x4);
  std::memcpy(bytes.data() + 84, fourCC, 4);
  // Texture, mip map, complex.
  PutU32(bytes, 108, 0x1000 | 0x400000 | 0x8);
  return bytes;
}

// The sRGB curve to linear light, with its straight part near black; ToSrgb is the inverse.
float ToLinear(float c)
{
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float ToSrgb(float c)
{
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

uint8_t Byte(float value)
{
  return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// The 4 x 4 texels of the block at (bx, by), `channels` floats each; levels smaller than a block
// repeat their texels.
template <size_t Channels>
std::array<std::array<float, Channels>, 16> BlockTexels(const std::vector<float>& picture, uint32_t edge, uint32_t bx,
                                                        uint32_t by)
{
  std::array<std::array<float, Channels>, 16> texels{};
  for (uint32_t i = 0; i < 16; ++i)
  {
    // The limit to edge - 1 repeats the last column and row: on a 2 x 2 level, columns 2 and 3 of
    // the block read column 1.
    const uint32_t x = std::min(bx * 4 + i % 4, edge - 1), y = std::min(by * 4 + i / 4, edge - 1);
    for (size_t c = 0; c < Channels; ++c)
      texels[i][c] = picture[(size_t(y) * edge + x) * Channels + c];
  }
  return texels;
}

// Five bits of red at the top, six of green, five of blue: pure red becomes 0xF800.
uint16_t To565(const std::array<float, 3>& c)
{
  return uint16_t(std::lround(std::clamp(c[0], 0.0f, 1.0f) * 31.0f) << 11 |
                  std::lround(std::clamp(c[1], 0.0f, 1.0f) * 63.0f) << 5 | std::lround(std::clamp(c[2], 0.0f, 1.0f) * 31.0f));
}

std::array<float, 3> From565(uint16_t c)
{
  return {float(c >> 11) / 31.0f, float((c >> 5) & 63) / 63.0f, float(c & 31) / 31.0f};
}

// Left squared, since it is only compared.
float DistanceSquared(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
  const float r = a[0] - b[0], g = a[1] - b[1], bl = a[2] - b[2];
  return r * r + g * g + bl * bl;
}

// BC1 in its four-colour form: the ends are the texels furthest apart along the block's main
// colour axis (found by a few power steps on the colours' spread).
void ColourBlock(const std::array<std::array<float, 3>, 16>& texels, std::vector<uint8_t>& out)
{
  std::array<float, 3> mean{};
  for (const auto& t : texels)
    for (int c = 0; c < 3; ++c)
      mean[c] += t[c] / 16.0f;
  // How the channels vary together, summed over the block. Multiplying a vector by this repeatedly
  // turns it towards the direction in which the colours vary most.
  float spread[3][3] = {};
  for (const auto& t : texels)
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        spread[a][b] += (t[a] - mean[a]) * (t[b] - mean[b]);
  std::array<float, 3> axis{1.0f, 1.0f, 1.0f};
  for (int step = 0; step < 4; ++step)
  {
    std::array<float, 3> next{};
    for (int a = 0; a < 3; ++a)
      next[a] = spread[a][0] * axis[0] + spread[a][1] * axis[1] + spread[a][2] * axis[2];
    // Scaling by the largest component keeps the numbers in range; only the direction matters. In
    // a block of one colour the product is about zero, and leaving the loop keeps the grey axis
    // instead of dividing by nothing.
    const float length = std::max({std::fabs(next[0]), std::fabs(next[1]), std::fabs(next[2])});
    if (length < 1e-12f)
      break;
    for (int a = 0; a < 3; ++a)
      axis[a] = next[a] / length;
  }
  const auto along = [&](const std::array<float, 3>& t) {
    return (t[0] - mean[0]) * axis[0] + (t[1] - mean[1]) * axis[1] + (t[2] - mean[2]) * axis[2];
  };
  const auto [low, high] = std::minmax_element(texels.begin(), texels.end(),
                                               [&](const auto& a, const auto& b) { return along(a) < along(b); });
  // BC1 decoders choose the four-colour form when the first end is the larger number, hence the
  // swap. The palette must be built after it, from the rounded ends, so the indices are matched
  // against the colours a decoder will see.
  uint16_t first = To565(*high), second = To565(*low);
  if (first < second)
    std::swap(first, second);
  std::array<std::array<float, 3>, 4> palette{From565(first), From565(second), {}, {}};
  for (int c = 0; c < 3; ++c)
  {
    palette[2][c] = (2.0f * palette[0][c] + palette[1][c]) / 3.0f;
    palette[3][c] = (palette[0][c] + 2.0f * palette[1][c]) / 3.0f;
  }
  // Two bits per texel, texel 0 lowest. When both ends round to the same value the indices stay 0:
  // equal ends select the other form, where index 3 is not a blend, but index 0 is still the first
  // end.
  uint32_t indices = 0;
  if (first != second)
    for (uint32_t i = 0; i < 16; ++i)
    {
      uint32_t best = 0;
      for (uint32_t p = 1; p < 4; ++p)
        if (DistanceSquared(texels[i], palette[p]) < DistanceSquared(texels[i], palette[best]))
          best = p;
      indices |= best << (2 * i);
    }
  const uint8_t block[8] = {uint8_t(first), uint8_t(first >> 8), uint8_t(second), uint8_t(second >> 8),
                            uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
  out.insert(out.end(), block, block + 8);
}

// One BC4 half of a BC5 block in its eight-value form, the ends the channel's extremes.
void ChannelBlock(const std::array<std::array<float, 2>, 16>& texels, int channel, std::vector<uint8_t>& out)
{
  std::array<uint8_t, 16> values{};
  // Maps -1 to 1 onto 0 to 255; a slope of 0 becomes 128.
  for (size_t i = 0; i < 16; ++i)
    values[i] = Byte(texels[i][channel] * 0.5f + 0.5f);
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const int first = *high, second = *low;
  uint64_t indices = 0;
  if (first != second)
    for (uint32_t i = 0; i < 16; ++i)
    {
      // Palette 0 is the high end, 1 the low, 2 to 7 the steps from high to low.
      const int step = int(std::lround(float(first - values[i]) * 7.0f / float(first - second)));
      const uint64_t index = step == 0 ? 0 : step == 7 ? 1 : uint64_t(step + 1);
      indices |= index << (3 * i);
    }
  // The high end goes first, which selects the eight-value form when the ends differ. Two end
  // bytes and 48 bits of indices, three per texel, make 8 bytes.
  out.push_back(uint8_t(first));
  out.push_back(uint8_t(second));
  for (int b = 0; b < 6; ++b)
    out.push_back(uint8_t(indices >> (8 * b)));
}

// The next level: each texel the mean of four, in `Channels` floats.
template <size_t Channels>
std::vector<float> Halve(const std::vector<float>& picture, uint32_t edge)
{
  const uint32_t half = std::max(edge / 2, 1u);
  std::vector<float> next(size_t(half) * half * Channels, 0.0f);
  for (uint32_t y = 0; y < half; ++y)
    for (uint32_t x = 0; x < half; ++x)
      for (uint32_t s = 0; s < 4; ++s)
      {
        const uint32_t sx = std::min(x * 2 + s % 2, edge - 1), sy = std::min(y * 2 + s / 2, edge - 1);
        for (size_t c = 0; c < Channels; ++c)
          next[(size_t(y) * half + x) * Channels + c] += picture[(size_t(sy) * edge + sx) * Channels + c] * 0.25f;
      }
  return next;
}

// The picture must hold size * size * Channels floats and size must be at least 1, as the loop
// ends only at an edge of 1. blockBytes must match what encode appends per block, since the header
// is made from it.
template <size_t Channels, typename Encode, typename Shrink>
std::vector<uint8_t> ChainFile(std::vector<float> picture, uint32_t size, const char* fourCC, uint32_t blockBytes,
                               Encode encode, Shrink shrink)
{
  std::vector<uint8_t> bytes = Header(size, fourCC, blockBytes);
  for (uint32_t edge = size;; edge /= 2)
  {
    const uint32_t blocks = (edge + 3) / 4;
    for (uint32_t by = 0; by < blocks; ++by)
      for (uint32_t bx = 0; bx < blocks; ++bx)
        encode(BlockTexels<Channels>(picture, edge, bx, by), bytes);
    if (edge == 1)
      return bytes;
    picture = shrink(picture, edge);
  }
}
} // namespace

std::vector<uint8_t> BlockTexture::ColourFile(std::vector<float> srgb, uint32_t size)
{
  // Averaging happens in linear light and the result goes back to sRGB, because both the encoder
  // and the next shrink expect sRGB. Two black and two white texels average to 0.5 linear, about
  // 0.74 in sRGB.
  const auto shrink = [](const std::vector<float>& picture, uint32_t edge) {
    std::vector<float> linear(picture.size());
    std::transform(picture.begin(), picture.end(), linear.begin(), ToLinear);
    std::vector<float> next = Halve<3>(linear, edge);
    std::transform(next.begin(), next.end(), next.begin(), ToSrgb);
    return next;
  };
  return ChainFile<3>(std::move(srgb), size, "DXT1", 8, ColourBlock, shrink);
}

std::vector<uint8_t> BlockTexture::NormalFile(std::vector<float> slopes, uint32_t size)
{
  // Two 8-byte halves, x first and then y, make the 16 bytes given to ChainFile.
  const auto encode = [](const std::array<std::array<float, 2>, 16>& texels, std::vector<uint8_t>& out) {
    ChannelBlock(texels, 0, out);
    ChannelBlock(texels, 1, out);
  };
  const auto shrink = [](const std::vector<float>& picture, uint32_t edge) {
    // Averaged as whole directions, then made unit length again.
    std::vector<float> full(picture.size() / 2 * 3);
    for (size_t i = 0; i < picture.size() / 2; ++i)
    {
      const float x = picture[2 * i], y = picture[2 * i + 1];
      full[3 * i] = x;
      full[3 * i + 1] = y;
      // The limit keeps rounding in x and y from putting a negative number under the root.
      full[3 * i + 2] = std::sqrt(std::max(0.0f, 1.0f - x * x - y * y));
    }
    std::vector<float> next = Halve<3>(full, edge);
    std::vector<float> slopesNext(next.size() / 3 * 2);
    for (size_t i = 0; i < next.size() / 3; ++i)
    {
      // Only x and y are stored and z is worked out from them as if the length were 1, so the
      // shortened mean must be stretched back. Two texels of (0.6, 0, 0.8) and two of (0, 0, 1)
      // average to (0.3, 0, 0.9), and x becomes about 0.316. The lower limit avoids dividing by
      // zero when the directions cancel out.
      const float length = std::max(std::hypot(next[3 * i], next[3 * i + 1], next[3 * i + 2]), 1e-6f);
      slopesNext[2 * i] = next[3 * i] / length;
      slopesNext[2 * i + 1] = next[3 * i + 1] / length;
    }
    return slopesNext;
  };
  return ChainFile<2>(std::move(slopes), size, "ATI2", 16, encode, shrink);
}
