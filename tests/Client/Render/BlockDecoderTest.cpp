#include "Client/Render/BlockDecoder.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace BlockDecoderTests
{

namespace
{
using Texel = std::array<uint8_t, 4>;

// One BC1 block: two 5:6:5 colours, then sixteen 2-bit indices, row by row, low bits first.
std::vector<uint8_t> Block(uint16_t first, uint16_t second, uint32_t indices)
{
  return {uint8_t(first), uint8_t(first >> 8), uint8_t(second), uint8_t(second >> 8),
          uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
}

Texel At(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y)
{
  const size_t at = (size_t(y) * width + x) * 4;
  return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

constexpr uint16_t kRed = 0xF800;   // 31, 0, 0
constexpr uint16_t kBlue = 0x001F;  // 0, 0, 31
constexpr uint16_t kGrey = 0x8410;  // 16, 32, 16
constexpr uint16_t kWhite = 0xFFFF;

struct PaletteCase
{
  const char* mName;
  uint16_t mFirst;
  uint16_t mSecond;
  std::array<Texel, 4> mColours; // for indices 0 to 3
};

const PaletteCase kPalettes[] = {
  // The first colour the larger: two colours a third and two thirds of the way between them.
  {"FourColours", kRed, kBlue, {{{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}}},
  // Channels widen by repeating their top bits: 16 of 31 is 132, 32 of 63 is 130.
  {"WidenedChannels", kWhite, kGrey, {{{255, 255, 255, 255}, {132, 130, 132, 255}, {214, 213, 214, 255},
                                      {173, 171, 173, 255}}}},
  // The first colour not the larger: their middle, and transparent black.
  {"ThreeColoursAndTransparent", kBlue, kRed, {{{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}}},
  {"EqualColours", kGrey, kGrey, {{{132, 130, 132, 255}, {132, 130, 132, 255}, {132, 130, 132, 255}, {0, 0, 0, 0}}}},
};
} // namespace

TEST(BlockDecoderTest, EachIndexReadsItsColourOfTheBlocksPalette)
{
  // Index i at texel i (0 to 3, then again): rows 0 1 2 3.
  constexpr uint32_t kIndices = 0xE4E4E4E4;
  for (const PaletteCase& c : kPalettes)
  {
    const std::vector<uint8_t> block = Block(c.mFirst, c.mSecond, kIndices);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(BlockDecoder::DecodeBC1(block.data(), block.size(), 4, 4, rgba)) << c.mName;
    ASSERT_EQ(rgba.size(), 64u);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x)
        EXPECT_EQ(At(rgba, 4, x, y), c.mColours[x]) << c.mName << " at " << x << ", " << y;
  }
}

TEST(BlockDecoderTest, BlocksLieRowByRowAndSmallLevelsKeepTheirTopLeftTexels)
{
  // Four blocks of an 8 x 8 level: each solid in its own colour (index 0 everywhere).
  std::vector<uint8_t> blocks;
  for (uint16_t colour : {kRed, kBlue, kGrey, kWhite})
  {
    const std::vector<uint8_t> block = Block(colour, 0, 0);
    blocks.insert(blocks.end(), block.begin(), block.end());
  }
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(BlockDecoder::DecodeBC1(blocks.data(), blocks.size(), 8, 8, rgba));
  EXPECT_EQ(At(rgba, 8, 3, 3), (Texel{255, 0, 0, 255}));
  EXPECT_EQ(At(rgba, 8, 4, 0), (Texel{0, 0, 255, 255}));
  EXPECT_EQ(At(rgba, 8, 0, 4), (Texel{132, 130, 132, 255}));
  EXPECT_EQ(At(rgba, 8, 7, 7), (Texel{255, 255, 255, 255}));

  // A 2 x 1 level is one block's first two texels of its first row.
  const std::vector<uint8_t> block = Block(kRed, kBlue, 0x00000004);
  ASSERT_TRUE(BlockDecoder::DecodeBC1(block.data(), block.size(), 2, 1, rgba));
  ASSERT_EQ(rgba.size(), 8u);
  EXPECT_EQ(At(rgba, 2, 0, 0), (Texel{255, 0, 0, 255}));
  EXPECT_EQ(At(rgba, 2, 1, 0), (Texel{0, 0, 255, 255}));
}

TEST(BlockDecoderTest, ALevelShortOfBlocksIsRefusedAndLeavesTheTexelsAlone)
{
  const std::vector<uint8_t> blocks(3 * 8 + 7, 0x5A); // an 8 x 8 level needs four whole blocks
  std::vector<uint8_t> rgba = {1, 2, 3};
  EXPECT_FALSE(BlockDecoder::DecodeBC1(blocks.data(), blocks.size(), 8, 8, rgba));
  EXPECT_EQ(rgba, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(BlockDecoder::DecodeBC1(blocks.data(), 0, 1, 1, rgba));
}

} // namespace BlockDecoderTests
