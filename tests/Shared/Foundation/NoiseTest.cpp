/*
 * Compares the noise code with slow, direct calculations of the same values. NoiseHash turns an
 * integer into a value from 0 to 1; the volume stores hashes on a 256-per-axis lattice that
 * repeats, and the table stores one smoothed row of them. Fractal output adds several octaves,
 * each at twice the frequency of the one before and with a smaller weight. The volume tests share
 * one lattice, built on first use and only read afterwards.
 */
#include "Shared/Foundation/NoiseHash.h"
#include "Shared/Foundation/NoiseTable.h"
#include "Shared/Foundation/NoiseVolume.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// One lattice per test program: it takes 64 MiB and a fraction of a second to build.
const NoiseVolume& Volume()
{
  static const NoiseVolume volume = [] {
    NoiseVolume built;
    built.Build();
    return built;
  }();
  return volume;
}

std::vector<float> Block(int size, int x, int y, int z)
{
  // The samples under test lie between 0 and 1, so a -1 left in the block marks one that was not
  // written. Index order is x, then y, then z.
  std::vector<float> out(size_t(size) * size * size, -1.0f);
  Volume().FillFractal(out.data(), size, x, y, z);
  return out;
}

// Trilinear lattice value at a point, straight from the definition.
float Lattice(double x, double y, double z)
{
  // Floor, not truncation, keeps negative points right: -3.25 gives cell -4 and fraction 0.75, and
  // -4 & 255 wraps to 252.
  double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  int xi = int(fx) & 255, yi = int(fy) & 255, zi = int(fz) & 255;
  double ax = x - fx, ay = y - fy, az = z - fz;
  double sum = 0;
  for (int corner = 0; corner < 8; ++corner)
  {
    // The three bits of the corner number choose the near or far side on each axis.
    int dx = corner & 1, dy = (corner >> 1) & 1, dz = corner >> 2;
    double weight = (dx ? ax : 1 - ax) * (dy ? ay : 1 - ay) * (dz ? az : 1 - az);
    sum += weight * Volume().At((xi + dx) & 255, (yi + dy) & 255, (zi + dz) & 255);
  }
  return float(sum);
}
} // namespace

TEST(NoiseTest, HashOfKnownValues)
{
  EXPECT_EQ(NoiseHash(0), float(1376312589u) * std::ldexp(1.0f, -32));
  EXPECT_NEAR(NoiseHash(0), 0.3204, 1e-4);
  // 1: m = 1 ^ 8192 = 8193; v = 8193 * (8193^2 * 15731 + 789221) + 1376312589 (mod 2^32).
  uint32_t m = 8193;
  // Unsigned arithmetic wraps modulo 2^32 by definition, and the hash depends on that.
  uint32_t v = m * (m * m * 15731u + 789221u) + 1376312589u;
  EXPECT_EQ(NoiseHash(1), float(v) * std::ldexp(1.0f, -32));
  for (uint32_t n : {0u, 1u, 77u, 0xFFFFFFFFu, 123456789u})
  {
    EXPECT_GE(NoiseHash(n), 0.0f);
    // Exactly 1 is allowed, because converting a value close to 2^32 to float can round it up to
    // 2^32.
    EXPECT_LE(NoiseHash(n), 1.0f);
  }
}

TEST(NoiseTest, VolumeLatticeValues)
{
  // The hash input is 12312 + x + 75326 * y + 12235 * z, so one step in y gives 87638.
  EXPECT_EQ(Volume().At(0, 0, 0), NoiseHash(12312));
  EXPECT_EQ(Volume().At(1, 0, 0), NoiseHash(12313));
  EXPECT_EQ(Volume().At(0, 1, 0), NoiseHash(87638));
  EXPECT_EQ(Volume().At(0, 0, 1), NoiseHash(24547));
  EXPECT_EQ(Volume().At(255, 255, 255), NoiseHash(12312u + 255u + 75326u * 255u + 12235u * 255u));
}

TEST(NoiseTest, FractalAtTheOriginIsTheLatticeValue)
{
  std::vector<float> block = Block(16, 0, 0, 0);
  // Every octave lands on lattice point 0 with no fraction, and the weights add up to 1, so only
  // rounding separates the two values.
  EXPECT_NEAR(block[0], Volume().At(0, 0, 0), 1e-6f);
}

TEST(NoiseTest, FractalBlockMatchesTheDefinition)
{
  const int size = 8;
  const int origin[3] = {-13, 40, 301};
  std::vector<float> block = Block(size, origin[0], origin[1], origin[2]);
  const double amplitudes[4] = {0.7 * 0.563984, 0.49 * 0.563984, 0.343 * 0.563984, 0.2401 * 0.563984};
  for (int z = 0; z < size; ++z)
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
      {
        double expected = 0;
        for (int octave = 0; octave < 4; ++octave)
        {
          // For size 8 the steps are 0.25, 0.5, 1 and 2 lattice cells. At z = 301 the last octave
          // reaches 602, which wraps to 90.
          double e = (1.0 / (0.5 * size)) * (1 << octave);
          expected += amplitudes[octave] * Lattice((origin[0] + x) * e, (origin[1] + y) * e, (origin[2] + z) * e);
        }
        float actual = block[x + size * y + size * size * z];
        ASSERT_NEAR(actual, expected, 2e-5) << x << "," << y << "," << z;
        ASSERT_GE(actual, 0.0f);
        ASSERT_LE(actual, 1.0f);
      }
}

