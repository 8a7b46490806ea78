#pragma once
// In-memory world maps for the benchmarks: square images filled by a function, two regions of
// one sub-region each (granite and basalt veins in plain rock), names resolved to made-up ids,
// region seeds placed from a fixed seed. Built once per map and kept for the program's life.

#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/Random.h"

#include <functional>

namespace BenchWorldMap
{
// Height, sediment and water at image pixel (x, y).
struct Pixel
{
  float mHeight = 0.0f;
  float mSediment = 0.0f;
  float mWater = 0.0f;
};

struct Shape
{
  int32_t mMapSize = 0;   // world units along x and y; z is 1024
  int32_t mImageSize = 0; // pixels along each side
  int32_t mSubRegionDensity = 0;
  int32_t mSeed = 0;
  std::function<Pixel(int x, int y)> mPixel;
};

inline SubRegionData* MakeSubRegion(const char* rock)
{
  SubRegionData* sub = new SubRegionData();
  sub->mSoilName = "soil";
  sub->mRiverbedName = "riverbed";
  sub->mTopsoil.Add("topsoil", 1.5f);
  sub->mRock.Add(rock, 0.6f);
  sub->mRock.Add("rock", 1.5f);
  return sub;
}

inline void Build(WorldMap& map, const Shape& shape)
{
  map.SetMapSize(shape.mMapSize, shape.mMapSize, 1024);
  map.mImageWidth = map.mImageHeight = shape.mImageSize;
  map.mPixelsPerCell[0] = map.mPixelsPerCell[1] = 2.0f * float(shape.mImageSize) / float(shape.mMapSize);
  for (int y = 0; y < shape.mImageSize; ++y)
    for (int x = 0; x < shape.mImageSize; ++x)
    {
      Pixel pixel = shape.mPixel(x, y);
      map.mHeightMap.push_back(pixel.mHeight);
      map.mSedimentMap.push_back(pixel.mSediment);
      map.mWaterMap.push_back(pixel.mWater);
    }
  for (int i = 0; i < WorldMap::kRegionNoiseSize; ++i)
    map.mRegionNoise.push_back(float((i * 2654435761u) >> 24) / 256.0f);
  map.mSubRegionDensity = shape.mSubRegionDensity;
  map.mNoise.Build();
  for (const char* rock : {"granite", "basalt"})
  {
    RegionData* region = new RegionData();
    region->AddSubRegion(MakeSubRegion(rock));
    map.AddRegion(region);
  }
  map.ResolveNames([](const std::string& name) { return int32_t(name.size()) + 5; },
                   [](const std::string&) { return -1; });
  Random::Seed(shape.mSeed);
  map.PlaceRegionSeeds();
}
} // namespace BenchWorldMap
