#pragma once
// The client's copy of the server's world map, filled once from the game start: the column grid
// (one ground height per 32 x 32-unit column, x fastest) with its size, the map's bounds and the
// outer bounds that the grid covers. Terrain that has not arrived yet is judged by it.
// One global instance; main thread only.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Protocol/UserMessages.h"

#include <cstdint>
#include <vector>

class WorldMap
{
public:
  // Takes the map of the game-start message whole.
  void Store(UserMessages::WorldMapPacket&& map);

  static constexpr int32_t kColumnEdge = 32;

  // The ground height (world units) of the column that holds world position (x, y), counted from
  // the outer bounds as the server lays the grid out; positions outside the outer bounds take the
  // edge column. 0 while the map holds no columns.
  int32_t GetColumnHeight(int32_t x, int32_t y) const;

  int32_t mColumnGridWidth = 0;
  int32_t mColumnGridHeight = 0;
  Fpt3 mBoundsMax;
  Fpt3 mBoundsMin;
  Fpt3 mOuterMax;
  Fpt3 mOuterMin;
  std::vector<int32_t> mColumnHeights; // world units; exactly width x height columns
};

// The world map; null before start-up creates it and after shutdown.
extern WorldMap* gWorldMap;
