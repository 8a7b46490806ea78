// Whole meshing jobs on one core (the block gathered from the voxel tree, the three layers, the
// static body), aimed at 150 regions a second at least; and the terrain renderer's per-frame
// scheduling over a loaded default view (500 units), whose 95th percentile should stay under
// 0.5 ms.

#include "BenchTerrain.h"
#include "Client/Render/Graphics.h"
#include "Client/Terrain/VoxelRender.h"
#include "Client/Terrain/VoxelToVertexJob.h"
#include "Client/Threads/ThreadPool.h"
#include "Client/Threads/WorkerThread.h"
#include "Client/World/PhysicsWorld.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Shared/Foundation/SettingsFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
void BM_WholeMeshingJob(benchmark::State& state)
{
  PhysicsWorld::InstallAllocator();
  std::unique_ptr<VoxelOctree> tree = MakeDefaultGroundTree(Ipt3(-96, -96, -32), Ipt3(80, 80, 16));
  std::vector<VoxelOcttreeBranch*> regions;
  for (int32_t y = -64; y < 64; y += 32)
    for (int32_t x = -64; x < 64; x += 32)
      regions.push_back(tree->FindOrCreateBranch(Ipt3(x + 16, y + 16, 0), VoxelOcttreeBranch::kRegionLevel));
  ThreadPool pool;
  WorkerThread worker(0);
  MeshingContext context{tree.get(), &pool.VoxelLock(), nullptr};
  VoxelToVertexJob job;
  size_t next = 0;
  for (auto _ : state)
  {
    job.Prepare(context, *regions[next++ % regions.size()]);
    job.Execute(worker);
    benchmark::DoNotOptimize(job.Mesh().mLayer0Vertices.data());
    state.PauseTiming();
    job.Recycle();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WholeMeshingJob)->Unit(benchmark::kMillisecond);

// Marks every branch as after its region was meshed and merged: nothing pending, dirty or queued.
void SettleTree(VoxelOctree& tree)
{
  for (int level = 1; level <= tree.mLevel; ++level)
  {
    std::vector<VoxelOcttreeBranch*> branches;
    tree.CollectLevel(branches, level);
    for (VoxelOcttreeBranch* branch : branches)
      branch->mPending = branch->mDirty = branch->mQueued = branch->mRebuildBelow = branch->mRebuildMesh = false;
  }
}

// Frames of Calc over a loaded view of 500 units whose regions are all meshed: the octant walks
// and the 2.5-second memory check. p95 is the 95th percentile frame.
void BM_CalcWithDefaultViewLoaded(benchmark::State& state)
{
  PhysicsWorld::InstallAllocator();
  std::unique_ptr<VoxelOctree> tree = MakeDefaultGroundTree(Ipt3(-256, -256, -32), Ipt3(240, 240, 16));
  WorldMap map;
  map.mBoundsMin = Fpt3(-8192, -8192, -8192);
  map.mBoundsMax = Fpt3(8192, 8192, 8192);
  Graphics graphics;
  graphics.mVideoMemory = 4096;
  ThreadPool pool;
  SettingsFile settings;
  gVoxelOctree = tree.get();
  gWorldMap = &map;
  gGraphics = &graphics;
  gThreadPool = &pool;
  VoxelRender render(settings);
  SettleTree(*tree);
  std::vector<double> frames;
  for (auto _ : state)
  {
    auto start = std::chrono::steady_clock::now();
    render.Calc(1.0f / 60.0f);
    frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(frames.begin(), frames.end());
  state.counters["p95_ms"] = frames.empty() ? 0.0 : frames[frames.size() * 95 / 100];
  pool.Shutdown();
  gVoxelOctree = nullptr;
  gWorldMap = nullptr;
  gGraphics = nullptr;
  gThreadPool = nullptr;
}
BENCHMARK(BM_CalcWithDefaultViewLoaded)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
