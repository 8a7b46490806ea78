/*
 * Checks tunnel digging from its parts up to whole tunnels: the shape test for one cell, the noise
 * that shifts cells, the rounding to chunk origins, the table of chunks worked out ahead, and then
 * real digs. The digs go into a tree of solid rock, so an empty cell can only come from digging. A
 * tunnel is first subdivided into pieces, and the pieces are dug together through a flood that
 * spreads from chunk to chunk.
 */
#include "Server/Caves/ChunkFlood.h"
#include "Server/Caves/Tunnel.h"

#include "Server/Engine/EngineThread.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/VoxelTerrainSource.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Foundation/WorkerPool.h"
#include "Shared/World/VoxelChunk.h"
#include "Support/ChunkFill.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// Fills every cell with a voxel other than 0, the value that means air.
class SolidRock : public VoxelTerrainSource
{
public:
  void FillChunk(VoxelChunk& chunk) override
  {
    FillChunkCells(chunk, [](Ipt3) { return 5u; });
  }
  // Far above the top of the 256-cell tree, so every column counts as ground all the way up.
  int32_t GetColumnHeight(int32_t, int32_t) const override { return 1 << 20; }
};

Tunnel MakeTunnel(Fpt3 start, Fpt3 end, float startRadius, float endRadius)
{
  Tunnel tunnel;
  tunnel.mStart = start;
  tunnel.mEnd = end;
  tunnel.mStartRadius = startRadius;
  tunnel.mEndRadius = endRadius;
  return tunnel;
}

TEST(TunnelTest, ContainsIsATaperedCapsule)
{
  WorldMap map; // no region noise: cells are not moved
  // The radius runs from 3 to 5 along the axis, so halfway it is 3 + 0.5 * 2 = 4. The edge itself
  // is outside: at (5, 4, 0) the distance equals the radius and the cell stays solid, while at
  // (10, 4, 0) it is 4 against 5.
  const Tunnel tunnel = MakeTunnel(Fpt3(0, 0, 0), Fpt3(10, 0, 0), 3.0f, 5.0f);
  const Fpt3 d = tunnel.mEnd - tunnel.mStart;
  const std::vector<std::pair<Ipt3, bool>> cases = {
    {Ipt3(12, 0, 0), true},   // beyond the end, closer than the end radius
    {Ipt3(15, 0, 0), false},  // exactly the end radius away
    {Ipt3(-2, 0, 0), true},   // behind the start
    {Ipt3(-3, 0, 0), false},  // exactly the start radius away
    {Ipt3(5, 0, 3), true},    // the middle radius is 4
    {Ipt3(5, 4, 0), false},
    {Ipt3(10, 4, 0), true},
  };
  for (const auto& [cell, inside] : cases)
    EXPECT_EQ(tunnel.Contains(cell, d, d.Scaler(), map), inside) << cell.mX << ", " << cell.mY << ", " << cell.mZ;

  // A piece of no length is a sphere around its start.
  const Tunnel point = MakeTunnel(Fpt3(4, 4, 4), Fpt3(4, 4, 4), 3.0f, 3.0f);
  // With start and end equal there is no axis to project on, and dividing by its length would be a
  // division by zero. Distance 2 is inside the radius of 3, distance 3 is not.
  EXPECT_TRUE(point.Contains(Ipt3(6, 4, 4), Fpt3(), 0.0f, map));
  EXPECT_FALSE(point.Contains(Ipt3(7, 4, 4), Fpt3(), 0.0f, map));
}

