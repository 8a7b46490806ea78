#pragma once
// The map sources of the default world, made from the game's own noise hash so that the same
// program always makes the same bytes: the height, sediment and water maps (cells, one float per
// pixel) and the region noise (bytes) that the server reads from "data/private/noise sources/".
//
// The world: a basin with a lake in the middle of the map (where the first region lies) and
// ridged hills rising towards the edges (the second region), ponds wherever the ground dips below
// the water level, thick soil on gentle ground and bare rock on steep slopes and hill tops.
// Heights stay well inside what a "Map Size Z" of 1024 accepts.

#include <cstdint>
#include <string>
#include <vector>

class WorldSourceImages
{
public:
  static constexpr int kRegionNoiseEdge = 256;

  // Fills the maps for a square image of `edge` pixels (at least 2).
  void Make(int edge);
  // Writes "heightmap.dds", "SedimentMap.dds", "WaterMap.dds" and "RegionNoise.dds" into the
  // folder (ending in a slash), which must exist. 0, or -1 with the file named on stderr.
  int Write(const std::string& folder) const;

  int mEdge = 0;
  std::vector<float> mHeightMap;
  std::vector<float> mSedimentMap;
  std::vector<float> mWaterMap;
  std::vector<uint8_t> mRegionNoise;

private:
  float Height(float u, float v) const;
  void MakeSediment();
  void MakeRegionNoise();
};
