#pragma once
// One branch of the server's voxel octree. Level-1 branches are the leaves: each covers one
// 16-cell chunk (origin = centre - 8) and owns that chunk once terrain has been built there.
// Every branch carries the game-clock stamp of the last change at or below it (map streaming
// compares it with what each user has seen) and the mask of existing branches of its level
// around it (sent with each chunk).
//
// Branches and chunks live in two fixed-size pools that hand memory back to the heap only at
// process exit; `new` and `delete` of a branch go through its pool. The root of a tree is held
// by value and never touches the pool.
//
// Engine thread only, under the engine lock.

#include "Shared/World/OctTreeBranch.h"

#include <cstddef>
#include <cstdint>

class PacketData;
class VoxelChunk;

class ServerVoxelOctTreeBranch final : public OctTreeBranch<ServerVoxelOctTreeBranch>
{
public:
  ServerVoxelOctTreeBranch() = default;
  // Returns the chunk to its pool, then every child to the branch pool.
  ~ServerVoxelOctTreeBranch() override;

  static void* operator new(std::size_t size);
  static void operator delete(void* branch);

  // A chunk from the chunk pool, empty (see VoxelChunk), with the given origin.
  static VoxelChunk* CreateChunk(Ipt3 origin);
  // Returns a chunk's storage to the general pool and the chunk to the chunk pool; null is ignored.
  static void DestroyChunk(VoxelChunk* chunk);

  // Half the edge of this branch's cube, in cells (8 for a leaf).
  int32_t HalfSize() const { return int32_t(4) << mLevel; }
  // True when the cell lies inside this branch's cube.
  bool Contains(Ipt3 cell) const;

  // The 27-bit mask of existing branches of this level around this one, looked up from the root:
  // bit xi + 3 yi + 9 zi for the branch whose centre is this centre + (xi - 1, yi - 1, zi - 1)
  // times the branch's edge; bit 13 is this branch.
  int32_t ComputeNeighbourMask(ServerVoxelOctTreeBranch& root);

  // Unlinks this branch from its parent and returns it to the pool, then the parent the same way
  // when it is left without children (never the root). Meant for leaves without a chunk: a branch
  // that holds a chunk anywhere below it, or that has no parent, is refused (-1 and a log line),
  // since a lookup cache may point at its chunks. 0 when removed.
  int Remove();
  bool HoldsChunk() const;

  // Appends, depth-first in octant order, the record of every leaf below (or at) this branch that
  // holds a chunk: int32 centre x, y, z, then the chunk record. Returns how many were written.
  uint32_t WriteLeaves(PacketData& packet) const;

  int64_t mChangeStamp = 0;
  int32_t mNeighbourMask = 0;
  bool mCaveMark = false;
  bool mWaterQueued = false;
  VoxelChunk* mChunk = nullptr;

protected:
  ServerVoxelOctTreeBranch* CreateBranch() override { return new ServerVoxelOctTreeBranch(); }
};
