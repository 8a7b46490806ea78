#pragma once
// A small client world for the terrain tests: a voxel tree filled with whole chunks from a
// function of the cell, the physics world and a thread pool whose voxel lock the jobs take.

#include "Client/Threads/ThreadPool.h"
#include "Client/Threads/WorkerThread.h"
#include "Client/Terrain/VoxelToVertexJob.h"
#include "Client/World/PhysicsWorld.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Support/ChunkFill.h"

#include <btBulletDynamicsCommon.h>

#include <functional>
#include <memory>

class TerrainTestWorld
{
public:
  using CellValue = std::function<uint32_t(Ipt3 cell)>;

  TerrainTestWorld()
  {
    PhysicsWorld::InstallAllocator();
    mPhysics = std::make_unique<PhysicsWorld>();
    mTree = std::make_unique<VoxelOctree>(nullptr);
  }

  // Stores the chunks whose origins run from `low` to `high` (cells, multiples of 16, inclusive),
  // each telling that all its neighbours exist when `neighbours` is set.
  void AddChunks(Ipt3 low, Ipt3 high, const CellValue& value, bool neighbours = false)
  {
    for (int32_t z = low.mZ; z <= high.mZ; z += 16)
      for (int32_t y = low.mY; y <= high.mY; y += 16)
        for (int32_t x = low.mX; x <= high.mX; x += 16)
          AddChunk(Ipt3(x, y, z), value, neighbours ? 0x7FFFFFF : 0);
  }
  void AddChunk(Ipt3 origin, const CellValue& value, uint32_t neighbourMask)
  {
    VoxelChunkData* record = VoxelChunkData::Create();
    record->mVoxels.mOrigin = origin;
    FillChunkCells(record->mVoxels, value);
    record->mPosition = origin + Ipt3(8, 8, 8);
    record->mNeighbourMask = neighbourMask;
    if (mTree->SetChunkData(record))
      VoxelChunkData::Destroy(record);
    // As the connection does: every region that touches the chunk or its border meshes again.
    mTree->MarkDirty(origin - Ipt3(1, 1, 1), origin + Ipt3(17, 17, 17), VoxelOcttreeBranch::kRegionLevel);
  }

  VoxelOcttreeBranch& Region(Ipt3 cell) { return *mTree->FindOrCreateBranch(cell, VoxelOcttreeBranch::kRegionLevel); }
  MeshingContext Context() { return {mTree.get(), &mPool.VoxelLock(), mPhysics.get()}; }

  // Runs a job on the region as a worker and the main thread would, on `worker`.
  std::unique_ptr<VoxelToVertexJob> Mesh(VoxelOcttreeBranch& region, WorkerThread& worker, bool finish = true)
  {
    auto job = std::make_unique<VoxelToVertexJob>();
    region.mQueued = true;
    region.mDirty = false;
    job->Prepare(Context(), region);
    job->Execute(worker);
    if (finish)
      job->Finish();
    return job;
  }

  int BodiesInWorld() const { return mPhysics->World().getNumCollisionObjects(); }

  std::unique_ptr<PhysicsWorld> mPhysics;
  std::unique_ptr<VoxelOctree> mTree;
  ThreadPool mPool;
  WorkerThread mWorker{0};
};
