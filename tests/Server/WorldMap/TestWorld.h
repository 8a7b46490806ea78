#pragma once
// Small world maps for the server's tests: the source images (Support/MapSources.h), and maps
// built in memory with two regions whose materials are fixed numbers.

#include "Server/WorldMap/WorldMap.h"
#include "Support/MapSources.h"
#include "Shared/Foundation/Random.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace TestWorld
{
enum Material : int32_t
{
  eRockA = 5,
  eRockB = 6,
  eSoil = 7,
  eTopsoil = 8,
  eRiverbed = 9,
};

// The server's map reads the sources where the shared writer puts them.
static_assert(std::string_view(WorldMap::kSourceFolder) == kSourceFolder);
static_assert(std::string_view(WorldMap::kSettingsName) == kSettingsName);
static_assert(WorldMap::kRegionNoiseSize == kRegionNoiseSize);

inline SubRegionData* MakeSubRegion(int32_t rock, float depth, float chance)
{
  SubRegionData* sub = new SubRegionData();
  sub->mSoilName = "soil";
  sub->mRiverbedName = "riverbed";
  sub->mTopsoil.Add("topsoil", 1.5f);
  sub->mRock.Add(rock == eRockA ? "rockA" : "rockB", 0.6f);
  sub->mRock.Add("rockB", 1.5f);
  sub->mDepthChance.Add(depth, chance);
  return sub;
}

inline int32_t MaterialID(const std::string& name)
{
  if (name == "rockA")
    return eRockA;
  if (name == "rockB")
    return eRockB;
  if (name == "soil")
    return eSoil;
  if (name == "topsoil")
    return eTopsoil;
  if (name == "riverbed")
    return eRiverbed;
  return -1;
}

// Two regions, the first with two sub-regions, names resolved.
inline void AddRegions(WorldMap& map)
{
  for (int r = 0; r < 2; ++r)
  {
    RegionData* region = new RegionData();
    region->AddSubRegion(MakeSubRegion(eRockA, 10.0f, 1.0f));
    if (r == 0)
      region->AddSubRegion(MakeSubRegion(eRockB, 0.0f, 0.5f));
    map.AddRegion(region);
  }
  map.ResolveNames(MaterialID, [](const std::string&) { return -1; });
}
} // namespace TestWorld
