// The server's world ray cast against a plain voxel walk of the same segments (the anchor, in the
// same run): 1,024 segments of 40 to 120 units that run from the air down into water and layered
// rock, past a field of placed cubes. Both report segments per second.

#include "Server/Combat/WorldRayCast.h"
#include "Server/Cubes/CubeOctTree.h"
#include "Server/Engine/GameClock.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/VoxelTerrainSource.h"
#include "tests/Support/ChunkFill.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
// Water two cells deep on rock below cell z 0; air above.
class WaterOverRock : public VoxelTerrainSource
{
public:
  void FillChunk(VoxelChunk& chunk) override
  {
    FillChunkCells(chunk, [](Ipt3 cell) { return cell.mZ < -2 ? 5u + uint32_t(cell.mZ & 3) : cell.mZ < 0 ? 4u : 0u; });
  }
  int32_t GetColumnHeight(int32_t, int32_t) const override { return 0; }
};

struct Segment
{
  Fpt3 mStart;
  Fpt3 mDirection;
  float mLength;
};

struct World
{
  World()
  {
    voxels.SetWorldSize(1024);
    voxels.SetTerrainSource(&terrain);
    voxels.UpdateRegion(Ipt3(-256, -256, -32), Ipt3(255, 255, 64));
    gVoxelTree = &voxels;
    for (int x = -200; x < 200; x += 16)
      for (int y = -200; y < 200; y += 16)
        cubes.AddCube(Fpt3(float(x), float(y), 6.0f), 4.0f, 7);
    gCubeTree = &cubes;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spot(-200.0f, 200.0f);
    std::uniform_real_distribution<float> slope(-1.0f, 1.0f);
    std::uniform_real_distribution<float> length(40.0f, 120.0f);
    for (int i = 0; i < 1024; ++i)
    {
      Fpt3 direction(slope(random), slope(random), -0.5f);
      direction.Normalize();
      segments.push_back({Fpt3(spot(random), spot(random), 30.0f), direction, length(random)});
    }
  }
  ~World()
  {
    gVoxelTree = nullptr;
    gCubeTree = nullptr;
  }
  WaterOverRock terrain;
  ServerVoxelOctTree voxels;
  CubeOctTree cubes;
  std::vector<Segment> segments;
};

World& TheWorld()
{
  static World world;
  return world;
}

void BM_RayCastWorld(benchmark::State& state)
{
  World& world = TheWorld();
  std::vector<RayHit> hits;
  for (auto _ : state)
    for (const Segment& segment : world.segments)
    {
      hits.clear();
      RayCastWorld(segment.mStart, segment.mDirection, segment.mLength, hits, -1);
      benchmark::DoNotOptimize(hits.data());
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(world.segments.size()));
}
BENCHMARK(BM_RayCastWorld)->Unit(benchmark::kMillisecond);

void BM_PlainVoxelWalk(benchmark::State& state)
{
  World& world = TheWorld();
  for (auto _ : state)
    for (const Segment& segment : world.segments)
    {
      Fpt3 direction = segment.mDirection;
      Ipt3 cell;
      uint32_t value = 0;
      bool hit = world.voxels.RayCast(direction, segment.mStart, segment.mStart + segment.mDirection * segment.mLength,
                                      cell, value, false);
      benchmark::DoNotOptimize(hit);
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(world.segments.size()));
}
BENCHMARK(BM_PlainVoxelWalk)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
