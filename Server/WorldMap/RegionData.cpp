/*
 * Stores a copy of a script's sub-region and hands the original back emptied.
 */
#include "Server/WorldMap/RegionData.h"

void RegionData::AddSubRegion(SubRegionData* subRegion)
{
  if (!subRegion)
    return;
  mSubRegions.push_back(*subRegion);
  subRegion->mTopsoil.mEntries.clear();
  subRegion->mRock.mEntries.clear();
  subRegion->mFlora.mEntries.clear();
  subRegion->mDepthChance.mPairs.clear();
  // Last, because the release may destroy the object.
  subRegion->Release();
}