TEST(NoiseTest, MovingTheOriginBy128BlocksGivesTheSameBlock)
{
  const int size = 16;
  std::vector<float> base = Block(size, 5, -7, 3);
  // The first octave moves 2 / size cells per sample, so 128 * size samples are 256 cells, one
  // full period; higher octaves move whole multiples of it. The comparison is bit for bit, so
  // rounding must not change with the origin either.
  const int shifts[3][3] = {{128 * size, 0, 0}, {0, -128 * size, 0}, {0, 0, 128 * size}};
  for (const auto& shift : shifts)
  {
    std::vector<float> moved = Block(size, 5 + shift[0], -7 + shift[1], 3 + shift[2]);
    EXPECT_EQ(std::memcmp(base.data(), moved.data(), base.size() * sizeof(float)), 0);
  }
}

TEST(NoiseTest, RowsAndCornersOfABlockHoldTheWholeBlocksValues)
{
  const int size = 13;
  const std::vector<float> whole = Block(size, -9, 40, 3);
  std::vector<float> rows(whole.size(), -1.0f);
  // Both ranges include their ends: y from 2 to 5 and z from 7 to 12, the last layer.
  Volume().FillFractalRows(rows.data(), size, -9, 40, 3, 2, 5, 7, 12);
  for (int z = 0; z < size; ++z)
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
      {
        size_t i = size_t(x + size * y + size * size * z);
        bool filled = y >= 2 && y <= 5 && z >= 7;
        ASSERT_EQ(rows[i], filled ? whole[i] : -1.0f) << x << " " << y << " " << z;
      }

  const int count = 6;
  std::vector<float> full(size_t(size) * size * size);
  Volume().FillFractal(full.data(), size, 2.0f, 0.7f, 4, 100, -3, 17);
  // The corner is packed by its own edge of 6, so point (1, 2, 3) is at 121 here and at 534 in the
  // full block.
  std::vector<float> corner(size_t(count) * count * count, -1.0f);
  Volume().FillFractalCorner(corner.data(), size, count, 2.0f, 0.7f, 4, 100, -3, 17);
  for (int z = 0; z < count; ++z)
    for (int y = 0; y < count; ++y)
      for (int x = 0; x < count; ++x)
        ASSERT_EQ(corner[size_t(x + count * y + count * count * z)], full[size_t(x + size * y + size * size * z)])
          << x << " " << y << " " << z;
  std::vector<float> untouched(4, -1.0f);
  Volume().FillFractalCorner(untouched.data(), 2, 3, 2.0f, 0.7f, 4, 0, 0, 0);
  EXPECT_EQ(untouched, std::vector<float>(4, -1.0f)) << "a corner larger than its block is refused";
}

TEST(NoiseTest, OddBlockSizesFillEverySample)
{
  std::vector<float> block = Block(5, 1, 2, 3);
  for (float value : block)
  {
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1.0f);
  }
}

TEST(NoiseTest, TableSmoothsTheHashRow)
{
  NoiseTable table;
  table.Build();
  EXPECT_EQ(table.Rows(), 1);
  EXPECT_EQ(table.Columns(), 256);
  // Neighbours outside the row are hashed, not wrapped: column 255 uses x = 256, and x = -1
  // becomes 2^32 - 1.
  auto h = [](int x, int y) { return NoiseHash(uint32_t(x) + 75326u * uint32_t(y)); };
  for (int x : {0, 17, 255})
  {
    // The weights add up to 2.5, the upper bound below. Exact equality also depends on the order
    // of the float additions.
    float expected = h(x, 0) + 0.25f * (h(x - 1, 0) + h(x + 1, 0) + h(x, -1) + h(x, 1)) +
                     0.125f * (h(x - 1, -1) + h(x + 1, -1) + h(x - 1, 1) + h(x + 1, 1));
    EXPECT_EQ(table.Sample(x), expected) << x;
    EXPECT_GE(table.Sample(x), 0.0f);
    EXPECT_LE(table.Sample(x), 2.5f);
  }
}

TEST(NoiseTest, FractalCurveStartsAtTheFirstSampleAndFollowsTheOctaves)
{
  NoiseTable table;
  table.Build();
  std::vector<float> curve(NoiseTable::kCurveLength);
  table.Fractal(curve.data());
  EXPECT_NEAR(curve[0], table.Sample(0), 1e-6f);
  for (int i : {1, 100, 2047})
  {
    double expected = 0;
    for (int octave = 0; octave < 6; ++octave)
    {
      // The row repeats after 256 columns. For i = 2047 the last octave gives 1279.375, so it
      // blends columns 255 and 0.
      double p = i * (5.0 / 256.0) * (1 << octave);
      int column = int(std::floor(p));
      double fraction = p - column;
      double a = table.Sample(column % 256);
      double b = table.Sample((column + 1) % 256);
      expected += std::ldexp(1.0158731, -(octave + 1)) * (a + (b - a) * fraction);
    }
    EXPECT_NEAR(curve[i], expected, 1e-5) << i;
  }
}
