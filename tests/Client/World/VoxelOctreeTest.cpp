#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Support/ChunkFill.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// A chunk record at a chunk origin holding one value everywhere (or `value` + the cell's x when
// `graded`).
VoxelChunkData* MakeRecord(Ipt3 origin, uint32_t value, uint32_t mask = 0)
{
  VoxelChunkData* record = VoxelChunkData::Create();
  record->mVoxels.mOrigin = origin;
  FillChunkCells(record->mVoxels, [value](Ipt3) { return value; });
  record->mPosition = origin + Ipt3(8, 8, 8);
  record->mNeighbourMask = mask;
  return record;
}

class VoxelOctreeTest : public testing::Test
{
protected:
  VoxelOctreeTest()
  {
    mMap.mColumnGridWidth = 2;
    mMap.mColumnGridHeight = 2;
    // The column grid covers the outer bounds.
    mMap.mOuterMin = Fpt3(-64, -64, 0);
    mMap.mOuterMax = Fpt3(0, 0, 0);
    mMap.mColumnHeights = {10, 20, 30, 40};
  }

  // Inserts a record; false when the tree took it.
  bool Insert(VoxelChunkData* record)
  {
    bool replaced = mTree->SetChunkData(record);
    if (replaced)
      VoxelChunkData::Destroy(record);
    return replaced;
  }

  WorldMap mMap;
  std::unique_ptr<VoxelOctree> mTree = std::make_unique<VoxelOctree>(&mMap);
};
} // namespace

TEST_F(VoxelOctreeTest, RootLevelFollowsTheHalfExtent)
{
  EXPECT_EQ(mTree->mLevel, 11);
  EXPECT_EQ(VoxelOctree(nullptr, 16).mLevel, 2);
  EXPECT_EQ(VoxelOctree(nullptr, 8).mLevel, 1);
}

TEST_F(VoxelOctreeTest, NewChunkIsStoredAndMarksItsNeighbourhood)
{
  EXPECT_FALSE(Insert(MakeRecord(Ipt3(32, 0, -16), 7)));
  const VoxelOcttreeBranch* leaf = mTree->FindLeaf(Ipt3(40, 8, -8));
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->mCentre, Ipt3(40, 8, -8));
  EXPECT_TRUE(leaf->mPending && leaf->mDirty && leaf->mRunNeighborCheck);
  EXPECT_TRUE(mTree->mPending);
  Ipt3 position(2 * 33, 2 * 5, 2 * -3);
  EXPECT_EQ(mTree->GetVoxel(position), 7u);
  EXPECT_EQ(position, Ipt3(33, 5, -3));

  // A chunk that arrives later marks its neighbours again, and no other chunk.
  Insert(MakeRecord(Ipt3(64, 0, -16), 7));
  std::vector<VoxelOcttreeBranch*> leaves;
  mTree->CollectLevel(leaves, 1);
  ASSERT_EQ(leaves.size(), 2u);
  for (VoxelOcttreeBranch* branch : leaves)
    branch->mRunNeighborCheck = false;
  Insert(MakeRecord(Ipt3(48, 0, -16), 7));
  leaves.clear();
  mTree->CollectLevel(leaves, 1);
  ASSERT_EQ(leaves.size(), 3u);
  for (VoxelOcttreeBranch* branch : leaves)
    EXPECT_TRUE(branch->mRunNeighborCheck) << branch->mCentre.mX;
  Insert(MakeRecord(Ipt3(96, 0, -16), 7));
  for (VoxelOcttreeBranch* branch : leaves)
    branch->mRunNeighborCheck = false;
  Insert(MakeRecord(Ipt3(112, 0, -16), 7));
  for (VoxelOcttreeBranch* branch : leaves)
    EXPECT_FALSE(branch->mRunNeighborCheck) << branch->mCentre.mX;
}

TEST_F(VoxelOctreeTest, RepeatedChunkReplacesVoxelsKeepsMaskAndLeavesNeighboursAlone)
{
  Insert(MakeRecord(Ipt3(0, 0, 0), 7, 0x2000));
  Insert(MakeRecord(Ipt3(16, 0, 0), 7, 0x2000));
  std::vector<VoxelOcttreeBranch*> leaves;
  mTree->CollectLevel(leaves, 1);
  for (VoxelOcttreeBranch* branch : leaves)
    branch->mRunNeighborCheck = false;

  VoxelChunkData* second = MakeRecord(Ipt3(0, 0, 0), 9, 0x7FFFFFF);
  EXPECT_TRUE(mTree->SetChunkData(second));
  // The caller's record now holds the old voxels and goes back to the pool.
  EXPECT_EQ(second->mVoxels.Get(0, 0, 0), 7u);
  VoxelChunkData::Destroy(second);

  const VoxelOcttreeBranch* leaf = mTree->FindLeaf(Ipt3(1, 1, 1));
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->mData->mVoxels.Get(1, 1, 1), 9u);
  EXPECT_EQ(leaf->mData->mNeighbourMask, 0x2000u);
  for (VoxelOcttreeBranch* branch : leaves)
    EXPECT_FALSE(branch->mRunNeighborCheck) << branch->mCentre.mX;
}

