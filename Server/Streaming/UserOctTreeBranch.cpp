/*
 * Keeps one user's mirror of the world voxel tree and finds the chunks that user still needs.
 * CollectChunks and GetChild call each other down the tree, creating mirror branches as they go
 * and comparing sent stamps with the world's change stamps. MarkSent carries a chunk's new stamp
 * back up, which lets a later query skip whole subtrees.
 */
#include "Server/Streaming/UserOctTreeBranch.h"

#include "Server/Voxels/ServerVoxelOctTreeBranch.h"
#include "Shared/Foundation/ObjectPool.h"

#include <algorithm>
#include <new>

namespace
{
// Created on first use and kept until process exit, after every mirror.
ObjectPool<UserOctTreeBranch>& BranchPool()
{
  static ObjectPool<UserOctTreeBranch> pool;
  return pool;
}
} // namespace

UserOctTreeBranch::UserOctTreeBranch(ServerVoxelOctTreeBranch* world)
    : mWorld(world)
{
  if (world != nullptr)
  {
    mCentre = world->mCentre;
    mLevel = world->mLevel;
  }
}

void* UserOctTreeBranch::operator new(std::size_t size)
{
  if (size != sizeof(UserOctTreeBranch))
    throw std::bad_alloc();
  return BranchPool().Allocate();
}

void UserOctTreeBranch::operator delete(void* branch)
{
  // A null pointer must not reach the pool's free list.
  if (branch)
    BranchPool().Release(branch);
}

size_t UserOctTreeBranch::ReleasePoolChunks()
{
  return BranchPool().ReleaseFreeChunks();
}

void UserOctTreeBranch::CollectChunks(std::vector<UserOctTreeBranch*>& out, Ipt3 corner1, Ipt3 corner2, int level)
{
  if (mWorld == nullptr || level < 1 || level > kTargetLevels)
    return;
  int first = Octant(corner1);
  // Bits set here are the axes on which the box crosses this centre; the other axes must match the
  // first corner. With octants 1 and 3, straddling is 2, so only octants 1 and 3 are visited.
  int straddling = first ^ Octant(corner2);
  for (int octant = 0; octant < 8; ++octant)
    if (((octant ^ first) & ~straddling) == 0 && mWorld->mChildren[octant] != nullptr)
      GetChild(out, octant, corner1, corner2, level);
}

void UserOctTreeBranch::GetChild(std::vector<UserOctTreeBranch*>& out, int octant, Ipt3 corner1, Ipt3 corner2,
                                 int level)
{
  ServerVoxelOctTreeBranch* world = mWorld->mChildren[octant];
  UserOctTreeBranch* child = mChildren[octant];
  if (child == nullptr)
  {
    child = CreateChild(octant);
    if (child == nullptr)
      return;
    child->mCentre = world->mCentre;
    // Needed before the descent below, because CollectChunks returns at once on a branch without a
    // world link.
    child->mWorld = world;
  }
  // Equal stamps count as sent. A new branch holds -1, so any change stamp from 0 up gets it
  // visited.
  if (child->mSentStamps[level - 1] >= world->mChangeStamp)
    return;
  if (child->mLevel > level)
  {
    child->CollectChunks(out, corner1, corner2, level);
    return;
  }
  if (!child->mQueued)
  {
    child->mQueued = true;
    out.push_back(child);
  }
}

void UserOctTreeBranch::MarkSent(int64_t clock, int level)
{
  if (level < 1 || level > kTargetLevels)
    return;
  int index = level - 1;
  mSentStamps[index] = clock;
  for (UserOctTreeBranch* ancestor = mParent; ancestor != nullptr; ancestor = ancestor->mParent)
  {
    // If seven children hold 40 and the eighth goes from 30 to 50, the parent rises from 30 to 40.
    // An unchanged parent ends the climb, since nothing above it can change either.
    int64_t oldest = ancestor->OldestChildStamp(index);
    if (oldest == ancestor->mSentStamps[index])
      break;
    ancestor->mSentStamps[index] = oldest;
  }
}

int64_t UserOctTreeBranch::OldestChildStamp(int index) const
{
  int64_t oldest = INT64_MAX;
  for (const UserOctTreeBranch* child : mChildren)
  {
    if (child == nullptr)
      return -1;
    oldest = std::min(oldest, child->mSentStamps[index]);
  }
  return oldest;
}
