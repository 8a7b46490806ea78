// The new world's cave pass on the test fixture's world (256 x 256 x 1024 units from 64 x 64
// source images, two regions), and one frame of the water automaton with a full queue.

#include "BenchWorldMap.h"
#include "Server/Caves/TunnelMaker.h"
#include "Server/Engine/EngineThread.h"
#include "Server/Terrain/WorldTerrain.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Water/WaterSimulation.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/Random.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
// Rolling ground between about 4 and 24 cells with a pond, as the tests' fixture world.
WorldMap& FixtureMap()
{
  static WorldMap map;
  if (!map.mNoise.IsBuilt())
    BenchWorldMap::Build(map, {256, 64, 4, 4242, [](int x, int y) {
                                 float fx = float(x) / 64.0f;
                                 float fy = float(y) / 64.0f;
                                 bool pond = (fx - 0.25f) * (fx - 0.25f) + (fy - 0.25f) * (fy - 0.25f) < 0.01f;
                                 float height = 14.0f + 8.0f * std::sin(fx * 6.0f) * std::cos(fy * 5.0f);
                                 return BenchWorldMap::Pixel{pond ? height - 3.0f : height, 1.0f + 5.0f * fy,
                                                             pond ? 3.5f : 0.0f};
                               }});
  return map;
}

struct World
{
  World() : mTerrain(FixtureMap())
  {
    mTree.SetWorldSize(FixtureMap().mMaxMapSize);
    std::lock_guard lock(mEngine.mLock);
    mTerrain.GenerateTerrain(mTree, mEngine, nullptr);
  }
  ~World() { mTree.SetTerrainSource(nullptr); }

  ServerVoxelOctTree mTree;
  WorldTerrain mTerrain;
  EngineThread mEngine;
};

// range(0): 1 with the engine-lock pauses of a real start-up (1 ms every 5 chunks), 0 without.
void CavePass(benchmark::State& state)
{
  CaveSettings settings;
  settings.mNodeCount = 12;
  settings.mSurfaceCount = 3;
  settings.mDepth = 40.0f;
  settings.mCavernChance = 0.5f;
  uint64_t chunks = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    auto world = std::make_unique<World>();
    TunnelMaker maker(world->mTree, FixtureMap(), world->mEngine, nullptr);
    if (state.range(0) == 0)
      maker.SetPause([] {});
    std::vector<TunnelNode> nodes;
    Random::Seed(77);
    std::lock_guard lock(world->mEngine.mLock);
    state.ResumeTiming();
    maker.MakeTunnels(settings, nodes);
    state.PauseTiming();
    chunks = maker.TunnelChunks() + maker.CaveChunks();
    world.reset();
    state.ResumeTiming();
  }
  state.counters["flooded chunks"] = double(chunks);
}
BENCHMARK(CavePass)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A frame's water step: 51 chunks in which a full cell falls and spreads.
void WaterFrame(benchmark::State& state)
{
  WorldMap map;
  map.SetMapSize(4096, 4096, 4096);
  ServerVoxelOctTree tree;
  tree.SetWorldSize(4096);
  tree.UpdateRegion(Ipt3(0, 0, 0), Ipt3(16 * 2 * 51 - 1, 31, 31));
  WaterSimulation water(tree, map);
  int64_t passes = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    for (int i = 0; i < 51; ++i)
    {
      const Ipt3 origin(16 * i, 0, 0);
      // A floor at local z = 0 and four full cells falling onto it.
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
          tree.SetCellVoxel(origin + Ipt3(x, y, 0), 5);
          for (int z = 1; z < 16; ++z)
            tree.SetCellVoxel(origin + Ipt3(x, y, z), 0);
        }
      for (Ipt3 drop : {Ipt3(4, 4, 12), Ipt3(11, 4, 9), Ipt3(4, 11, 14), Ipt3(11, 11, 6)})
        tree.SetCellVoxel(origin + drop, 4);
      water.AddChunk(tree.FindLeaf(origin));
    }
    state.ResumeTiming();
    water.Calc();
    passes += WaterSimulation::kMaxChunksPerCalc;
    state.PauseTiming();
    while (water.QueueLength() > 0)
      water.Calc();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(passes);
}
BENCHMARK(WaterFrame)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
