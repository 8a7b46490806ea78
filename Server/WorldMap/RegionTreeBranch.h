#pragma once
// The octree of sub-region seeds: each level-5 leaf (a 256-cell cube) gets its seeds the first
// time terrain generation or a script looks near it. Seeds never change afterwards and are saved
// with the world map. Engine thread only.

#include "Server/WorldMap/SubRegionSeed.h"
#include "Shared/World/OctTreeBranch.h"

#include <memory>
#include <vector>

class WorldMap;

class RegionTreeBranch : public OctTreeBranch<RegionTreeBranch>
{
public:
  static constexpr int kSeedLevel = 5;
  static constexpr int32_t kLeafHalfSize = 128;

  // Scatters the map's sub-region density of seeds over this leaf, drawing from the game's
  // generator.
  void PlaceSubRegionSeeds(const WorldMap& map);

  // Fills `seeds` with the seeds within `radius` cells of point, seeding leaves on the way; the
  // radius doubles while no leaf or no seed well inside it is found. Stops, with what it has,
  // once the search box covers the whole tree (a map without seeds anywhere).
  void CollectSubRegionSeeds(std::vector<SubRegionSeed>& seeds, Ipt3 point, int32_t radius, const WorldMap& map);
  // The same search among the leaves already seeded, creating and drawing nothing: false (seeds
  // then incomplete) when it meets a leaf that is missing or not seeded yet.
  bool CollectPlacedSubRegionSeeds(std::vector<SubRegionSeed>& seeds, Ipt3 point, int32_t radius);

  std::unique_ptr<std::vector<SubRegionSeed>> mSeeds; // null until seeded

protected:
  RegionTreeBranch* CreateBranch() override { return new RegionTreeBranch(); }

private:
  // map: seed the leaves on the way (creating missing ones); null: false on meeting one.
  bool GatherSeeds(std::vector<SubRegionSeed>& seeds, Ipt3 point, int32_t radius, const WorldMap* map);
};
