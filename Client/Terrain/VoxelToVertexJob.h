#pragma once
// Meshes one region (a level-2 branch of the voxel tree, 32 cells across) off the main thread:
// Execute copies the 48-cubed block around it under the voxel lock held shared, runs the terrain
// mesher in the worker's buffers and builds the static collision body; Finish hands arrays and
// body to the region on the main thread, unless the region changed again meanwhile. Jobs are
// recycled by the terrain renderer through their completion.

#include "Client/Threads/ThreadJob.h"
#include "Client/World/RegionMesh.h"
#include "Client/World/StaticCollision.h"
#include "Client/World/VoxelBlock.h"
#include "Shared/Foundation/Ipt3.h"

#include <shared_mutex>

class PhysicsWorld;
class VoxelOctree;
class VoxelOcttreeBranch;

// What a job reads and where its result goes; outlives every job.
struct MeshingContext
{
  const VoxelOctree* mTree = nullptr;
  std::shared_mutex* mVoxelLock = nullptr;
  // Null: bodies are kept but not added to a world.
  PhysicsWorld* mPhysics = nullptr;
};

class VoxelToVertexJob : public ThreadJob
{
public:
  // Cells on each side of the region that the block borrows from its neighbours.
  static constexpr int32_t kBorder = 8;

  // Main thread: sets a fresh or recycled job on the region.
  void Prepare(const MeshingContext& context, VoxelOcttreeBranch& region);
  void Execute(WorkerThread& worker) override;
  void Finish() override;
  // Main thread: gives the arrays and the block's storage back, as for a job on the free list.
  void Recycle();

  const RegionMesh& Mesh() const { return mMesh; }
  bool Overflowed() const { return mOverflowed; }

private:
  void CopyResult(const struct TerrainMesh& mesh);
  void BuildCollision();
  // Sets mPending on the branch and upwards.
  static void MarkPendingUp(VoxelOcttreeBranch* branch);

  MeshingContext mContext;
  VoxelOcttreeBranch* mRegion = nullptr;
  // The region's first block cell (its centre minus 24), read on the main thread.
  Ipt3 mStart;
  VoxelBlock mBlock;
  RegionMesh mMesh;
  StaticCollision mCollision;
  bool mOverflowed = false;
};
