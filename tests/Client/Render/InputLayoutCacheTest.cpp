/*
 * Checks how a vertex shader's inputs become layout elements laid end to end, and how the choice
 * of a packed or unpacked colour moves whatever follows it.
 */
#include "Client/Render/InputLayoutCache.h"

#include <gtest/gtest.h>

namespace
{
std::vector<GfxShaderInput> Inputs()
{
  return {{"POSITION", 0, 0, eComponentFloat, 3},
          {"COLOR", 0, 1, eComponentFloat, 4},
          {"TEXCOORD", 1, 2, eComponentUint, 2}};
}
} // namespace

TEST(InputLayoutCacheTest, APackedColourTakesFourNormalisedBytes)
{
  std::vector<GfxInputElement> elements = InputLayoutCache::ElementsFor(Inputs(), true);
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[1].mFormat, eGfxFormatR8G8B8A8Unorm);
  EXPECT_EQ(elements[1].mOffset, 12u);
  // The position takes 3 * 4 = 12 bytes and the packed colour 4 more, so the next element starts
  // at 16.
  EXPECT_EQ(elements[2].mOffset, 16u);
  EXPECT_EQ(elements[2].mFormat, eGfxFormatR32G32Uint);
  EXPECT_EQ(elements[2].mSemantic, "TEXCOORD");
  EXPECT_EQ(elements[2].mSemanticIndex, 1u);
  EXPECT_EQ(elements[2].mLocation, 2);
}

TEST(InputLayoutCacheTest, AnUnpackedColourIsFourFloats)
{
  std::vector<GfxInputElement> elements = InputLayoutCache::ElementsFor(Inputs(), false);
  EXPECT_EQ(elements[1].mFormat, eGfxFormatR32G32B32A32Float);
  // 12 bytes of position and 16 of colour, as four whole floats.
  EXPECT_EQ(elements[2].mOffset, 28u);
}
