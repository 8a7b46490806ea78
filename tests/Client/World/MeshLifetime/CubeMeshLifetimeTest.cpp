// Meshes whose nodes go while their jobs wait in the queue, run on a worker, or wait to be
// finished: AddressSanitizer fails the run on any touch of a freed mesh or node.
#include "Client/World/CubeJob.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/CubeTreeFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int kMeshes = 12;

Fpt3 CubeOfMesh(int i)
{
  return Fpt3(float(i) * 128.0f + 1.0f, 1, 1);
}

void FillMeshes(CubeOctTree& tree)
{
  for (int i = 0; i < kMeshes; ++i)
    for (int k = 0; k < 8; ++k)
      tree.AddCube(CubeOfMesh(i) + Fpt3(0, 0, float(k) * 2.0f), 2.0f, k);
}

// A one-worker pool and a tree whose every mesh has its job queued.
struct QueuedMeshes
{
  QueuedMeshes()
  {
    EXPECT_EQ(mPool->Start(1), 1);
    FillMeshes(*mTree);
    RequestAllMeshes(*mTree, *mPool);
  }

  std::unique_ptr<ThreadPool> mPool = std::make_unique<ThreadPool>();
  std::unique_ptr<CubeOctTree> mTree = std::make_unique<CubeOctTree>();
};
} // namespace

TEST(CubeMeshLifetimeTest, NodesDeletedBeforeTheirJobsRun)
{
  ThreadPool pool;
  ASSERT_EQ(pool.Start(2), 2);
  CubeOctTree tree;
  FillMeshes(tree);
  RequestAllMeshes(tree, pool);
  // Queued, not yet handed out: removing every cube deletes every node and mesh.
  for (int i = 0; i < kMeshes; ++i)
    tree.RemoveCube(CubeOfMesh(i), 64.0f);
  ASSERT_TRUE(FinishMeshJobs(tree, pool));
  for (int frame = 0; frame < 20; ++frame)
    pool.Update();
}

TEST(CubeMeshLifetimeTest, NodesDeletedWhileJobsRunOrWaitToFinish)
{
  ThreadPool pool;
  ASSERT_EQ(pool.Start(3), 3);
  CubeOctTree tree;
  for (int round = 0; round < 30; ++round)
  {
    FillMeshes(tree);
    RequestAllMeshes(tree, pool);
    pool.Update(); // handed out: some run now, some have run
    {
      std::unique_lock lock(pool.VoxelLock());
      for (int i = round % 2; i < kMeshes; i += 2)
        tree.AddCube(CubeOfMesh(i), 256.0f, 9); // replaces the node that carries the mesh
      for (int i = (round + 1) % 2; i < kMeshes; i += 2)
        tree.RemoveCube(CubeOfMesh(i), 2.0f);
    }
    pool.Update();
    tree.Clear();
  }
  ASSERT_TRUE(FinishMeshJobs(tree, pool));
}

TEST(CubeMeshLifetimeTest, TreeDeletedAfterThePoolStoppedWithJobsLeft)
{
  QueuedMeshes queued;
  queued.mPool->Update();
  // Shutdown's order: the workers and their jobs first, then the tree with its meshes.
  queued.mPool.reset();
  queued.mTree.reset();
}

TEST(CubeMeshLifetimeTest, TreeDeletedWhileJobsWaitThenThePool)
{
  QueuedMeshes queued;
  {
    std::unique_lock lock(queued.mPool->VoxelLock());
    queued.mTree.reset();
  }
  for (int frame = 0; frame < 20; ++frame)
    queued.mPool->Update();
  queued.mPool.reset();
}
