// Terrain chunks built per second on one core from a rolling in-memory map with two regions.

#include "Server/WorldMap/TerrainGenerator.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/Random.h"
#include "Shared/World/VoxelChunk.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
SubRegionData* MakeSubRegion(const char* rock)
{
  SubRegionData* sub = new SubRegionData();
  sub->mSoilName = "soil";
  sub->mTopsoil.Add("topsoil", 1.5f);
  sub->mRock.Add(rock, 0.6f);
  sub->mRock.Add("rock", 1.5f);
  return sub;
}

WorldMap& BenchMap()
{
  static WorldMap map;
  if (map.mNoise.IsBuilt())
    return map;
  map.SetMapSize(1024, 1024, 1024);
  const int size = 128;
  map.mImageWidth = map.mImageHeight = size;
  map.mPixelsPerCell[0] = map.mPixelsPerCell[1] = 2.0f * size / 1024.0f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
    {
      map.mHeightMap.push_back(10.0f * std::sin(float(x) * 0.1f) * std::cos(float(y) * 0.07f));
      map.mSedimentMap.push_back(4.0f);
      map.mWaterMap.push_back(x < 20 ? 4.0f : 0.0f);
    }
  for (int i = 0; i < WorldMap::kRegionNoiseSize; ++i)
    map.mRegionNoise.push_back(float((i * 2654435761u) >> 24) / 256.0f);
  map.mSubRegionDensity = 20;
  map.mNoise.Build();
  for (const char* rock : {"granite", "basalt"})
  {
    RegionData* region = new RegionData();
    region->AddSubRegion(MakeSubRegion(rock));
    map.AddRegion(region);
  }
  map.ResolveNames([](const std::string& name) { return int32_t(name.size()) + 5; },
    [](const std::string&) { return -1; });
  Random::Seed(1);
  map.PlaceRegionSeeds();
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
