#pragma once
// How likely a sub-region is at each depth: (absolute cell z, chance) pairs, deepest last, added
// by region scripts. Engine thread only.

#include <utility>
#include <vector>

class RegionDepth
{
public:
  void Add(float depth, float chance) { mPairs.emplace_back(depth, chance); }
  // The chance at cell height z: no pairs 1; above the first depth the first chance; between two
  // pairs the linear blend by depth; past the last pair the last chance.
  float ChanceAt(float z) const;

  std::vector<std::pair<float, float>> mPairs;
};
