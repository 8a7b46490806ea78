#include "VoxelTestWorld.h"

#include "Server/Engine/GameClock.h"
#include "Shared/Foundation/PacketData.h"
#include "Support/LogCapture.h"

#include <algorithm>

namespace
{
class ServerVoxelOctTreeTest : public VoxelTestWorld
{
protected:
  void TearDown() override { gGameClock = 0; }
};

// Takes cell coordinates, not world units, and gives null where no leaf has been built.
ServerVoxelOctTreeBranch* Leaf(ServerVoxelOctTree& tree, Ipt3 cell)
{
  return tree.FindLeaf(cell);
}
} // namespace

TEST(ServerVoxelOctTreeSizing, RootLevelFollowsTheLargestMapSize)
{
  // The level is floor(log2(size)) - 3, held between 1 and kMaxLevel: 63 gives 5 - 3 = 2 and 64
  // gives 6 - 3 = 3. A root of level n is 8 << n cells wide, so 64 gives a root of exactly 64
  // cells, while 4095 falls back to one of 2048.
  const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {31, 1}, {32, 2}, {63, 2}, {64, 3}, {4096, 9}, {4095, 8},
    {INT32_MAX, ServerVoxelOctTree::kMaxLevel}};
  for (auto [size, level] : cases)
    EXPECT_EQ(ServerVoxelOctTree::LevelForSize(size), level) << size;
}

TEST(ServerVoxelOctTreeSizing, SizingSetsTheGuardAndEmptiesTheTree)
{
  LogCapture log;
  ServerVoxelOctTree tree;
  // A tree that has not been sized yet must still answer reads, with 0.
  EXPECT_EQ(tree.GetVoxelAt(Ipt3(0, 0, 0)), 0u);
  ASSERT_EQ(tree.SetWorldSize(64), 0);
  EXPECT_EQ(tree.mExtent, 64);
  EXPECT_EQ(tree.mRoot.mLevel, 3);
  // Both corners are the same point, which still builds the one leaf around it; without that leaf
  // the set below would be lost.
  ASSERT_EQ(tree.UpdateRegion(Ipt3(0, 0, 0), Ipt3(0, 0, 0)), 0);
  tree.SetVoxelAt(Ipt3(0, 0, 0), 9);
  EXPECT_EQ(tree.GetVoxelAt(Ipt3(0, 0, 0)), 9u);
  // Setting the same size again is no shortcut: it still drops the built leaf. Child 7 is the
  // octant on the positive side of all three axes, where cell 0,0,0 lives.
  ASSERT_EQ(tree.SetWorldSize(64), 0);
  EXPECT_EQ(tree.GetVoxelAt(Ipt3(0, 0, 0)), 0u);
  EXPECT_EQ(tree.mRoot.mChildren[7], nullptr);
  EXPECT_EQ(tree.SetWorldSize(-1), -1);
}

// The tree's chunk is the shared chunk: its record and digest are the shared record's.
TEST_F(ServerVoxelOctTreeTest, ChunkRecordAndDigestAreTheSharedChunks)
{
  // World 10,12,14 is cell 5,6,7, which is also its place inside the chunk because the chunk
  // starts at cell 0,0,0.
  Put(Ipt3(10, 12, 14), 7);
  mTree.SetVoxelAt(Ipt3(0, 0, 0), 9);
  ServerVoxelOctTreeBranch* leaf = Leaf(mTree, Ipt3(5, 6, 7));
  ASSERT_NE(leaf, nullptr);
  ASSERT_NE(leaf->mChunk, nullptr);
  EXPECT_EQ(leaf->mChunk->mOrigin, Ipt3(0, 0, 0));
  EXPECT_EQ(leaf->mCentre, Ipt3(8, 8, 8));

  VoxelChunk copy;
  copy.mOrigin = Ipt3(0, 0, 0);
  // Writes each cell explicitly so that the whole record is defined before the two are compared
  // byte for byte.
  for (int z = 0; z < 16; ++z)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        copy.SetVoxel(x, y, z, 0);
  copy.SetVoxel(5, 6, 7, 7);
  copy.SetVoxel(0, 0, 0, 9);
  PacketData ours;
  PacketData shared;
  leaf->mChunk->Write(ours);
  copy.Write(shared);
  EXPECT_TRUE(ours.mData == shared.mData);
  EXPECT_EQ(leaf->mChunk->GetHash(), copy.GetHash());
}