TEST_F(VoxelOctreeTest, MarkDirtyReachesTheRegionsTheBoxTouchesInEitherCornerOrder)
{
  for (int x : {0, 32, 64})
    Insert(MakeRecord(Ipt3(x, 0, 0), 5));
  std::vector<VoxelOcttreeBranch*> regions;
  mTree->CollectLevel(regions, 2);
  ASSERT_EQ(regions.size(), 3u);
  for (VoxelOcttreeBranch* region : regions)
    region->mDirty = false;

  // The chunk at x = 32 grown by one cell touches the regions at 0 and 32, not the one at 64.
  mTree->MarkDirty(Ipt3(48, 17, 17), Ipt3(31, -1, -1), 2);
  for (VoxelOcttreeBranch* region : regions)
    EXPECT_EQ(region->mDirty, region->mCentre.mX < 64) << region->mCentre.mX;
}

TEST_F(VoxelOctreeTest, NeighbourMaskCountsTheBranchesAround)
{
  for (int z = -16; z <= 16; z += 16)
    for (int y = -16; y <= 16; y += 16)
      for (int x = -16; x <= 16; x += 16)
        Insert(MakeRecord(Ipt3(x, y, z), 5));
  Insert(MakeRecord(Ipt3(400, 400, 400), 5));
  EXPECT_EQ(mTree->GetNeighbourMask(*mTree->FindLeaf(Ipt3(0, 0, 0))), 0x07FFFFFFu);
  EXPECT_EQ(mTree->GetNeighbourMask(*mTree->FindLeaf(Ipt3(400, 400, 400))), 0x00002000u);
  // The corner chunk at (-16, -16, -16) sees itself (13), +x (14), +y (16), +x+y (17), and so on.
  EXPECT_EQ(mTree->GetNeighbourMask(*mTree->FindLeaf(Ipt3(-16, -16, -16))),
    (1u << 13) | (1u << 14) | (1u << 16) | (1u << 17) | (1u << 22) | (1u << 23) | (1u << 25) | (1u << 26));
}

TEST_F(VoxelOctreeTest, LookupsAtTheWorldsEdgeAndInUnloadedChunks)
{
  struct Case
  {
    Ipt3 cell;
    uint32_t material;
  };
  // Columns of the map: x, y in [-64, -32) is 10 units high, [-32, 0) 20; the next row 30, 40.
  const Case cases[] = {
    {Ipt3(-20, -20, 5), 5},  // 2z = 10, the column's height: ground
    {Ipt3(-20, -20, 6), 0},  // above it: air
    {Ipt3(-5, -20, 10), 5},  // column 2 (height 20)
    {Ipt3(-5, -5, 20), 5},   // column 4 (height 40)
    {Ipt3(-5, -5, 21), 0},
    {Ipt3(500, 500, 20), 5}, // outside the bounds: the edge column (40)
    {Ipt3(8192, 0, -100), 0},
    {Ipt3(0, -8192, -100), 0},
    {Ipt3(0, 0, 8192), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mTree->GetMaterialAt(c.cell), c.material) << c.cell.mX << " " << c.cell.mY << " " << c.cell.mZ;

  Insert(MakeRecord(Ipt3(-8192, -16, -16), 9));
  EXPECT_EQ(mTree->GetMaterialAt(Ipt3(-8191, -1, -1)), 9u);
  EXPECT_EQ(mTree->GetMaterialAt(Ipt3(-8192, -1, -1)), 0u);
  EXPECT_EQ(mTree->GetMaterialAtPosition(Ipt3(-16382, -1, -1)), 9u);
  Ipt3 edge(-16384, -2, -2);
  EXPECT_EQ(mTree->GetVoxel(edge), 0u);
  // An unloaded cell reads 0 for GetVoxel, whatever the map says.
  Ipt3 unloaded(-40, -40, 0);
  EXPECT_EQ(mTree->GetVoxel(unloaded), 0u);
}

TEST_F(VoxelOctreeTest, RaycastStopsAtTheFirstLoadedSolidPosition)
{
  Insert(MakeRecord(Ipt3(16, 0, 0), 6));
  Fpt3 direction(3, 0, 0);
  Ipt3 position;
  uint32_t voxel = 0;
  ASSERT_TRUE(RaycastVoxels(*mTree, direction, Fpt3(0.5f, 1.5f, 1.5f), Fpt3(100, 1.5f, 1.5f), position, voxel));
  EXPECT_EQ(position, Ipt3(32, 1, 1));
  EXPECT_EQ(voxel, 6u);
  EXPECT_FLOAT_EQ(direction.mX, 1.0f);

  // Too short a direction is zeroed and only the start is examined.
  Fpt3 tiny(0.005f, 0, 0);
  EXPECT_FALSE(RaycastVoxels(*mTree, tiny, Fpt3(30.5f, 1.5f, 1.5f), Fpt3(100, 1.5f, 1.5f), position, voxel));
  EXPECT_EQ(tiny, Fpt3(0, 0, 0));
  EXPECT_TRUE(RaycastVoxels(*mTree, tiny, Fpt3(33.5f, 1.5f, 1.5f), Fpt3(100, 1.5f, 1.5f), position, voxel));
  // Missing the chunk altogether.
  Fpt3 up(0, 0, 1);
  EXPECT_FALSE(RaycastVoxels(*mTree, up, Fpt3(0.5f, 1.5f, 1.5f), Fpt3(0.5f, 1.5f, 200), position, voxel));
}
