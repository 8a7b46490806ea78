/*
 * Checks the table that gives, for each of the 256 solid and air patterns of a cube's eight
 * corners, the face pairs the surface joins and two masks of faces. BuildCubeEdgeTable fills one
 * shared table that CubeEdgeTable returns, so each test builds it before reading. Chosen entries
 * are compared byte by byte, then the whole table is checked for symmetry and for a repeatable
 * build.
 */
#include "Client/Mesher/CubeEdgeTable.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace
{
struct TableCase
{
  const char* mName;
  // Bit n is set when corner n is solid: 0x0F is corners 0 to 3.
  int mConfiguration;
  std::vector<uint8_t> mPairs;
  // One bit for each face named in a pair: 0x53 and 0x15 name faces 1, 3 and 5, giving 0x2A.
  uint8_t mFaceMask;
  // Faces that have both solid and air corners. One can be mixed without being in a pair, as with
  // corner 3 alone.
  uint8_t mMixedFaceMask;
};

// Pair bytes: low nibble from, high nibble to; faces 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z.
const TableCase kCases[] = {
  {"all air", 0x00, {}, 0x00, 0x00},
  {"all solid", 0xFF, {}, 0x00, 0x00},
  {"corner 0 alone", 0x01, {0x53, 0x15}, 0x2A, 0x2A},
  {"corner 6 alone", 0x40, {0x24, 0x40}, 0x15, 0x15},
  {"corner 3 off the hexagon", 0x08, {}, 0x00, 0x1A},
  {"lower y plane", 0x0F, {0x15, 0x04}, 0x33, 0x33},
  {"lower z plane", 0x33, {0x12, 0x03}, 0x0F, 0x0F},
  {"upper z plane", 0xCC, {0x21, 0x30}, 0x0F, 0x0F},
};

class CubeEdgeTableTest : public testing::TestWithParam<TableCase>
{
protected:
  void SetUp() override { BuildCubeEdgeTable(); }
};

TEST_P(CubeEdgeTableTest, EntryHoldsThePairsAndMasks)
{
  const TableCase& c = GetParam();
  const CubeEdgeEntry& entry = CubeEdgeTable()[c.mConfiguration];
  ASSERT_EQ(entry.mPairCount, c.mPairs.size());
  for (size_t i = 0; i < c.mPairs.size(); ++i)
    EXPECT_EQ(entry.mPairs[i], c.mPairs[i]) << "pair " << i;
  for (size_t i = c.mPairs.size(); i < 12; ++i)
    EXPECT_EQ(entry.mPairs[i], 0) << "byte " << i;
  EXPECT_EQ(entry.mFaceMask, c.mFaceMask);
  EXPECT_EQ(entry.mMixedFaceMask, c.mMixedFaceMask);
  EXPECT_EQ(entry.mZero, 0);
}

INSTANTIATE_TEST_SUITE_P(Configurations, CubeEdgeTableTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TableCase>& info) {
                           // Test names may not contain spaces, so "all air" becomes "all_air".
                           std::string name = info.param.mName;
                           for (char& c : name)
                             if (c == ' ')
                               c = '_';
                           return name;
                         });

// Swapping solid and air turns every surface inside out: the same pairs, each reversed.
TEST(CubeEdgeTableTest, ComplementReversesEveryPair)
{
  BuildCubeEdgeTable();
  for (int configuration = 0; configuration < 256; ++configuration)
  {
    const CubeEdgeEntry& entry = CubeEdgeTable()[configuration];
    // 255 minus the configuration flips all eight corner bits.
    const CubeEdgeEntry& complement = CubeEdgeTable()[255 - configuration];
    ASSERT_EQ(entry.mPairCount, complement.mPairCount) << configuration;
    ASSERT_LE(entry.mPairCount, 6);
    for (int i = 0; i < entry.mPairCount; ++i)
    {
      uint8_t pair = entry.mPairs[i];
      // Swapping the nibbles swaps from and to: 0x53 becomes 0x35.
      EXPECT_EQ(complement.mPairs[i], uint8_t((pair >> 4) | (pair << 4))) << configuration;
    }
    EXPECT_EQ(entry.mMixedFaceMask, complement.mMixedFaceMask) << configuration;
    // A face in a pair is crossed by the surface.
    EXPECT_EQ(entry.mFaceMask & ~entry.mMixedFaceMask, 0) << configuration;
  }
}

TEST(CubeEdgeTableTest, BuildingAgainChangesNothing)
{
  BuildCubeEdgeTable();
  std::vector<CubeEdgeEntry> first(CubeEdgeTable(), CubeEdgeTable() + 256);
  BuildCubeEdgeTable();
  EXPECT_EQ(std::memcmp(first.data(), CubeEdgeTable(), sizeof(CubeEdgeEntry) * 256), 0);
}
} // namespace