// GetHash computes the digest on demand and keeps it until a set clears mHashValid. A set clears
// the flag without comparing values, so even rewriting the same 6 costs a new computation.
TEST_F(ServerVoxelOctTreeTest, DigestIsComputedOncePerChange)
{
  Put(Ipt3(0, 0, 0), 6);
  VoxelChunk* chunk = Leaf(mTree, Ipt3(0, 0, 0))->mChunk;
  uint64_t first = chunk->GetHash();
  EXPECT_TRUE(chunk->mHashValid);
  EXPECT_EQ(chunk->GetHash(), first);
  mTree.SetVoxelAt(Ipt3(0, 0, 0), 6); // same value: the digest is taken again and is unchanged
  EXPECT_FALSE(chunk->mHashValid);
  EXPECT_EQ(chunk->GetHash(), first);
  mTree.SetVoxelAt(Ipt3(0, 0, 0), 8);
  EXPECT_NE(chunk->GetHash(), first);
}

TEST_F(ServerVoxelOctTreeTest, GuardExtentAndRootLimitReads)
{
  // Guard 256 cells, root -128..127: a leaf at the root's edge reads, one past it never does.
  Put(Ipt3(-256, 0, 0), 9);
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(-256, 0, 0)), 9u);
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(254, 0, 0)), 0u);
  // Narrowing the guard by hand to 128 puts it inside reach of the root's edge. The guard is
  // exclusive, so cell -128 is refused although its chunk still holds the 9.
  mTree.mExtent = 128;
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(-256, 0, 0)), 0u); // cell -128 = -d
  EXPECT_EQ(mTree.GetCellVoxel(Ipt3(-128, 0, 0)), 9u); // the cell lookup has no guard
  Put(Ipt3(-254, 0, 0), 7);
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(-254, 0, 0)), 7u); // cell -127 = -(d - 1)
  // Cells outside the root never reach a chunk, with or without the cache.
  for (int32_t x : {256, 300, -258, INT32_MAX, INT32_MIN})
  {
    EXPECT_EQ(mTree.GetCellVoxel(Ipt3(x, 0, 0)), 0u) << x;
    // These writes must vanish rather than wrap round into a real chunk; the check after the loop
    // looks for damage to the edge cell.
    mTree.SetCellVoxel(Ipt3(x, 0, 0), 5);
  }
  EXPECT_EQ(mTree.GetCellVoxel(Ipt3(-128, 0, 0)), 9u);
}

TEST_F(ServerVoxelOctTreeTest, CacheFollowsTheLastChunkFound)
{
  Put(Ipt3(0, 0, 0), 6);
  Put(Ipt3(64, 0, 0), 7);
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(0, 0, 0)), 6u);
  EXPECT_EQ(mTree.mLastChunkKey, Ipt3(0, 0, 0));
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(64, 0, 0)), 7u);
  // The key is the cell divided by 16, rounded down: world 64 is cell 32, which gives key 2.
  EXPECT_EQ(mTree.mLastChunkKey, Ipt3(2, 0, 0));
  // A miss leaves the cache alone.
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(-200, -200, -200)), 0u);
  EXPECT_EQ(mTree.mLastChunkKey, Ipt3(2, 0, 0));
  // The cache still points at the other chunk here, so a lookup that trusted it without comparing
  // keys would return 7.
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(0, 0, 0)), 6u);
}

TEST_F(ServerVoxelOctTreeTest, SetsWithoutAChunkDoNothing)
{
  // No region was updated first, so there is no chunk to write to, and a set does not create one.
  mTree.SetVoxelAt(Ipt3(0, 0, 0), 9);
  EXPECT_EQ(Leaf(mTree, Ipt3(0, 0, 0)), nullptr);
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(0, 0, 0)), 0u);
}

