/*
 * Gives the voxel tree's branches and chunks their pooled storage, and answers questions about a
 * subtree by recursing through mChildren. A chunk goes back to its pool when its branch is
 * destroyed, so deleting a branch ends both. Remove asks HoldsChunk before it unlinks anything,
 * while the neighbour mask is found from the root down.
 */
#include "Server/Voxels/ServerVoxelOctTreeBranch.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/ObjectPool.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/World/VoxelChunk.h"

#include <new>
#include <vector>

namespace
{
// Created on first use and destroyed at process exit, after every tree.
ObjectPool<ServerVoxelOctTreeBranch>& BranchPool()
{
  static ObjectPool<ServerVoxelOctTreeBranch> pool;
  return pool;
}

ObjectPool<VoxelChunk>& ChunkPool()
{
  static ObjectPool<VoxelChunk> pool;
  return pool;
}
} // namespace

ServerVoxelOctTreeBranch::~ServerVoxelOctTreeBranch()
{
  DestroyChunk(mChunk);
  mChunk = nullptr;
}

void* ServerVoxelOctTreeBranch::operator new(std::size_t size)
{
  // Pool slots are sized for exactly this class, so a request for another size never reaches the
  // pool.
  if (size != sizeof(ServerVoxelOctTreeBranch))
    throw std::bad_alloc();
  return BranchPool().Allocate();
}

void ServerVoxelOctTreeBranch::operator delete(void* branch)
{
  if (branch)
    BranchPool().Release(branch);
}

VoxelChunk* ServerVoxelOctTreeBranch::CreateChunk(Ipt3 origin)
{
  VoxelChunk* chunk = ChunkPool().Create();
  chunk->mOrigin = origin;
  return chunk;
}

void ServerVoxelOctTreeBranch::DestroyChunk(VoxelChunk* chunk)
{
  ChunkPool().Destroy(chunk);
}

bool ServerVoxelOctTreeBranch::Contains(Ipt3 cell) const
{
  // 64-bit, so centre plus or minus half cannot overflow near the int32 limits. The cube is
  // half-open: a leaf centred at 8 holds cells 0 to 15, not 16.
  int64_t half = HalfSize();
  auto inside = [half](int32_t centre, int32_t c) { return int64_t(c) >= centre - half && int64_t(c) < centre + half; };
  return inside(mCentre.mX, cell.mX) && inside(mCentre.mY, cell.mY) && inside(mCentre.mZ, cell.mZ);
}

int32_t ServerVoxelOctTreeBranch::ComputeNeighbourMask(ServerVoxelOctTreeBranch& root)
{
  int32_t d = int32_t(16) << (mLevel - 1);
  std::vector<ServerVoxelOctTreeBranch*> found;
  Ipt3 span(d, d, d);
  root.CollectBranchesAtLevel(found, mCentre - span, mCentre + span, mLevel);
  // Maps offsets -d, 0 and +d to 0, 1 and 2, so a neighbour at +d in x alone sets bit 2 + 3 + 9 =
  // 14. Other offsets would also map to 2: the centres found must lie on this level's grid, at
  // most one edge away.
  auto step = [d](int32_t centre, int32_t other) { return other == centre - d ? 0 : (other == centre ? 1 : 2); };
  int32_t mask = 0;
  for (const ServerVoxelOctTreeBranch* branch : found)
  {
    int bit = step(mCentre.mX, branch->mCentre.mX) + 3 * step(mCentre.mY, branch->mCentre.mY) +
      9 * step(mCentre.mZ, branch->mCentre.mZ);
    mask |= int32_t(1) << bit;
  }
  return mask;
}

bool ServerVoxelOctTreeBranch::HoldsChunk() const
{
  if (mChunk)
    return true;
  for (const ServerVoxelOctTreeBranch* child : mChildren)
    if (child && child->HoldsChunk())
      return true;
  return false;
}

int ServerVoxelOctTreeBranch::Remove()
{
  if (!mParent)
  {
    LOG_ERROR("The root of the voxel tree cannot be removed");
    return -1;
  }
  if (HoldsChunk())
  {
    LOG_ERROR("A voxel tree branch that holds terrain cannot be removed");
    return -1;
  }
  // Kept in a local because no member may be read after `delete this`; the parent's slot is
  // cleared while mCentre still exists to find it.
  ServerVoxelOctTreeBranch* parent = mParent;
  parent->mChildren[parent->Octant(mCentre)] = nullptr;
  delete this;
  for (const ServerVoxelOctTreeBranch* child : parent->mChildren)
    if (child)
      return 0;
  if (parent->mParent)
    return parent->Remove();
  return 0;
}

uint32_t ServerVoxelOctTreeBranch::WriteLeaves(PacketData& packet) const
{
  if (mLevel == 1)
  {
    if (!mChunk)
      return 0;
    packet.AddInt(mCentre.mX);
    packet.AddInt(mCentre.mY);
    packet.AddInt(mCentre.mZ);
    mChunk->Write(packet);
    return 1;
  }
  uint32_t count = 0;
  for (const ServerVoxelOctTreeBranch* child : mChildren)
    if (child)
      count += child->WriteLeaves(packet);
  return count;
}
