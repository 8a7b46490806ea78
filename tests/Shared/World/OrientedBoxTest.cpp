#include "Shared/World/MaterialCount.h"
#include "Shared/World/OrientedBox.h"

#include <array>
#include <cmath>

#include <gtest/gtest.h>

namespace
{
// An axis-aligned box in the corner order whose faces point outward (bit 0 x, bit 1 z, bit 2 y).
std::array<Fpt3, 8> BoxCorners(Fpt3 lo, Fpt3 hi)
{
  std::array<Fpt3, 8> corners;
  for (int i = 0; i < 8; ++i)
    corners[i] = Fpt3((i & 1) ? hi.mX : lo.mX, (i & 4) ? hi.mY : lo.mY, (i & 2) ? hi.mZ : lo.mZ);
  return corners;
}
} // namespace

TEST(OrientedBoxTest, CellBoundsWidenByOneAndTruncate)
{
  Ipt3 lo;
  Ipt3 hi;
  OrientedBox::GetCellBounds(BoxCorners(Fpt3(-0.5f, 0.5f, 2.0f), Fpt3(3.5f, 1.5f, 2.7f)), lo, hi);
  EXPECT_EQ(lo, Ipt3(-1, 0, 1)); // -1.5, -0.5, 1.0 truncated toward zero
  EXPECT_EQ(hi, Ipt3(4, 2, 3));
}

TEST(OrientedBoxTest, ScanlineEntersThenLeaves)
{
  auto corners = BoxCorners(Fpt3(1, -1, -1), Fpt3(3, 1, 1));
  std::vector<KeyValue> crossings;
  OrientedBox::IntersectScanline(crossings, corners, Fpt3(0, 0.25f, 0.5f));
  ASSERT_EQ(crossings.size(), 2u);
  EXPECT_FLOAT_EQ(crossings[0].mKey, 1.0f);
  EXPECT_EQ(crossings[0].mValue, 0);
  EXPECT_FLOAT_EQ(crossings[1].mKey, 3.0f);
  EXPECT_EQ(crossings[1].mValue, 1);

  // A rotated box (45 degrees about z) is entered and left once as well.
  std::array<Fpt3, 8> turned;
  const float c = std::sqrt(0.5f);
  for (int i = 0; i < 8; ++i)
    turned[i] = Fpt3((corners[i].mX - 2) * c - corners[i].mY * c + 2, (corners[i].mX - 2) * c + corners[i].mY * c,
      corners[i].mZ);
  crossings.clear();
  OrientedBox::IntersectScanline(crossings, turned, Fpt3(0, 0.1f, 0.5f));
  ASSERT_EQ(crossings.size(), 2u);
  EXPECT_EQ(crossings[0].mValue, 0);
  EXPECT_EQ(crossings[1].mValue, 1);
  EXPECT_LT(crossings[0].mKey, crossings[1].mKey);

  // A line past the box meets nothing.
  crossings.clear();
  OrientedBox::IntersectScanline(crossings, corners, Fpt3(0, 5, 0));
  EXPECT_TRUE(crossings.empty());
}

TEST(MaterialCountTest, AddCountsInOrderOfFirstMeeting)
{
  MaterialCountList list;
  for (uint32_t value : {7u, 5u, 7u, 0u, 7u})
    MaterialCount::Add(list, value);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].mValue, 7u);
  EXPECT_EQ(list[0].mCount, 3);
  EXPECT_EQ(list[1].mValue, 5u);
  EXPECT_EQ(list[2].mValue, 0u);
}