TEST_F(ServerVoxelOctTreeTest, UpdateRegionBuildsStampsAndQueues)
{
  gGameClock = 1234;
  // The corners are mixed on purpose: each axis is ordered separately, so z may run from low to
  // high while x and y run the other way.
  ASSERT_EQ(mTree.UpdateRegion(Ipt3(30, 30, -2), Ipt3(-2, -2, 30)), 0);
  // Cells -1..15 on each axis: the chunks with keys -1 and 0, 8 leaves.
  EXPECT_EQ(mTerrain.mFilled, 8);
  EXPECT_EQ(mWater.mQueued.size(), 8u);
  for (ServerVoxelOctTreeBranch* leaf : mWater.mQueued)
  {
    ASSERT_NE(leaf->mChunk, nullptr);
    EXPECT_EQ(leaf->mChangeStamp, 1234);
    for (ServerVoxelOctTreeBranch* up = leaf->mParent; up; up = up->mParent)
      EXPECT_EQ(up->mChangeStamp, 1234);
  }
  EXPECT_EQ(mTree.mRoot.mChangeStamp, 1234);
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(0, 0, -2)), 5u);
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(0, 0, 0)), 0u);

  // A later edit raises the stamps of its leaf and ancestors only; no chunk is built again.
  gGameClock = 2000;
  // The small box around 4,4,4 stays inside the chunk with key 0,0,0, so one leaf of the eight is
  // stamped again.
  ASSERT_EQ(mTree.UpdateAround(Ipt3(4, 4, 4), 1), 0);
  EXPECT_EQ(mTerrain.mFilled, 8);
  ServerVoxelOctTreeBranch* edited = Leaf(mTree, Ipt3(2, 2, 2));
  ServerVoxelOctTreeBranch* other = Leaf(mTree, Ipt3(-1, -1, -1));
  EXPECT_EQ(edited->mChangeStamp, 2000);
  EXPECT_EQ(edited->mParent->mChangeStamp, 2000);
  EXPECT_EQ(mTree.mRoot.mChangeStamp, 2000);
  // The root and shared ancestors carry the newest stamp below them, while an untouched leaf keeps
  // its own. A reader can therefore skip a branch whose stamp is old.
  EXPECT_EQ(other->mChangeStamp, 1234);
  EXPECT_LT(other->mChangeStamp, edited->mChangeStamp);
}

TEST_F(ServerVoxelOctTreeTest, NeighbourMasksNameTheLeavesAround)
{
  ASSERT_EQ(mTree.UpdateRegion(Ipt3(0, 0, 0), Ipt3(0, 0, 0)), 0);
  ServerVoxelOctTreeBranch* centre = Leaf(mTree, Ipt3(0, 0, 0));
  // A mask has one bit for each place in the 3 x 3 x 3 block around a branch. Bit 13 is the branch
  // itself, and a step along x adds or takes away 1.
  EXPECT_EQ(centre->mNeighbourMask, 1 << 13);
  // A new leaf at +x updates both masks.
  ASSERT_EQ(mTree.UpdateRegion(Ipt3(32, 0, 0), Ipt3(32, 0, 0)), 0);
  // World 32 is cell 16, the first cell of the next chunk. It sees the centre leaf at -x, bit 12.
  ServerVoxelOctTreeBranch* east = Leaf(mTree, Ipt3(16, 0, 0));
  EXPECT_EQ(centre->mNeighbourMask, (1 << 13) | (1 << 14));
  EXPECT_EQ(east->mNeighbourMask, (1 << 13) | (1 << 12));
  // A diagonal neighbour below: -x, -y, -z is bit 0.
  ASSERT_EQ(mTree.UpdateRegion(Ipt3(-2, -2, -2), Ipt3(-2, -2, -2)), 0);
  EXPECT_EQ(centre->mNeighbourMask, (1 << 13) | (1 << 14) | 1);
  // The full recomputation agrees with the incremental one.
  int32_t before = centre->mNeighbourMask;
  mTree.ComputeNeighbourMasks();
  EXPECT_EQ(centre->mNeighbourMask, before);
  // The root has no neighbours at its own level, so only its own bit is set.
  EXPECT_EQ(mTree.mRoot.mNeighbourMask, 1 << 13);
}

// The whole-tree pass gives every branch, at every level, the mask its own neighbour search
// finds: sparse random trees with leaves on the root's faces, edges and corners.
TEST(ServerVoxelOctTreeMasks, WholeTreePassAgreesWithEachBranchsOwnSearch)
{
  for (int32_t level : {1, 2, 3, 5})
    for (unsigned seed = 0; seed < 4; ++seed)
    {
      ServerVoxelOctTree tree;
      // Sets the level directly, since the masks need only the shape of the tree and no chunks.
      tree.mRoot.mLevel = level;
      int32_t half = int32_t(4) << level; // the root spans [-half, half) cells
      uint32_t state = seed * 7919u + uint32_t(level);
      auto next = [&state](int32_t range) {
        // A fixed generator seeded from level and seed makes each failing tree repeatable. The low
        // 8 bits are dropped because they repeat after short periods in a generator of this kind.
        state = state * 1664525u + 1013904223u;
        return int32_t((state >> 8) % uint32_t(range));
      };
      // A level 1 root is itself the leaf, so it gets no branches and only its own mask is
      // compared.
      for (int i = 0; i < 40 && level > 1; ++i)
      {
        Ipt3 cell(next(2 * half) - half, next(2 * half) - half, next(2 * half) - half);
        // Random cells seldom touch the boundary, so every fourth one is forced there: i = 0, 8,
        // 16 to the low x face and i = 4, 12, 20 to the high one.
        if (i % 4 == 0)
          cell.mX = i % 8 ? half - 1 : -half; // on a face of the root
        tree.mRoot.GetOrCreateBranchAtLevel(cell, 1);
      }
      tree.ComputeNeighbourMasks();
      std::vector<ServerVoxelOctTreeBranch*> branches{&tree.mRoot};
      // Walks by index because push_back may move the vector's storage while the loop is running.
      for (size_t i = 0; i < branches.size(); ++i)
        for (ServerVoxelOctTreeBranch* child : branches[i]->mChildren)
          if (child)
            branches.push_back(child);
      for (ServerVoxelOctTreeBranch* branch : branches)
        EXPECT_EQ(branch->mNeighbourMask, branch->ComputeNeighbourMask(tree.mRoot))
          << "level " << level << " seed " << seed << " branch level " << branch->mLevel << " at " << branch->mCentre.mX
          << "," << branch->mCentre.mY << "," << branch->mCentre.mZ;
    }
}

