// Terrain chunks built per second on one core from a rolling in-memory map with two regions.

#include "BenchWorldMap.h"
#include "Server/WorldMap/TerrainGenerator.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/World/VoxelChunk.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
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
} // namespace

BENCHMARK_MAIN();
