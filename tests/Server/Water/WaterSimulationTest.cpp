/*
 * Checks how water, counted in quarters of a cell from 1 to 4, moves through a voxel world and how
 * chunks enter and leave the work queue. PassChunk runs one pass over a chunk and tells whether
 * water moved; Calc passes chunks from the queue and keeps those that moved for another pass. The
 * tests set cells directly, run passes or calls, then read cells, queue length and the change
 * stamps taken from the global gGameClock.
 */
#include "Server/Water/WaterSimulation.h"

#include "Server/Engine/GameClock.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/ServerVoxelOctTreeBranch.h"
#include "Server/Voxels/VoxelTerrainSource.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/World/VoxelChunk.h"
#include "Support/ChunkFill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr uint32_t kRock = 5;

// Rock below cell z = 0, air from there up.
class FlatGround : public VoxelTerrainSource
{
public:
  void FillChunk(VoxelChunk& chunk) override
  {
    FillChunkCells(chunk, [](Ipt3 cell) { return cell.mZ < 0 ? kRock : 0; });
  }
  int32_t GetColumnHeight(int32_t, int32_t) const override { return -2; }
};

struct CellValue
{
  Ipt3 mCell;
  uint32_t mValue;
};

// A 256-unit world (cells -128 to 127) whose chunks of cells 0..127 x 0..127 x -16..15 are built.
class WaterTest : public testing::Test
{
protected:
  void SetUp() override
  {
    gGameClock = 0;
    ASSERT_TRUE(mMap.SetMapSize(256, 256, 256));
    ASSERT_EQ(mTree.SetWorldSize(256), 0);
    mTree.SetTerrainSource(&mGround);
    ASSERT_EQ(mTree.UpdateRegion(Ipt3(0, 0, -32), Ipt3(255, 255, 31)), 0);
    // Attached only after the chunks are built, so the building itself cannot queue anything and
    // tests start from a queue length of 0.
    mTree.SetWaterQueue(&mWater);
  }

  void Set(const std::vector<CellValue>& cells)
  {
    for (const CellValue& c : cells)
      mTree.SetCellVoxel(c.mCell, c.mValue);
  }

  // Takes a cell, not a world position; cells of one chunk give the same leaf. Callers dereference
  // the result, so the cell must lie in a built chunk.
  ServerVoxelOctTreeBranch* Leaf(Ipt3 cell) { return mTree.FindLeaf(cell); }

  // Only the chunks of cells 0..31 x 0..31 x -16..15, no water queue.
  void RebuildSmallWorld()
  {
    mTree.SetWaterQueue(nullptr);
    // Sizing the tree again drops the previous case's chunks, so leaf pointers taken earlier must
    // not be used after this.
    ASSERT_EQ(mTree.SetWorldSize(256), 0);
    ASSERT_EQ(mTree.UpdateRegion(Ipt3(0, 0, -32), Ipt3(63, 63, 31)), 0);
  }

  WorldMap mMap;
  ServerVoxelOctTree mTree;
  FlatGround mGround;
  WaterSimulation mWater{mTree, mMap};
};

// Rock at z = 0 within two cells of the bottom cell, which stays open.
std::vector<CellValue> Shaft(Ipt3 bottom)
{
  // Two cells of rock are needed because water can pass a blocked first ring and enter the second;
  // 5 x 5 minus the bottom makes 24 cells.
  std::vector<CellValue> cells;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (dx != 0 || dy != 0)
        cells.push_back({bottom + Ipt3(dx, dy, 0), kRock});
  return cells;
}

// A channel along y at x = 5, z = 0, open from y = 5 to 6: rock two cells thick around it.
std::vector<CellValue> Channel()
{
  // Leaves just (5, 5) and (5, 6) open, so these two can exchange water with each other alone.
  std::vector<CellValue> cells;
  for (int y = 3; y <= 8; ++y)
    for (int x = 3; x <= 7; ++x)
      if (x != 5 || y < 5 || y > 6)
        cells.push_back({Ipt3(x, y, 0), kRock});
  return cells;
}