TEST_F(ServerVoxelOctTreeTest, UpdateRegionRefusesBoxesOutsideTheWorldBeforeBuilding)
{
  LogCapture log;
  const std::pair<Ipt3, Ipt3> boxes[] = {
    {Ipt3(0, 0, 0), Ipt3(256, 0, 0)},             // past the root
    {Ipt3(-1000000, 0, 0), Ipt3(0, 0, 0)},        // far outside
    {Ipt3(INT32_MIN, INT32_MIN, INT32_MIN), Ipt3(INT32_MAX, INT32_MAX, INT32_MAX)},
  };
  for (auto [a, b] : boxes)
    EXPECT_EQ(mTree.UpdateRegion(a, b), -1);
  // Adding the radius to INT32_MAX would overflow a 32-bit sum, so the box has to be checked in a
  // way that survives it.
  EXPECT_EQ(mTree.UpdateAround(Ipt3(INT32_MAX, 0, 0), 4), -1);
  EXPECT_EQ(mTree.UpdateAround(Ipt3(0, 0, 0), INT32_MAX), -1);
  // Refusal comes before any work: no chunk was filled and no branch was left behind.
  EXPECT_EQ(mTerrain.mFilled, 0);
  for (ServerVoxelOctTreeBranch* child : mTree.mRoot.mChildren)
    EXPECT_EQ(child, nullptr);
  EXPECT_TRUE(log.Contains("Voxel update refused"));
}

TEST(ServerVoxelOctTreeLimits, UpdateRegionRefusesMoreLeavesThanItMayBuild)
{
  LogCapture log;
  ServerVoxelOctTree tree;
  ASSERT_EQ(tree.SetWorldSize(4096), 0);
  // The box lies inside the world, whose root spans cells -2048 to 2047, so only its size can
  // refuse it. Cells -2000 to 2000 touch 251 chunks on each axis, nearly 16 million leaves.
  EXPECT_EQ(tree.UpdateRegion(Ipt3(-4000, -4000, -4000), Ipt3(4000, 4000, 4000)), -1);
  for (ServerVoxelOctTreeBranch* child : tree.mRoot.mChildren)
    EXPECT_EQ(child, nullptr);
}

TEST_F(ServerVoxelOctTreeTest, GetVoxelOrGroundAnswersFromColumnsWhereNoChunkExists)
{
  mTerrain.mGroundCell = 3; // column top at world z 4
  // World z 4 is cell 2, the last one below ground cell 3, and z 6 is cell 3, the first of air.
  EXPECT_EQ(mTree.GetVoxelOrGround(Ipt3(0, 0, 4)), 5u);
  EXPECT_EQ(mTree.GetVoxelOrGround(Ipt3(0, 0, 6)), 0u);
  // Building the chunk also fills its ground, so cell 1 still reads 5 below while the cell dug out
  // here reads 0.
  Put(Ipt3(0, 0, 0), 0);
  EXPECT_EQ(mTree.GetVoxelOrGround(Ipt3(0, 0, 0)), 0u); // the chunk answers now
  EXPECT_EQ(mTree.GetVoxelOrGround(Ipt3(0, 0, 2)), 5u);
  // World z -600 is cell -300, beyond the guard of 256, so the column is not asked although it
  // would be solid there.
  EXPECT_EQ(mTree.GetVoxelOrGround(Ipt3(0, 0, -600)), 0u); // outside the guard
}

