#pragma once
// Meshing a whole voxel tree on the calling thread for the frame benchmarks, as the terrain
// renderer's workers would, then merging the render chunks' GPU meshes.

#include "Client/Terrain/VoxelToVertexJob.h"
#include "Client/Threads/ThreadPool.h"
#include "Client/Threads/WorkerThread.h"
#include "Client/World/VoxelOctree.h"

#include <vector>

// Meshes every region of the tree on this thread and merges the render chunks' GPU meshes.
inline void MeshEverything(VoxelOctree& tree)
{
  ThreadPool pool;
  WorkerThread worker(0);
  MeshingContext context{&tree, &pool.VoxelLock(), nullptr};
  std::vector<VoxelOcttreeBranch*> regions;
  tree.CollectLevel(regions, VoxelOcttreeBranch::kRegionLevel);
  VoxelToVertexJob job;
  for (VoxelOcttreeBranch* region : regions)
  {
    // As the renderer hands a region out: a result for a region dirty again would be dropped.
    region->mDirty = false;
    job.Prepare(context, *region);
    job.Execute(worker);
    job.Finish();
    job.Recycle();
  }
  const Ipt3 far(tree.mHalfExtent - 1, tree.mHalfExtent - 1, tree.mHalfExtent - 1);
  tree.RebuildMeshes(Ipt3() - far, far);
}
