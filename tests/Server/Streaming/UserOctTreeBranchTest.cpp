#include "Server/Streaming/UserOctTreeBranch.h"

#include "Server/Engine/GameClock.h"
#include "Server/Voxels/ServerVoxelOctTree.h"

#include <vector>

#include <gtest/gtest.h>

namespace
{
// A world of 4 x 4 x 4 chunks around the origin (cells -32 to 31).
class UserOctTreeBranchTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    gGameClock = 500;
    ASSERT_EQ(mTree.SetWorldSize(128), 0);
    ASSERT_EQ(mTree.UpdateRegion(Ipt3(-64, -64, -64), Ipt3(63, 63, 63)), 0);
  }

  ServerVoxelOctTree mTree;
};

TEST_F(UserOctTreeBranchTest, PointOnTheCentrePlaneBelongsToTheUpperSide)
{
  UserOctTreeBranch root(&mTree.mRoot);
  std::vector<UserOctTreeBranch*> out;
  root.CollectChunks(out, Ipt3(0, 0, 0), Ipt3(0, 0, 0), 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->mCentre, Ipt3(8, 8, 8));
  EXPECT_TRUE(out[0]->mQueued);

  // Already queued: not collected again.
  out.clear();
  root.CollectChunks(out, Ipt3(0, 0, 0), Ipt3(-1, -1, -1), 1);
  EXPECT_EQ(out.size(), 7u);
}

TEST_F(UserOctTreeBranchTest, ParentStampIsTheOldestOfAllEightChildren)
{
  UserOctTreeBranch root(&mTree.mRoot);
  std::vector<UserOctTreeBranch*> out;
  // The eight leaves of the level-2 branch around cell (16, 16, 16).
  root.CollectChunks(out, Ipt3(0, 0, 0), Ipt3(31, 31, 31), 1);
  ASSERT_EQ(out.size(), 8u);
  UserOctTreeBranch* parent = out[0]->mParent;
  ASSERT_NE(parent, nullptr);
  for (size_t i = 0; i < out.size(); ++i)
  {
    out[i]->mQueued = false;
    out[i]->MarkSent(600 + static_cast<int64_t>(i), 1);
    EXPECT_EQ(parent->mSentStamps[0], i + 1 < out.size() ? -1 : 600);
  }
  // Nothing newer in the world: the query does not come down again.
  out.clear();
  root.CollectChunks(out, Ipt3(0, 0, 0), Ipt3(31, 31, 31), 1);
  EXPECT_TRUE(out.empty());

  // One chunk changes: only it is due.
  gGameClock = 700;
  ASSERT_EQ(mTree.UpdateRegion(Ipt3(10, 10, 10), Ipt3(10, 10, 10)), 0);
  root.CollectChunks(out, Ipt3(0, 0, 0), Ipt3(31, 31, 31), 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->mCentre, Ipt3(8, 8, 8));
}
} // namespace
