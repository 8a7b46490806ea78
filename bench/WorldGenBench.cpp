// Terrain chunks built per second on one core from a rolling in-memory map with two regions; and
// the default world's whole generation, from the map sources in data/private/noise sources/ (with
// the tests' two regions in place of the content's) to its saved file: the map read, region seeds,
// terrain (on every core, or on one), caves and the save, with the wall time of each stage. The
// machine's load average is reported beside the figures: on a shared machine they mean little
// without it.

#include "BenchWorldMap.h"
#include "Server/Caves/TunnelMaker.h"
#include "Server/Engine/EngineThread.h"
#include "Server/Save/SaveState.h"
#include "Server/Terrain/WorldTerrain.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/TerrainGenerator.h"
#include "Server/WorldMap/TestWorld.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Foundation/WorkerPool.h"
#include "Shared/World/VoxelChunk.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace
{
// Wall milliseconds of each stage, summed over the iterations.
class StageClock
{
public:
  void Lap(double& stage)
  {
    const auto now = std::chrono::steady_clock::now();
    stage += std::chrono::duration<double, std::milli>(now - mLast).count();
    mLast = now;
  }

private:
  std::chrono::steady_clock::time_point mLast = std::chrono::steady_clock::now();
};

WorldMap& BenchMap()
{
  static WorldMap map;
  if (!map.mNoise.IsBuilt())
    BenchWorldMap::Build(map, {1024, 128, 20, 1, [](int x, int y) {
                                 return BenchWorldMap::Pixel{10.0f * std::sin(float(x) * 0.1f) * std::cos(float(y) * 0.07f),
                                                             4.0f, x < 20 ? 4.0f : 0.0f};
                               }});
  return map;
}

void TerrainChunks(benchmark::State& state)
{
  WorldMap& map = BenchMap();
  TerrainGenerator generator(map);
  int32_t n = 0;
  for (auto _ : state)
  {
    VoxelChunk chunk;
    // Walk a band of surface chunks across the map.
    chunk.mOrigin = Ipt3((n % 32) * 16 - 256, ((n / 32) % 32) * 16 - 256, -16 + 16 * ((n / 1024) % 2));
    generator.FillChunk(chunk);
    benchmark::DoNotOptimize(chunk.mPalette.size());
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TerrainChunks)->Unit(benchmark::kMicrosecond);

// A program folder whose map sources are the repository's own.
std::filesystem::path DefaultWorldFolder()
{
  auto folder = std::filesystem::temp_directory_path() / ("vostrel-worldgen." + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "data/private");
  const std::filesystem::path sources = "data/private/noise sources";
  if (!std::filesystem::exists(folder / sources))
    std::filesystem::create_directory_symlink(std::filesystem::path(VOSTREL_SOURCE_DIR) / sources, folder / sources);
  return folder;
}

// range(0): worker threads, 0 for every hardware thread.
void DefaultWorld(benchmark::State& state)
{
  const std::filesystem::path folder = DefaultWorldFolder();
  const std::string program = folder.string() + "/";
  WorkerPool workers(unsigned(state.range(0)));
  uint64_t chunks = 0;
  double mapMs = 0.0;
  double terrainMs = 0.0;
  double cavesMs = 0.0;
  double saveMs = 0.0;
  for (auto _ : state)
  {
    StageClock clock;
    WorldMap map;
    ServerVoxelOctTree tree;
    WorldTerrain terrain(map, &workers);
    EngineThread engine;
    SaveState save;
    std::lock_guard lock(engine.mLock);
    Random::Seed(1234);
    if (map.Initialize(program) < 0)
    {
      state.SkipWithError("the map sources do not load");
      break;
    }
    TestWorld::AddRegions(map);
    map.PlaceRegionSeeds();
    clock.Lap(mapMs);
    tree.SetWorldSize(map.mMaxMapSize);
    terrain.GenerateTerrain(tree, engine, nullptr);
    clock.Lap(terrainMs);
    std::vector<TunnelNode> nodes;
    TunnelMaker maker(tree, map, engine, nullptr, &workers);
    maker.MakeTunnels(program, nodes);
    clock.Lap(cavesMs);
    chunks = maker.TunnelChunks() + maker.CaveChunks();
    save.Initialize(program, false);
    save.SetSection(SaveState::eWorldMapSection, {[&map](PacketData& p) { map.Write(p); },
                                                  [&map](PacketData& p, int32_t v) { return map.Read(p, v); }});
    save.SetSection(SaveState::eVoxelSection, {[&tree](PacketData& p) { tree.Write(p); },
                                               [&tree](PacketData& p, int32_t) { return tree.LoadOcttree(p); }});
    save.Save();
    clock.Lap(saveMs);
    tree.SetTerrainSource(nullptr);
  }
  const double runs = double(std::max<int64_t>(state.iterations(), 1));
  state.counters["map ms"] = mapMs / runs;
  state.counters["terrain ms"] = terrainMs / runs;
  state.counters["caves ms"] = cavesMs / runs;
  state.counters["save ms"] = saveMs / runs;
  double load[1] = {0.0};
  getloadavg(load, 1);
  state.counters["threads"] = double(workers.ThreadCount());
  state.counters["flooded chunks"] = double(chunks);
  state.counters["load average"] = load[0];
  std::filesystem::remove_all(folder);
}
BENCHMARK(DefaultWorld)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
} // namespace

BENCHMARK_MAIN();
