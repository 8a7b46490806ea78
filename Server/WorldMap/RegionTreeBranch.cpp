/*
 * Scatters random sub-region seeds over the leaves of the region tree and gathers those near a
 * point. GatherSeeds does the work for both collecting calls. Given a map, it creates the leaves
 * it lacks and places their seeds on first use; without one it only reads, and gives up at the
 * first leaf or seed list that is absent. Placement draws from the shared random generator, so the
 * order in which leaves are first visited affects the seeds they get.
 */
#include "Server/WorldMap/RegionTreeBranch.h"

#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/Random.h"

#include <vector>

namespace
{
float Draw()
{
  return float(Random::Next()) / float(Random::kMax);
}

// The region of the nearest region seed in x and y (seed in world units against a point in cells,
// as the seeds were always compared); -1 without seeds.
int32_t NearestRegion(const WorldMap& map, int32_t x, int32_t y)
{
  int32_t region = -1;
  int64_t best = 0;
  for (const RegionSeed& seed : map.mRegionSeeds)
  {
    // 64-bit, because the squares overflow int32 once a difference passes 46340. On equal
    // distances the earlier seed wins.
    int64_t dx = int64_t(seed.mX) - x;
    int64_t dy = int64_t(seed.mY) - y;
    int64_t d = dx * dx + dy * dy;
    if (region < 0 || d < best)
    {
      best = d;
      region = seed.mRegion;
    }
  }
  return region;
}

int32_t PickSubRegion(const RegionData& region, float z)
{
  if (region.mSubRegions.empty())
    return -1;
  std::vector<float> cumulative;
  float total = 0.0f;
  for (const SubRegionData& sub : region.mSubRegions)
  {
    total += sub.mDepthChance.ChanceAt(z);
    cumulative.push_back(total);
  }
  float r = Draw();
  // Chances 1 and 3 give limits 0.25 and 1, so a draw of 0.1 picks the first and 0.5 the second. A
  // total of 0 or a draw of 1 matches nothing and falls through to the last sub-region.
  for (size_t i = 0; i < cumulative.size(); ++i)
    if ((total != 0.0f ? cumulative[i] / total : 0.0f) > r)
      return int32_t(i);
  return int32_t(cumulative.size()) - 1;
}
} // namespace

void RegionTreeBranch::PlaceSubRegionSeeds(const WorldMap& map)
{
  // A non-null list marks the leaf as placed, even if the density is 0 and the list stays empty.
  mSeeds = std::make_unique<std::vector<SubRegionSeed>>();
  const int w = 2 * kLeafHalfSize;
  for (int32_t n = 0; n < map.mSubRegionDensity; ++n)
  {
    SubRegionSeed seed;
    // The order of the draws is part of the result: swapping these lines would move the seeds for
    // the same random sequence.
    int dz = Random::Next() % w;
    int dy = Random::Next() % w;
    int dx = Random::Next() % w;
    seed.mX = mCentre.mX - kLeafHalfSize + dx;
    seed.mY = mCentre.mY - kLeafHalfSize + dy;
    seed.mZ = mCentre.mZ - kLeafHalfSize + dz;
    seed.mRegion = NearestRegion(map, seed.mX, seed.mY);
    if (seed.mRegion >= 0 && size_t(seed.mRegion) < map.mRegions.size())
      seed.mSubRegion = PickSubRegion(map.mRegions[size_t(seed.mRegion)], float(seed.mZ));
    seed.mOffset = Draw() * 0.5f - 0.25f;
    mSeeds->push_back(seed);
  }
}

void RegionTreeBranch::CollectSubRegionSeeds(std::vector<SubRegionSeed>& seeds, Ipt3 point, int32_t radius,
  const WorldMap& map)
{
  GatherSeeds(seeds, point, radius, &map);
}

bool RegionTreeBranch::CollectPlacedSubRegionSeeds(std::vector<SubRegionSeed>& seeds, Ipt3 point, int32_t radius)
{
  // On false, seeds may hold a partial list.
  return GatherSeeds(seeds, point, radius, nullptr);
}

bool RegionTreeBranch::GatherSeeds(std::vector<SubRegionSeed>& seeds, Ipt3 point, int32_t radius,
  const WorldMap* map)
{
  const int64_t treeSize = int64_t(8) << mLevel;
  std::vector<RegionTreeBranch*> leaves;
  for (int64_t a = radius > 0 ? radius : 1;; a *= 2)
  {
    // Each round searches a larger sphere from scratch, so the results of the smaller one are
    // dropped to avoid duplicates.
    seeds.clear();
    leaves.clear();
    bool last = a >= treeSize;
    int32_t r = int32_t(std::min<int64_t>(a, treeSize));
    const Ipt3 low(point.mX - r, point.mY - r, point.mZ - r);
    const Ipt3 high(point.mX + r, point.mY + r, point.mZ + r);
    if (map)
      CollectOrCreateBranchesAtLevel(leaves, low, high, kSeedLevel);
    else if (!CollectAllBranchesAtLevel(leaves, low, high, kSeedLevel))
      return false;
    int64_t inner = 0;
    int64_t limit = int64_t(r) * r;
    for (RegionTreeBranch* leaf : leaves)
    {
      if (!leaf->mSeeds)
      {
        if (!map)
          return false;
        leaf->PlaceSubRegionSeeds(*map);
      }
      for (const SubRegionSeed& seed : *leaf->mSeeds)
      {
        int64_t dx = int64_t(seed.mX) - point.mX;
        int64_t dy = int64_t(seed.mY) - point.mY;
        int64_t dz = int64_t(seed.mZ) - point.mZ;
        int64_t d = dx * dx + dy * dy + dz * dz;
        if (d < limit)
        {
          seeds.push_back(seed);
          // Seeds close to the sphere's surface are collected but do not end the search. At r =
          // 100 the limit is 10000, so d = 9500 is kept without counting, while 8000 counts. Up to
          // r = 32 nothing can count, and the radius doubles until it reaches the tree's size.
          if (d < limit - 1024)
            ++inner;
        }
      }
    }
    if ((!leaves.empty() && inner > 0) || last)
      return true;
  }
}