std::vector<CellValue> Join(std::vector<CellValue> a, const std::vector<CellValue>& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// mLastPassMoves is compared with the last pass only, and mAfter names just the cells to check,
// not the whole result.
struct FlowCase
{
  const char* mName;
  std::vector<CellValue> mBefore;
  int mPasses;
  bool mLastPassMoves;
  std::vector<CellValue> mAfter;
};

TEST_F(WaterTest, WaterFallsSpreadsAndStopsAsTheRulesSay)
{
  // In these cases a difference of 4 moves 2, of 2 moves 1 and of 1 nothing. A full cell gives 2
  // to y + 1, then 1 of its remaining 2 to y - 1. In the second pass y + 1 gives 1 to y + 2, and
  // four cells of 1 are at rest.
  const Ipt3 c(5, 5, 0);
  const std::vector<FlowCase> cases = {
    {"a full cell empties into the empty cell below", Join(Shaft(c), {{c + Ipt3(0, 0, 1), 4}}), 1, true,
     {{c + Ipt3(0, 0, 1), 0}, {c, 4}}},
    {"three quarters over two fill it and one stays", Join(Shaft(c), {{c, 2}, {c + Ipt3(0, 0, 1), 3}}), 1, true,
     {{c, 4}, {c + Ipt3(0, 0, 1), 1}}},
    {"a single quarter on flat ground never moves", {{c, 1}}, 3, false,
     {{c, 1}, {c + Ipt3(0, 1, 0), 0}, {c + Ipt3(0, -1, 0), 0}, {c + Ipt3(1, 0, 0), 0}, {c + Ipt3(-1, 0, 0), 0}}},
    {"a full cell on flat ground gives 2 to y + 1, then 1 to y - 1", {{c, 4}}, 1, true,
     {{c + Ipt3(0, 1, 0), 2}, {c + Ipt3(0, -1, 0), 1}, {c, 1}, {c + Ipt3(1, 0, 0), 0}, {c + Ipt3(-1, 0, 0), 0}}},
    {"the next pass spreads only where a neighbour is two lower", {{c, 4}}, 2, true,
     {{c + Ipt3(0, 2, 0), 1}, {c + Ipt3(0, 1, 0), 1}, {c, 1}, {c + Ipt3(0, -1, 0), 1}, {c + Ipt3(0, -2, 0), 0}}},
    {"flat water settles: a third pass moves nothing", {{c, 4}}, 3, false,
     {{c + Ipt3(0, 2, 0), 1}, {c + Ipt3(0, 1, 0), 1}, {c, 1}, {c + Ipt3(0, -1, 0), 1}}},
    {"cells one level apart do not exchange", Join(Channel(), {{c, 3}, {c + Ipt3(0, 1, 0), 2}}), 1, false,
     {{c, 3}, {c + Ipt3(0, 1, 0), 2}}},
    {"cells two levels apart even out", Join(Channel(), {{c, 4}, {c + Ipt3(0, 1, 0), 2}}), 1, true,
     {{c, 3}, {c + Ipt3(0, 1, 0), 3}}},
    {"a blocked first ring lets the second ring take water",
     {{c + Ipt3(0, 1, 0), kRock}, {c + Ipt3(0, -1, 0), kRock}, {c + Ipt3(1, 0, 0), kRock}, {c + Ipt3(-1, 0, 0), kRock},
      {c, 4}},
     1, true, {{c + Ipt3(0, 2, 0), 2}, {c + Ipt3(0, -2, 0), 1}, {c, 1}, {c + Ipt3(2, 0, 0), 0}}},
    {"water drops through the chunk in one pass", {{c + Ipt3(0, 0, 10), 4}}, 1, true,
     {{c + Ipt3(0, 0, 10), 0}, {c + Ipt3(0, 0, 1), 0}, {c + Ipt3(0, 1, 0), 2}, {c + Ipt3(0, -1, 0), 1}, {c, 1}}},
  };
  for (const FlowCase& test : cases)
  {
    SCOPED_TRACE(test.mName);
    RebuildSmallWorld();
    WaterSimulation water(mTree, mMap);
    Set(test.mBefore);
    bool moved = false;
    for (int pass = 0; pass < test.mPasses; ++pass)
      moved = water.PassChunk(*Leaf(c));
    EXPECT_EQ(moved, test.mLastPassMoves);
    for (const CellValue& expected : test.mAfter)
      EXPECT_EQ(mTree.GetCellVoxel(expected.mCell), expected.mValue)
        << "cell " << expected.mCell.mX << ", " << expected.mCell.mY << ", " << expected.mCell.mZ;
  }
}

// Water in 60 chunks of the ground layer, 5 cells above the ground in each.
TEST_F(WaterTest, ACallPassesAtMost51ChunksAndLaterCallsDoTheRest)
{
  std::vector<Ipt3> drops;
  // One drop per chunk, at cell 5 of 16 on both axes, far enough from the faces that no water
  // leaves its chunk and the queue stays at these 60.
  for (int i = 0; i < 60; ++i)
    drops.push_back(Ipt3((i % 8) * 16 + 5, (i / 8) * 16 + 5, 5));
  for (Ipt3 drop : drops)
    mTree.SetCellVoxel(drop, 4);
  // Of the 8 x 8 x 2 = 128 chunks built, only the 60 with water are taken.
  mWater.AddAllChunks(&mTree.mRoot);
  ASSERT_EQ(mWater.QueueLength(), 60u);

  mWater.Calc();
  int fallen = 0;
  for (Ipt3 drop : drops)
    fallen += mTree.GetCellVoxel(drop) == 0 ? 1 : 0;
  EXPECT_EQ(fallen, WaterSimulation::kMaxChunksPerCalc);
  // The 51 that moved are queued again, so the length does not drop.
  EXPECT_EQ(mWater.QueueLength(), 60u);

  int calls = 1;
  while (mWater.QueueLength() > 0 && calls < 20)
  {
    mWater.Calc();
    ++calls;
  }
  // 60 chunks x 3 passes = 180; three calls cover 153 and the fourth the last 27.
  EXPECT_EQ(mWater.QueueLength(), 0u);
  // Three passes per chunk: fall and spread, spread, a quiet pass.
  EXPECT_EQ(calls, 4);
  for (Ipt3 drop : drops)
  {
    const Ipt3 ground(drop.mX, drop.mY, 0);
    for (int dy = -1; dy <= 2; ++dy)
      EXPECT_EQ(mTree.GetCellVoxel(ground + Ipt3(0, dy, 0)), 1u);
    EXPECT_FALSE(Leaf(drop)->mWaterQueued);
  }
}

// A queue of one allows two passes in the call: the first spreads 2 to y + 1, the second moves 1
// on to y + 2. Water moved again, so the chunk stays queued for a quiet pass.
TEST_F(WaterTest, ACallPassesOneChunkMoreThanTheQueueHeld)
{
  mTree.SetCellVoxel(Ipt3(5, 5, 0), 4);
  mWater.AddChunk(Leaf(Ipt3(5, 5, 0)));
  mWater.Calc();
  // Two passes: the second spread already happened.
  EXPECT_EQ(mTree.GetCellVoxel(Ipt3(5, 7, 0)), 1u);
  EXPECT_EQ(mWater.QueueLength(), 1u);
}

TEST_F(WaterTest, ChangedChunksAndTheirAncestorsCarryTheGameClock)
{
  gGameClock = 777;
  mTree.SetCellVoxel(Ipt3(5, 5, 3), 4);
  ServerVoxelOctTreeBranch* leaf = Leaf(Ipt3(5, 5, 3));
  ServerVoxelOctTreeBranch* quiet = Leaf(Ipt3(40, 40, 3));
  mWater.AddChunk(leaf);
  mWater.Calc();
  for (ServerVoxelOctTreeBranch* branch = leaf; branch; branch = branch->mParent)
    EXPECT_EQ(branch->mChangeStamp, 777);
  EXPECT_EQ(quiet->mChangeStamp, 0);
}

TEST_F(WaterTest, SettledOrDriedChunksLeaveTheQueue)
{
  // Settled flat water, and a chunk whose palette still lists water no cell holds.
  mTree.SetCellVoxel(Ipt3(5, 5, 0), 1);
  mTree.SetCellVoxel(Ipt3(40, 5, 0), 3);
  mTree.SetCellVoxel(Ipt3(40, 5, 0), 0);
  ServerVoxelOctTreeBranch* settled = Leaf(Ipt3(5, 5, 0));
  ServerVoxelOctTreeBranch* dried = Leaf(Ipt3(40, 5, 0));
  // A clock other than 0, so a stamp on a chunk where nothing moved would show.
  gGameClock = 50;
  mWater.AddChunk(settled);
  mWater.AddChunk(dried);
  // Already queued, so this adds no second entry.
  mWater.AddChunk(settled);
  EXPECT_EQ(mWater.QueueLength(), 2u);
  mWater.Calc();
  EXPECT_EQ(mWater.QueueLength(), 0u);
  EXPECT_FALSE(settled->mWaterQueued);
  EXPECT_FALSE(dried->mWaterQueued);
  EXPECT_EQ(settled->mChangeStamp, 0);
  EXPECT_EQ(dried->mChangeStamp, 0);
  mWater.Calc();
  EXPECT_EQ(mWater.QueueLength(), 0u);
}

TEST_F(WaterTest, OnlyChunksWithWaterAwayFromTheEdgeAreQueued)
{
  // A 64-unit map: outer bounds -64 to 64, so leaf centres (cells) from -48 to 48 qualify.
  WorldMap small;
  ASSERT_TRUE(small.SetMapSize(64, 64, 64));
  WaterSimulation water(mTree, small);
  // Builds the chunk of cell (40, 40, 50), which lies above the layer made in SetUp. The bounds
  // that count are those of the map given to the simulation, not the tree's.
  ASSERT_EQ(mTree.UpdateRegion(Ipt3(80, 80, 100), Ipt3(80, 80, 100)), 0);
  const std::vector<std::pair<Ipt3, bool>> cases = {
    {Ipt3(40, 40, 5), true},  // centre (40, 40, 8)
    {Ipt3(56, 40, 5), false}, // centre x 56
    {Ipt3(40, 40, 50), false}, // centre z 56
  };
  for (const auto& [cell, queued] : cases)
  {
    mTree.SetCellVoxel(cell, 2);
    water.AddChunk(Leaf(cell));
    EXPECT_EQ(Leaf(cell)->mWaterQueued, queued) << cell.mX << ", " << cell.mY << ", " << cell.mZ;
  }
  // Dry ground is never queued.
  water.AddChunk(Leaf(Ipt3(8, 8, 8)));
  EXPECT_FALSE(Leaf(Ipt3(8, 8, 8))->mWaterQueued);
  EXPECT_EQ(water.QueueLength(), 1u);
}

// The chunk across a face gets a stamp whenever water moves at that face, and is queued once
// water reaches it, also where the water passes no face of its own cell.
TEST_F(WaterTest, WaterMovingIntoOrBesideAnotherChunkQueuesAndStampsIt)
{
  struct Crossing
  {
    const char* mName;
    std::vector<CellValue> mBefore;
    bool mReceives;
  };
  // Chunks meet between x = 15 and 16. From edge one step crosses, from inner only the second ring
  // does: 14 + 2 = 16.
  const Ipt3 edge(15, 5, 0);
  const Ipt3 inner(14, 5, 0);
  const Ipt3 neighbour(16, 5, 0);
  const std::vector<Crossing> cases = {
    {"along the face the cell lies on", {{edge, 4}}, false},
    {"across the face the cell lies on", {{edge + Ipt3(0, 1, 0), kRock}, {edge + Ipt3(0, -1, 0), kRock}, {edge, 4}},
     true},
    {"two cells away through the second ring",
     {{inner + Ipt3(0, 1, 0), kRock}, {inner + Ipt3(0, -1, 0), kRock}, {inner + Ipt3(1, 0, 0), kRock},
      {inner + Ipt3(-1, 0, 0), kRock}, {inner + Ipt3(0, 2, 0), kRock}, {inner + Ipt3(0, -2, 0), kRock}, {inner, 4}},
     true},
  };
  for (const Crossing& test : cases)
  {
    SCOPED_TRACE(test.mName);
    RebuildSmallWorld();
    // Set after the rebuild, so a stamp of 300 cannot come from building the chunks.
    gGameClock = 300;
    WaterSimulation water(mTree, mMap);
    Set(test.mBefore);
    ASSERT_TRUE(water.PassChunk(*Leaf(Ipt3(5, 5, 0))));
    ServerVoxelOctTreeBranch* receiving = Leaf(neighbour);
    EXPECT_EQ(mTree.GetCellVoxel(neighbour) > 0, test.mReceives);
    EXPECT_EQ(receiving->mWaterQueued, test.mReceives);
    EXPECT_EQ(receiving->mChangeStamp, 300);
    EXPECT_EQ(water.QueueLength(), test.mReceives ? 1u : 0u);
    // PassChunk stamps the chunk across the face but not the one it passes; a chunk's own stamp is
    // seen only after Calc.
    EXPECT_EQ(Leaf(Ipt3(5, 5, 0))->mChangeStamp, 0);
    gGameClock = 0;
  }
}

TEST_F(WaterTest, AnEmptyQueueDoesNothing)
{
  // The limit is one pass above the queue length, so here the call has to end on the empty queue
  // itself.
  mWater.Calc();
  EXPECT_EQ(mWater.QueueLength(), 0u);
  EXPECT_EQ(mTree.mRoot.mChangeStamp, 0);
}
} // namespace
