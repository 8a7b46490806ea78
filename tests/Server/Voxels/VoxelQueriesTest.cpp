#include "VoxelTestWorld.h"

#include "Server/Cubes/CubeOctTree.h"
#include "Shared/World/GridTrace.h"
#include "Server/Voxels/GroundOffset.h"
#include "Shared/Foundation/Random.h"

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace
{
class VoxelQueriesTest : public VoxelTestWorld
{
};

std::vector<Ipt3> Trace(Fpt3 start, Fpt3 direction, Fpt3 end, int32_t maxCells = 1000)
{
  std::vector<Ipt3> cells;
  TraceGridCells(cells, start, direction, end, maxCells);
  return cells;
}
} // namespace

TEST(TraceGridCellsTest, WalksTheCellsTheSegmentCrosses)
{
  EXPECT_EQ(Trace(Fpt3(0.5f, 0.5f, 0.5f), Fpt3(1, 0, 0), Fpt3(3.5f, 0.5f, 0.5f)),
    (std::vector<Ipt3>{Ipt3(0, 0, 0), Ipt3(1, 0, 0), Ipt3(2, 0, 0), Ipt3(3, 0, 0)}));
  // Backwards, with a negative zero component that walks like +0.
  EXPECT_EQ(Trace(Fpt3(2.5f, 0.5f, 0.5f), Fpt3(-1, -0.0f, 0), Fpt3(0.5f, 0.5f, 0.5f)),
    (std::vector<Ipt3>{Ipt3(2, 0, 0), Ipt3(1, 0, 0), Ipt3(0, 0, 0)}));
  // A diagonal walks one axis at a time and every step touches the previous cell.
  std::vector<Ipt3> diagonal = Trace(Fpt3(0.2f, 0.7f, 0.5f), Fpt3(1, 1, 0.5f), Fpt3(4.2f, 4.7f, 2.5f));
  ASSERT_GE(diagonal.size(), 2u);
  EXPECT_EQ(diagonal.front(), Ipt3(0, 0, 0));
  EXPECT_EQ(diagonal.back(), Ipt3(4, 4, 2));
  for (size_t i = 1; i < diagonal.size(); ++i)
  {
    Ipt3 d = diagonal[i] - diagonal[i - 1];
    EXPECT_EQ(std::abs(d.mX) + std::abs(d.mY) + std::abs(d.mZ), 1) << i;
  }
}

TEST(TraceGridCellsTest, EdgeCases)
{
  // A direction shorter than 0.01 gives the start cell alone.
  EXPECT_EQ(Trace(Fpt3(5.5f, 1.5f, 2.5f), Fpt3(0.005f, 0, 0), Fpt3(9, 9, 9)), (std::vector<Ipt3>{Ipt3(5, 1, 2)}));
  // Between -1 and 0 truncates to cell 0.
  EXPECT_EQ(Trace(Fpt3(-0.5f, -0.9f, 0.5f), Fpt3(0, 0, 0), Fpt3(0, 0, 0)), (std::vector<Ipt3>{Ipt3(0, 0, 0)}));
  // The count limit.
  EXPECT_EQ(Trace(Fpt3(0.5f, 0.5f, 0.5f), Fpt3(1, 0, 0), Fpt3(100, 0.5f, 0.5f), 3).size(), 3u);
  // Not-a-number and infinite inputs give no cells at all.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(Trace(Fpt3(nan, 0, 0), Fpt3(1, 0, 0), Fpt3(3, 0, 0)).empty());
  EXPECT_TRUE(Trace(Fpt3(0, 0, 0), Fpt3(1, 0, 0), Fpt3(inf, 0, 0)).empty());
  EXPECT_TRUE(Trace(Fpt3(0, 0, 0), Fpt3(nan, 1, 0), Fpt3(3, 0, 0)).empty());
  EXPECT_TRUE(Trace(Fpt3(3e9f, 0, 0), Fpt3(1, 0, 0), Fpt3(3e9f, 0, 0)).empty());
}

TEST_F(VoxelQueriesTest, RayStopsOnSolidAndOnWaterOnlyWhenAsked)
{
  Put(Ipt3(10, 0, 0), 3);  // water at cell 5
  Put(Ipt3(20, 0, 0), 8);  // rock at cell 10
  struct Case
  {
    bool mAnyNonEmpty;
    Ipt3 mHit;
    uint32_t mValue;
  };
  for (const Case& c : {Case{false, Ipt3(20, 0, 0), 8u}, Case{true, Ipt3(10, 0, 0), 3u}})
  {
    Fpt3 direction(5, 0, 0);
    Ipt3 hit;
    uint32_t value = 0;
    ASSERT_TRUE(mTree.RayCast(direction, Fpt3(0.5f, 0.5f, 0.5f), Fpt3(40.5f, 0.5f, 0.5f), hit, value, c.mAnyNonEmpty));
    EXPECT_EQ(hit, c.mHit);
    EXPECT_EQ(value, c.mValue);
    EXPECT_FLOAT_EQ(direction.mX, 1.0f);
  }
  Fpt3 direction(0, 0, 1);
  Ipt3 hit;
  uint32_t value = 0;
  EXPECT_FALSE(mTree.RayCast(direction, Fpt3(0.5f, 0.5f, 0.5f), Fpt3(0.5f, 0.5f, 20.5f), hit, value, true));
  // Cells outside the guard are skipped, not read.
  EXPECT_FALSE(mTree.RayCast(direction, Fpt3(0.5f, 0.5f, 600.5f), Fpt3(0.5f, 0.5f, 700.5f), hit, value, true));
}

