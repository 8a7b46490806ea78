/*
 * Checks the conversion between 32-bit floats and 16-bit halves by comparing bit patterns. A table
 * covers rounding, overflow and the subnormal range, a loop sends each half that is not a NaN
 * through both directions, and the last test covers the vector and array helpers built on the same
 * conversion.
 */
#include "Shared/Foundation/HalfFloat.h"
#include "Shared/Foundation/Fpt3.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

TEST(HalfFloatTest, EdgeValuesConvertWithRoundingToNearestEven)
{
  const float smallest = std::ldexp(1.0f, -24); // the smallest subnormal half
  struct Case
  {
    float value;
    uint16_t half;
  };
  // A half has 10 mantissa bits, so the step above 1.0 is 2^-10 and a value 2^-11 higher lies
  // exactly between two halves. At the top the step is 32: the midpoint above 65504 is 65520.
  const Case cases[] = {
    {0.0f, 0x0000},
    {-0.0f, 0x8000},
    {1.0f, 0x3C00},
    {-2.0f, 0xC000},
    {0.5f, 0x3800},
    {0.1f, 0x2E66},
    {1.0f / 3.0f, 0x3555},
    {65504.0f, 0x7BFF},                            // largest finite half
    {65519.0f, 0x7BFF},                            // below the midpoint to infinity
    {65520.0f, 0x7C00},                            // the midpoint rounds to even: infinity
    {1e9f, 0x7C00},
    {-1e9f, 0xFC00},
    {std::numeric_limits<float>::infinity(), 0x7C00},
    {-std::numeric_limits<float>::infinity(), 0xFC00},
    {1.0f + std::ldexp(1.0f, -11), 0x3C00},        // tie, even stays
    {1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02},    // tie, odd rounds up
    {1.0f + std::ldexp(1.0f, -11) + std::ldexp(1.0f, -20), 0x3C01},
    {std::ldexp(1.0f, -14), 0x0400},               // smallest normal
    {1023 * smallest, 0x03FF},                     // largest subnormal
    {1023.5f * smallest, 0x0400},                  // rounds up into the normals
    {smallest, 0x0001},
    {0.5f * smallest, 0x0000},                     // tie to even zero
    {0.5f * smallest * 1.0001f, 0x0001},
    {1.5f * smallest, 0x0002},
    {2.5f * smallest, 0x0002},
    {-smallest, 0x8001},
    {1e-10f, 0x0000},
    {-1e-10f, 0x8000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
}

TEST(HalfFloatTest, NaNStaysNaN)
{
  uint16_t half = FloatToHalf(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(half & 0x7C00, 0x7C00);
  // An all-ones exponent with a zero mantissa would be infinity, so at least one mantissa bit has
  // to survive.
  EXPECT_NE(half & 0x03FF, 0);
  EXPECT_TRUE(std::isnan(HalfToFloat(half)));
}

TEST(HalfFloatTest, EveryHalfSurvivesTheRoundTrip)
{
  // The counter is wider than a half on purpose: a uint16_t would wrap from 0xFFFF to 0 and the
  // loop would never end.
  for (uint32_t half = 0; half < 0x10000; ++half)
  {
    // NaNs are left out because their mantissa bits need not survive; NaNStaysNaN covers them.
    bool nan = (half & 0x7C00) == 0x7C00 && (half & 0x03FF) != 0;
    if (nan)
      continue;
    ASSERT_EQ(FloatToHalf(HalfToFloat(uint16_t(half))), half) << std::hex << half;
  }
  // Fixed values besides the loop, since two conversions with matching mistakes would still pass a
  // round trip.
  EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
  EXPECT_EQ(HalfToFloat(0xC000), -2.0f);
}

TEST(HalfFloatTest, VectorPackingConvertsEachComponent)
{
  uint16_t three[3];
  // Starts non-zero so that the zero expected in the fourth component must have been written by
  // ToHalf4.
  uint16_t four[4] = {9, 9, 9, 9};
  Fpt3 v(1.0f, -2.0f, 0.5f);
  v.ToHalf3(three);
  v.ToHalf4(four);
  EXPECT_EQ(three[0], 0x3C00);
  EXPECT_EQ(three[1], 0xC000);
  EXPECT_EQ(three[2], 0x3800);
  EXPECT_EQ(four[0], 0x3C00);
  EXPECT_EQ(four[2], 0x3800);
  EXPECT_EQ(four[3], 0x0000);

  float in[2] = {65504.0f, -0.0f};
  uint16_t out[2];
  FloatToHalfArray(out, in, 2);
  EXPECT_EQ(out[0], 0x7BFF);
  EXPECT_EQ(out[1], 0x8000);
}
