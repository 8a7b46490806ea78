#include "Client/World/WorldMap.h"

#include "Shared/Foundation/ErrorLog.h"

WorldMap* gWorldMap = nullptr;

void WorldMap::Store(UserMessages::WorldMapPacket&& map)
{
  mColumnGridWidth = map.mGridWidth;
  mColumnGridHeight = map.mGridHeight;
  mBoundsMax = map.mBoundsMax;
  mBoundsMin = map.mBoundsMin;
  mOuterMax = map.mOuterMax;
  mOuterMin = map.mOuterMin;
  mColumnHeights = std::move(map.mColumnHeights);
  LOG_DETAIL("World map of " + std::to_string(mColumnGridWidth) + " x " + std::to_string(mColumnGridHeight) +
             " columns received");
}