TEST_F(VoxelQueriesTest, HighestVoxelCountsWaterAndHonoursTheLimit)
{
  mTerrain.mGroundCell = 3; // cells below z 3 are rock in every chunk built
  Put(Ipt3(4, 4, 6), 2);    // water on the ground at cell z 3
  int32_t height = 0;
  ASSERT_TRUE(mTree.FindHighestVoxel(4, 4, height));
  EXPECT_EQ(height, 6);
  ASSERT_TRUE(mTree.FindHighestVoxel(6, 4, height));
  EXPECT_EQ(height, 4);

  // A chunk high above with one voxel, an empty (air) chunk between.
  Put(Ipt3(4, 4, 100), 9);
  ASSERT_EQ(mTree.UpdateRegion(Ipt3(4, 4, 40), Ipt3(4, 4, 40)), 0);
  ASSERT_TRUE(mTree.FindHighestVoxel(4, 4, height));
  EXPECT_EQ(height, 100);
  // Only the chunk of the voxel is at or below the limit's cell: the rock chunk underneath.
  ASSERT_TRUE(mTree.FindHighestVoxelBelow(4, 4, height, 90));
  EXPECT_EQ(height, 6);
  // A chunk whose top passes the limit is scanned whole.
  ASSERT_TRUE(mTree.FindHighestVoxelBelow(4, 4, height, 96));
  EXPECT_EQ(height, 100);
  // A column without chunks and a column outside the root.
  EXPECT_FALSE(mTree.FindHighestVoxel(200, 200, height));
  EXPECT_FALSE(mTree.FindHighestVoxel(100000, 4, height));
}

TEST_F(VoxelQueriesTest, RandomChunkHeightDrawsALeafOfTheColumn)
{
  int32_t height = 0;
  EXPECT_FALSE(mTree.GetRandomChunkHeight(0, 0, height));
  ASSERT_EQ(mTree.UpdateRegion(Ipt3(0, 0, -64), Ipt3(0, 0, 62)), 0); // cells -32..31: four chunks
  std::set<int32_t> seen;
  Random::Seed(5);
  for (int i = 0; i < 64; ++i)
  {
    ASSERT_TRUE(mTree.GetRandomChunkHeight(0, 0, height));
    seen.insert(height);
  }
  EXPECT_EQ(seen, (std::set<int32_t>{-64, -32, 0, 32}));
}

TEST_F(VoxelQueriesTest, GroundOffsetFindsTheFreeCellOnTheGround)
{
  mTerrain.mGroundCell = 0; // ground cells below z 0: world z -2 is the top solid position
  Put(Ipt3(0, 0, 0), 0);
  struct Case
  {
    Ipt3 mFrom;
    int mResult;
    int32_t mOffset;
  };
  const Case cases[] = {
    {Ipt3(0, 0, 0), 0, 0},   // one cell above ground
    {Ipt3(0, 0, 2), 0, -2},  // two cells above
    {Ipt3(0, 0, -2), 0, 2},  // in the ground, free two up
    {Ipt3(0, 0, -8), 1, 0},  // too deep for the up limit
    {Ipt3(0, 0, 12), -1, 0}, // too high for the down limit
  };
  for (const Case& c : cases)
  {
    int32_t offset = 0;
    EXPECT_EQ(FindGroundOffset(mTree, nullptr, c.mFrom, 10, 6, offset), c.mResult) << c.mFrom.mZ;
    if (c.mResult == 0)
    {
      EXPECT_EQ(offset, c.mOffset) << c.mFrom.mZ;
    }
  }
  // A placed cube on the ground is ground too.
  CubeOctTree cubes;
  // The cube tree files a point on a plane on its lower side: the cube of edge 2 that holds the
  // world position (0, 0, 2) spans x and y from -2 to 0 and z from 0 to 2.
  ASSERT_EQ(cubes.AddCube(Fpt3(-0.5f, -0.5f, 1.5f), 2.0f, 9), 0);
  int32_t offset = 0;
  EXPECT_EQ(FindGroundOffset(mTree, &cubes, Ipt3(0, 0, 6), 10, 6, offset), 0);
  EXPECT_EQ(offset, -2);
  EXPECT_EQ(FindGroundOffset(mTree, &cubes, Ipt3(0, 0, 2), 10, 6, offset), 0);
  EXPECT_EQ(offset, 2);
  // Where no chunk exists the column height answers.
  EXPECT_EQ(FindGroundOffset(mTree, nullptr, Ipt3(100, 100, 2), 10, 6, offset), 0);
  EXPECT_EQ(offset, -2);
  EXPECT_EQ(FindGroundOffset(mTree, nullptr, Ipt3(0, 0, INT32_MAX - 1), 10, 6, offset), -1);
}
