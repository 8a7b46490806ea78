#include "Client/World/WorldMap.h"

#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>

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

int32_t WorldMap::GetColumnHeight(int32_t x, int32_t y) const
{
  if (mColumnGridWidth <= 0 || mColumnGridHeight <= 0)
    return 0;
  // The grid starts at the outer bounds' corner, one column beyond the map's edge.
  const int32_t minX = int32_t(mOuterMin.mX);
  const int32_t minY = int32_t(mOuterMin.mY);
  const int32_t maxX = int32_t(mOuterMax.mX);
  const int32_t maxY = int32_t(mOuterMax.mY);
  x = std::max(x, minX);
  if (x >= maxX)
    x = maxX - 1;
  y = std::max(y, minY);
  if (y >= maxY)
    y = maxY - 1;
  // Bounds that leave no room (or a grid smaller than they claim) clamp into the grid.
  const int64_t column = std::clamp<int64_t>((int64_t(x) - minX) / kColumnEdge, 0, mColumnGridWidth - 1);
  const int64_t row = std::clamp<int64_t>((int64_t(y) - minY) / kColumnEdge, 0, mColumnGridHeight - 1);
  const int64_t index = row * mColumnGridWidth + column;
  if (index >= int64_t(mColumnHeights.size()))
    return 0;
  return mColumnHeights[size_t(index)];
}
