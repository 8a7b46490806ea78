// Server voxel tree hot paths: voxel reads and writes through the lookup cache, the digest of a
// changed chunk (taken once per change for every user that streams it), and a whole mining
// request: the update over its box with stamps and water queueing, the count, the clearing, and
// the yield merged, sorted and granted.

#include "Server/Engine/GameClock.h"
#include "Server/Voxels/MiningYield.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/TerrainEdit.h"
#include "Server/Voxels/VoxelTerrainSource.h"
#include "Server/Voxels/VoxelWaterQueue.h"
#include "Shared/World/VoxelChunk.h"
#include "tests/Support/ChunkFill.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
// Rock of six materials below cell z 0 with a few water cells on top; air above.
class LayeredTerrain : public VoxelTerrainSource
{
public:
  void FillChunk(VoxelChunk& chunk) override
  {
    FillChunkCells(chunk, Value);
  }
  int32_t GetColumnHeight(int32_t, int32_t) const override { return 0; }

  static uint32_t Value(Ipt3 c)
  {
    if (c.mZ >= 0)
      return c.mZ == 0 && ((c.mX ^ c.mY) & 7) == 0 ? 3 : 0;
    uint32_t h = uint32_t(c.mX * 73856093) ^ uint32_t(c.mY * 19349663) ^ uint32_t(c.mZ * 83492791);
    return 5 + h % 6;
  }
};

// What the water automaton's queue costs the tree: a flag per leaf.
class FlagWater : public VoxelWaterQueue
{
public:
  void AddChunk(ServerVoxelOctTreeBranch* leaf) override { leaf->mWaterQueued = true; }
};

struct World
{
  World()
  {
    tree.SetWorldSize(4096);
    tree.SetTerrainSource(&terrain);
    tree.SetWaterQueue(&water);
    tree.UpdateRegion(Ipt3(-128, -128, -128), Ipt3(126, 126, 126));
  }
  LayeredTerrain terrain;
  FlagWater water;
  ServerVoxelOctTree tree;
};

World& TheWorld()
{
  static World world;
  return world;
}

void BM_GetVoxelAtOneChunk(benchmark::State& state)
{
  ServerVoxelOctTree& tree = TheWorld().tree;
  for (auto _ : state)
  {
    uint32_t sum = 0;
    for (int32_t z = -32; z < 0; z += 2)
      for (int32_t y = 0; y < 32; y += 2)
        for (int32_t x = 0; x < 32; x += 2)
          sum += tree.GetVoxelAt(Ipt3(x, y, z));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * VoxelChunk::kCells);
}
BENCHMARK(BM_GetVoxelAtOneChunk);

void BM_GetVoxelAtScattered(benchmark::State& state)
{
  ServerVoxelOctTree& tree = TheWorld().tree;
  std::mt19937 generator(3);
  std::uniform_int_distribution<int32_t> coordinate(-128, 126);
  std::vector<Ipt3> points(4096);
  for (Ipt3& p : points)
    p = Ipt3(coordinate(generator), coordinate(generator), coordinate(generator));
  for (auto _ : state)
  {
    uint32_t sum = 0;
    for (Ipt3 p : points)
      sum += tree.GetVoxelAt(p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
BENCHMARK(BM_GetVoxelAtScattered);

void BM_SetVoxelAt(benchmark::State& state)
{
  ServerVoxelOctTree& tree = TheWorld().tree;
  std::mt19937 generator(4);
  std::uniform_int_distribution<int32_t> coordinate(-64, 62);
  std::uniform_int_distribution<uint32_t> value(5, 10);
  std::vector<std::pair<Ipt3, uint32_t>> edits(4096);
  for (auto& edit : edits)
    edit = {Ipt3(coordinate(generator), coordinate(generator), coordinate(generator) / 2 - 32), value(generator)};
  for (auto _ : state)
    for (const auto& [p, v] : edits)
      tree.SetVoxelAt(p, v);
  state.SetItemsProcessed(state.iterations() * int64_t(edits.size()));
}
BENCHMARK(BM_SetVoxelAt);

// One voxel changed, then the digest of its chunk: what map streaming pays per changed chunk.
void BM_ChangedChunkDigest(benchmark::State& state)
{
  ServerVoxelOctTree& tree = TheWorld().tree;
  VoxelChunk* chunk = tree.FindLeaf(Ipt3(-8, -8, -8))->mChunk;
  uint32_t v = 5;
  for (auto _ : state)
  {
    tree.SetVoxelAt(Ipt3(-4, -4, -4), v);
    v = v == 10 ? 5 : v + 1;
    benchmark::DoNotOptimize(chunk->GetHash());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChangedChunkDigest);

// A mining sphere of radius r world units (the handler's size r, diameter 2r) as the mining
// handler runs it; the terrain is restored untimed.
void BM_MiningSphere(benchmark::State& state)
{
  World& world = TheWorld();
  ServerVoxelOctTree& tree = world.tree;
  float diameter = float(state.range(0)) * 2.0f;
  const Ipt3 centre(20, -14, -30);
  int32_t reach = int32_t(diameter) / 2 + 2;
  MaterialCountList tally;
  float credited = 0;
  for (auto _ : state)
  {
    ++gGameClock;
    tree.UpdateAround(centre, reach);
    MaterialCountList yield;
    TerrainEdit::CollectVoxels(tree, yield, TerrainEdit::eSphere, diameter, centre, Ipt3(), false);
    TerrainEdit::SetShape(tree, TerrainEdit::eSphere, diameter, centre, Ipt3(), 0);
    MiningYield::Merge(tally, yield);
    MiningYield::SortById(yield, 0, int(yield.size()) - 1);
    MiningYield::Grant(yield, 1.0f / 64.0f, [&credited](int32_t, float amount) { credited += amount; });

    state.PauseTiming();
    Ipt3 lo = Ipt3((centre.mX >> 1) - reach, (centre.mY >> 1) - reach, (centre.mZ >> 1) - reach);
    for (int32_t x = 0; x <= 2 * reach; ++x)
      for (int32_t y = 0; y <= 2 * reach; ++y)
        for (int32_t z = 0; z <= 2 * reach; ++z)
          tree.SetCellVoxel(lo + Ipt3(x, y, z), LayeredTerrain::Value(lo + Ipt3(x, y, z)));
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(credited);
}
BENCHMARK(BM_MiningSphere)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