TEST(TunnelTest, JitterReadsTheRegionNoiseByTheLow8Bits)
{
  WorldMap map;
  // A value of 0.5 moves nothing, so only the three entries changed below can shift a cell.
  map.mRegionNoise.assign(WorldMap::kRegionNoiseSize, 0.5f);
  map.mRegionNoise[0] = 0.925f; // cell (0, 0, 0): both axes
  map.mRegionNoise[1] = 0.0f;   // x of cell (1, 0, 0)
  map.mRegionNoise[256] = 0.99f; // y of cell (1, 0, 0)
  EXPECT_EQ(map.JitterCell(0, 0, 0), Ipt3(8, 8, 0));
  EXPECT_EQ(map.JitterCell(1, 0, 0), Ipt3(-9, 9, 0));
  EXPECT_EQ(map.JitterCell(256, 256, 0), Ipt3(264, 264, 0));
  // The x axis reads entry 0 and moves by 8, from -255 to -247. The y axis reads an entry that is
  // still 0.5 and stays put.
  EXPECT_EQ(map.JitterCell(-255, 0, -1), Ipt3(-247, 0, -1)); // x + z = -256: low bits 0
}

TEST(TunnelTest, ChunkOriginsRoundDown)
{
  // Plain integer division would round -1 towards zero and put it in chunk 0; it belongs to the
  // chunk starting at -16, just as -17 belongs to -32.
  const std::vector<std::pair<int32_t, int32_t>> cases = {{0, 0}, {15, 0}, {16, 16}, {-1, -16}, {-16, -16}, {-17, -32}};
  for (const auto& [cell, origin] : cases)
    EXPECT_EQ(ChunkFlood::ChunkOrigin(Ipt3(cell, cell, cell)), Ipt3(origin, origin, origin)) << cell;
}

// Groups are found apart even where they share a chunk, and an empty group finds nothing.
TEST(TunnelTest, ChunksWorkedOutAheadAreFoundByGroupAndOrigin)
{
  const Ipt3 a(0, 0, 0);
  const Ipt3 b(16, 0, 0);
  const Ipt3 c(0, 16, 0);
  CellsAhead ahead;
  ahead.AddGroup({a, b});
  ahead.AddGroup({});
  ahead.AddGroup({b, c});
  WorkerPool workers(4);
  // Chunks are numbered across the groups in the order added: 0 and 1 for the first, none for the
  // second, 2 and 3 for the third. The stored value holds both numbers, for example 10 * 2 + 3 =
  // 23 for the last chunk.
  ahead.Fill(workers, [&](size_t i, DigShape::ChunkCells& cells) { cells[0] = 10 * ahead.Group(i) + uint64_t(i); });
  struct Case
  {
    size_t mGroup;
    Ipt3 mOrigin;
    int64_t mIndex;
  };
  // b is in two groups and must give index 1 or 2 depending on which one is asked. Group 3 was not
  // added, and asking for it gives -1 like any other miss.
  const Case cases[] = {{0, a, 0}, {0, b, 1}, {0, c, -1}, {1, a, -1}, {2, b, 2}, {2, c, 3}, {2, a, -1}, {3, b, -1}};
  for (const Case& t : cases)
  {
    SCOPED_TRACE(t.mGroup);
    ASSERT_EQ(ahead.Find(t.mGroup, t.mOrigin), t.mIndex);
    if (t.mIndex >= 0)
    {
      EXPECT_EQ(ahead.Cells(t.mIndex)[0], 10 * t.mGroup + uint64_t(t.mIndex));
    }
  }
}

class TunnelDigTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_EQ(mTree.SetWorldSize(256), 0);
    mTree.SetTerrainSource(&mRock);
  }

  // Every cell of the built chunks around the box is air exactly where the tunnel contains it,
  // and every such cell lies in a built chunk.
  void ExpectDugExactly(const Tunnel& tunnel, Ipt3 low, Ipt3 high)
  {
    const Fpt3 d = tunnel.mEnd - tunnel.mStart;
    int dug = 0;
    for (int32_t z = low.mZ; z <= high.mZ; ++z)
      for (int32_t y = low.mY; y <= high.mY; ++y)
        for (int32_t x = low.mX; x <= high.mX; ++x)
        {
          const Ipt3 cell(x, y, z);
          const bool inside = tunnel.Contains(cell, d, d.Scaler(), mMap);
          ServerVoxelOctTreeBranch* leaf = mTree.FindLeaf(cell);
          // A dug cell without a chunk would mean the flood stopped too early, so that is checked
          // apart from the voxel values.
          if (inside)
          {
            ASSERT_TRUE(leaf && leaf->mChunk) << x << ", " << y << ", " << z;
            ++dug;
          }
          if (leaf && leaf->mChunk)
          {
            EXPECT_EQ(mTree.GetCellVoxel(cell) == 0, inside) << x << ", " << y << ", " << z;
          }
        }
    // Keeps the check from passing on a box that the tunnel misses.
    EXPECT_GT(dug, 100);
  }

  // mFlood is built from mTree and mEngine and the tree points at mRock, so those are declared
  // before their users and destroyed after them.
  WorldMap mMap;
  SolidRock mRock;
  ServerVoxelOctTree mTree;
  EngineThread mEngine;
  ChunkFlood mFlood{mTree, mEngine};
};