TEST_F(ServerVoxelOctTreeTest, RemoveTakesEmptyParentsWithItUpToTheRoot)
{
  LogCapture log;
  ServerVoxelOctTreeBranch* leaf = mTree.mRoot.GetOrCreateBranchAtLevel(Ipt3(100, 100, 100), 1);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->mLevel, 1);
  // The leaf and its emptied ancestors are deleted here, so the pointer must not be used again.
  EXPECT_EQ(leaf->Remove(), 0);
  for (ServerVoxelOctTreeBranch* child : mTree.mRoot.mChildren)
    EXPECT_EQ(child, nullptr);

  // A sibling keeps the shared parent alive.
  ServerVoxelOctTreeBranch* a = mTree.mRoot.GetOrCreateBranchAtLevel(Ipt3(100, 100, 100), 1);
  // Cells 100 and 116 lie in chunks 6 and 7 along x, which are the two halves of one level 2
  // branch.
  ServerVoxelOctTreeBranch* b = mTree.mRoot.GetOrCreateBranchAtLevel(Ipt3(116, 100, 100), 1);
  ServerVoxelOctTreeBranch* parent = a->mParent;
  ASSERT_EQ(parent, b->mParent);
  EXPECT_EQ(a->Remove(), 0);
  EXPECT_EQ(mTree.FindLeaf(Ipt3(116, 100, 100)), b);
  EXPECT_EQ(mTree.FindLeaf(Ipt3(100, 100, 100)), nullptr);

  // Leaves with terrain and the root are refused.
  Put(Ipt3(0, 0, 0), 6);
  EXPECT_EQ(mTree.FindLeaf(Ipt3(0, 0, 0))->Remove(), -1);
  EXPECT_EQ(mTree.mRoot.Remove(), -1);
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(0, 0, 0)), 6u);
}

TEST_F(ServerVoxelOctTreeTest, AddBranchMovesTheChunkAndReplacesAnOccupiedLeaf)
{
  LogCapture log;
  // Builds a detached leaf as a loader would, with no parent. The centre is 8 cells from the
  // chunk's origin on each axis, so 24,8,-8 gives origin 16,0,-16, the cell that holds the value.
  // The test hands the pointer to AddBranch and does not use it again.
  auto loaded = [](Ipt3 centre, uint32_t value) {
    auto* branch = new ServerVoxelOctTreeBranch();
    branch->mLevel = 1;
    branch->mCentre = centre;
    branch->mChunk = ServerVoxelOctTreeBranch::CreateChunk(centre - Ipt3(8, 8, 8));
    branch->mChunk->SetVoxel(0, 0, 0, value);
    return branch;
  };
  mTree.AddBranch(loaded(Ipt3(24, 8, -8), 11));
  EXPECT_EQ(mTree.GetCellVoxel(Ipt3(16, 0, -16)), 11u);
  EXPECT_FALSE(log.Contains("Addbranch called on existing branch"));
  // A second leaf at the same centre is logged, and its chunk wins over the one already there.
  mTree.AddBranch(loaded(Ipt3(24, 8, -8), 12));
  EXPECT_TRUE(log.Contains("Addbranch called on existing branch"));
  EXPECT_EQ(mTree.GetCellVoxel(Ipt3(16, 0, -16)), 12u);
}

TEST(ServerVoxelOctTreeOneChunk, ARootOfLevelOneIsItsOwnLeaf)
{
  ServerVoxelOctTree tree;
  ASSERT_EQ(tree.SetWorldSize(16), 0);
  ASSERT_EQ(tree.mRoot.mLevel, 1);
  ASSERT_EQ(tree.UpdateRegion(Ipt3(-16, -16, -16), Ipt3(14, 14, 14)), 0);
  ASSERT_NE(tree.mRoot.mChunk, nullptr);
  // The root is centred on 0, so its one chunk starts at -8 and does not line up with the 16-cell
  // grid used for cache keys.
  EXPECT_EQ(tree.mRoot.mChunk->mOrigin, Ipt3(-8, -8, -8));
  tree.SetVoxelAt(Ipt3(-16, 14, 0), 6);
  EXPECT_EQ(tree.GetVoxelAt(Ipt3(-16, 14, 0)), 6u);
  // Neighbours of the root cell on the chunk grid share its cache key; they must read 0.
  EXPECT_EQ(tree.GetCellVoxel(Ipt3(-12, 7, 0)), 0u);
  EXPECT_EQ(tree.GetCellVoxel(Ipt3(-9, -9, -9)), 0u);
  EXPECT_EQ(tree.GetCellVoxel(Ipt3(8, 0, 0)), 0u);
}
