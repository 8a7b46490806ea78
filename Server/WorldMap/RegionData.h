#pragma once
// A region of the world map: the sub-regions that region scripts add, in order. Engine thread
// only.

#include "Server/WorldMap/SubRegionData.h"
#include "Shared/Script/ScriptRef.h"

#include <deque>

class RegionData : public ScriptRef
{
public:
  // Appends a copy of the sub-region, then empties the given one's pickers and depth list (its
  // names and flora chance stay, so scripts can reuse it) and releases the handle.
  void AddSubRegion(SubRegionData* subRegion);

  // A deque, so handles that scripts hold to sub-regions stay valid while more are added.
  std::deque<SubRegionData> mSubRegions;
};
