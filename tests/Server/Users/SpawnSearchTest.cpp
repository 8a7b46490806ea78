#include "Server/Cubes/CubeOctTree.h"
#include "Server/Users/SpawnSearch.h"
#include "Server/Voxels/VoxelTestWorld.h"
#include "Shared/Foundation/Random.h"
#include "Support/LogCapture.h"

#include <algorithm>
#include <cmath>

namespace
{
// Columns are drawn from the middle 128 x 128 units; chunks exist a little beyond, so every
// neighbour a roughness test looks at has ground.
class SpawnSearchTest : public VoxelTestWorld
{
protected:
  void Build(int32_t groundCell)
  {
    mTerrain.mGroundCell = groundCell;
    ASSERT_EQ(mTree.UpdateRegion(Ipt3(-80, -80, groundCell * 2 - 8), Ipt3(80, 80, groundCell * 2 + 24)), 0);
    Random::Seed(7);
  }
  Fpt3 Find(const CubeOctTree* cubes = nullptr)
  {
    SpawnSearch search(mTree, cubes, kLow, kHigh);
    Fpt3 spot = search.Find();
    mDraws = search.GetDraws();
    return spot;
  }

  static constexpr Fpt3 kLow{-64.0f, -64.0f, -128.0f};
  static constexpr Fpt3 kHigh{64.0f, 64.0f, 128.0f};
  LogCapture mLog;
  int mDraws = 0;
};
} // namespace

TEST_F(SpawnSearchTest, FlatGroundTakesTheFirstColumnFiveAboveTheGround)
{
  Build(0);
  Fpt3 spot = Find();
  EXPECT_EQ(mDraws, 1);
  EXPECT_EQ(spot.mZ, -2.0f + SpawnSearch::kStandHeight) << "the top solid cell is z = -1, at height -2";
  EXPECT_GE(spot.mX, kLow.mX);
  EXPECT_LE(spot.mX, kHigh.mX);
  EXPECT_GE(mTree.GetVoxelAt(Ipt3(int32_t(spot.mX), int32_t(spot.mY), -2)), 5u);
}

TEST_F(SpawnSearchTest, GroundAboveTheLimitRaisesItUntilAColumnPasses)
{
  Build(90); // height 178: 28 above the first limit
  Fpt3 spot = Find();
  EXPECT_EQ(spot.mZ, 178.0f + SpawnSearch::kStandHeight);
  EXPECT_EQ(mDraws, 178 - SpawnSearch::kGroundHeightLimit + 1);
}

TEST_F(SpawnSearchTest, PlacedCubesAboveTheGroundKeepThePlayerAway)
{
  Build(0);
  // Cubes fill three quarters of the drawing area just above the ground.
  CubeOctTree cubes;
  for (float x : {-32.0f, 32.0f})
    for (float y : {-32.0f, 32.0f})
      if (x < 0 || y < 0)
      {
        ASSERT_EQ(cubes.AddCube(Fpt3(x, y, 32.0f), 64.0f, 1), 0);
      }
  for (int round = 0; round < 5; ++round)
  {
    Fpt3 spot = Find(&cubes);
    EXPECT_GE(spot.mX, 2.0f);
    EXPECT_GE(spot.mY, 2.0f);
  }
}

TEST_F(SpawnSearchTest, AWorldWithoutGroundEndsAfterTheLimitOfDraws)
{
  mTree.SetTerrainSource(nullptr);
  Fpt3 spot = Find();
  EXPECT_EQ(mDraws, SpawnSearch::kMaxDraws);
  EXPECT_EQ(spot, Fpt3(0.0f, 0.0f, kHigh.mZ));
  EXPECT_TRUE(mLog.Contains("No spawn position passed the tests"));
}

TEST_F(SpawnSearchTest, ColumnsAreDrawnAwayFromTheMapEdge)
{
  Build(0);
  // On a map too narrow for the edge margin the columns come from its middle fifth: here the
  // middle 25.6 x 25.6 units of 128.
  const float margin = SpawnSearch::kNarrowMapMargin * (kHigh.mX - kLow.mX);
  ASSERT_LT(margin, SpawnSearch::kEdgeMargin);
  float widest = 0.0f;
  for (uint32_t seed = 1; seed <= 200; ++seed)
  {
    Random::Seed(seed);
    Fpt3 spot = Find();
    EXPECT_GE(spot.mX, kLow.mX + margin) << "seed " << seed;
    EXPECT_LE(spot.mX, kHigh.mX - margin) << "seed " << seed;
    EXPECT_GE(spot.mY, kLow.mY + margin) << "seed " << seed;
    EXPECT_LE(spot.mY, kHigh.mY - margin) << "seed " << seed;
    widest = std::max({widest, std::abs(spot.mX), std::abs(spot.mY)});
  }
  EXPECT_GT(widest, 0.8f * (kHigh.mX - margin)) << "the whole middle is drawn from";
}