TEST_F(TunnelDigTest, AShortTunnelIsOneCapsuleAcrossChunksWithoutDraws)
{
  const Tunnel tunnel = MakeTunnel(Fpt3(10.5f, 10.0f, 9.0f), Fpt3(22.0f, 14.0f, 12.0f), 4.0f, 6.5f);
  Random::Seed(99);
  // Takes the first number of the sequence and then seeds again. If it is still next after the
  // dig, no random number was drawn.
  const int next = Random::Next();
  Random::Seed(99);
  std::lock_guard lock(mEngine.mLock);
  std::vector<Tunnel> pieces;
  // The tunnel is about 12.5 cells long, below the piece length of 20, so it stays whole.
  tunnel.Subdivide(20.0f, 0.3f, 0.3f, pieces);
  ASSERT_EQ(pieces.size(), 1u);
  ASSERT_EQ(Tunnel::Dig(pieces, mFlood, mMap), 0);
  EXPECT_EQ(Random::Next(), next);
  ExpectDugExactly(tunnel, Ipt3(-16, -16, -16), Ipt3(47, 47, 47));
  // The flood marks are gone.
  std::vector<ServerVoxelOctTreeBranch*> leaves;
  mTree.mRoot.CollectBranchesAtLevel(leaves, Ipt3(-128, -128, -128), Ipt3(127, 127, 127), 1);
  for (ServerVoxelOctTreeBranch* leaf : leaves)
    EXPECT_FALSE(leaf->mCaveMark);
}

TEST_F(TunnelDigTest, ALongTunnelIsDugFromEndToEnd)
{
  // About 175 cells long, so it is split into pieces. The course between them is not a plain
  // capsule, which is why only the two ends are checked for air.
  const Tunnel tunnel = MakeTunnel(Fpt3(-60, -50, -40), Fpt3(60, 50, 40), 3.0f, 8.0f);
  Random::Seed(7);
  std::lock_guard lock(mEngine.mLock);
  std::vector<Tunnel> pieces;
  tunnel.Subdivide(20.0f, 0.3f, 0.3f, pieces);
  ASSERT_EQ(Tunnel::Dig(pieces, mFlood, mMap), 0);
  // Both ends are open, and the pieces between them flooded many chunks.
  EXPECT_EQ(mTree.GetCellVoxel(Ipt3(-60, -50, -40)), 0u);
  EXPECT_EQ(mTree.GetCellVoxel(Ipt3(60, 50, 40)), 0u);
  EXPECT_GT(mFlood.ChunkCount(), 20u);
}

TEST_F(TunnelDigTest, ATunnelOutsideTheTreeDigsNothingAndIsLogged)
{
  LogCapture log;
  const Tunnel tunnel = MakeTunnel(Fpt3(300, 0, 0), Fpt3(310, 0, 0), 4.0f, 4.0f);
  std::lock_guard lock(mEngine.mLock);
  ASSERT_EQ(Tunnel::Dig({tunnel}, mFlood, mMap), 0);
  // The tree covers -128 to 127, so x = 300 lies outside. The log names the chunk origin, 300
  // rounded down to a multiple of 16, which is 288.
  EXPECT_TRUE(log.Contains("Tunnel creation failure at X:288 Y:0 Z:0"));
  for (ServerVoxelOctTreeBranch* child : mTree.mRoot.mChildren)
    EXPECT_EQ(child, nullptr);
}
} // namespace
