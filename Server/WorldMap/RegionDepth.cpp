/*
 * Finds the first pair below a height and blends its chance with that of the pair before.
 */
#include "Server/WorldMap/RegionDepth.h"

#include <cstddef>

float RegionDepth::ChanceAt(float z) const
{
  if (mPairs.empty())
    return 1.0f;
  if (z > mPairs.front().first)
    return mPairs.front().second;
  for (size_t i = 1; i < mPairs.size(); ++i)
  {
    const auto& [depth, chance] = mPairs[i];
    if (depth < z)
    {
      const auto& [previousDepth, previousChance] = mPairs[i - 1];
      // With pairs (0, 1) and (-100, 0), z = -25 gives t = 0.25 and a chance of 0.75.
      float span = depth - previousDepth;
      float t = span != 0.0f ? (z - previousDepth) / span : 0.0f;
      return previousChance + (chance - previousChance) * t;
    }
  }
  return mPairs.back().second;
}
