/*
 * Finds a starting place by drawing random columns and putting each through tests that run from
 * cheap to costly. The height, roughness and NPC tests loosen their own limit when they reject a
 * column, so a hard map is accepted step by step. Those limits are members and stay loosened if
 * Find is called again on the same object. The first solid column within the height limit is
 * remembered as a fallback for when the draws run out.
 */
#include "Server/Users/SpawnSearch.h"

#include "Server/Cubes/CubeOctTree.h"
#include "Server/NPCs/ServerNPCManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace
{
// The neighbour columns the roughness compares, in the order they are summed.
constexpr int32_t kNeighbours[8][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}};
// Both penalties are far above the starting roughness limit. Over one search the limit can climb
// to 20030 at most, so a gap at distance 1 may pass late, while one at distance 2 still fails.
constexpr int32_t kEmptyNear = 10000;
constexpr int32_t kEmptyFar = 100000;
// Voxel values above this are solid ground (water and air are not).
constexpr uint32_t kLastNonSolid = 4;

// The bounds of one axis moved inward by the edge margin, on a narrow map by at most a share of
// its width on each side.
void KeepAwayFromEdge(float& low, float& high)
{
  // A width of 2000 gives min(300, 800) = 300 on each side; a width of 500 gives min(300, 200) =
  // 200, leaving the middle 100.
  float margin = std::min(SpawnSearch::kEdgeMargin, SpawnSearch::kNarrowMapMargin * (high - low));
  low += margin;
  high -= margin;
}

int32_t Draw(float low, float high)
{
  return static_cast<int32_t>(std::trunc(float(Random::Next()) / float(Random::kMax) * (high - low) + low));
}
} // namespace

SpawnSearch::SpawnSearch(ServerVoxelOctTree& voxels, const CubeOctTree* cubes, Fpt3 boundsMin, Fpt3 boundsMax)
    : mVoxels(voxels)
    , mCubes(cubes)
    , mBoundsMin(boundsMin)
    , mBoundsMax(boundsMax)
{
  // Only x and y shrink; the z bounds stay as given because the fallback in Find uses the map's
  // top.
  KeepAwayFromEdge(mBoundsMin.mX, mBoundsMax.mX);
  KeepAwayFromEdge(mBoundsMin.mY, mBoundsMax.mY);
}

Fpt3 SpawnSearch::Find()
{
  std::optional<Fpt3> firstSolid;
  for (mDraws = 1; mDraws <= kMaxDraws; ++mDraws)
  {
    int32_t x = Draw(mBoundsMin.mX, mBoundsMax.mX);
    int32_t y = Draw(mBoundsMin.mY, mBoundsMax.mY);
    int32_t height = 0;
    // A column without any voxel uses up a draw but loosens nothing.
    if (!mVoxels.FindHighestVoxel(x, y, height))
      continue;
    Fpt3 spot(float(x), float(y), float(height + kStandHeight));
    // With ground at 153 everywhere, three draws raise the limit from 150 to 153 and the fourth
    // passes.
    if (height > mGroundLimit)
    {
      ++mGroundLimit;
      continue;
    }
    // A cell spans two units per axis. The shift rounds down for negative coordinates too: -3
    // becomes -2, where division would give -1.
    Ipt3 cell(x >> 1, y >> 1, height >> 1);
    if (!mVoxels.IsInsideGuard(cell) || mVoxels.GetCellVoxel(cell) <= kLastNonSolid)
      continue;
    if (!firstSolid)
      firstSolid = spot;
    // NPCs are asked last, so their limits drop only for columns that passed everything else.
    if (Accept(x, y, height) && !IsWatchedByNPCs(spot))
      return spot;
  }
  // The loop leaves the counter one past the maximum.
  mDraws = kMaxDraws;
  Fpt3 fallback = firstSolid.value_or(Fpt3(0.5f * (mBoundsMin.mX + mBoundsMax.mX),
                                           0.5f * (mBoundsMin.mY + mBoundsMax.mY), mBoundsMax.mZ));
  LOG_WARNING("No spawn position passed the tests in " + std::to_string(kMaxDraws) + " tries; using " +
              std::to_string(fallback.mX) + ", " + std::to_string(fallback.mY) + ", " + std::to_string(fallback.mZ));
  return fallback;
}

bool SpawnSearch::Accept(int32_t x, int32_t y, int32_t height)
{
  if (Roughness(x, y, height) > mRoughnessLimit)
  {
    ++mRoughnessLimit;
    return false;
  }
  return IsClear(x, y, height);
}

// Sums the height differences to 16 neighbours, 8 at distance 1 and 8 at distance 2. A slope of
// one unit per step along x gives 6 x 1 + 6 x 2 = 18 and passes the limit of 30; a slope of two
// gives 36 and fails at first.
int32_t SpawnSearch::Roughness(int32_t x, int32_t y, int32_t height)
{
  int32_t sum = 0;
  for (int32_t scale : {1, 2})
    for (const auto& [dx, dy] : kNeighbours)
    {
      int32_t other = 0;
      if (mVoxels.FindHighestVoxel(x + dx * scale, y + dy * scale, other))
        sum += std::abs(height - other);
      else
        sum += scale == 1 ? kEmptyNear : kEmptyFar;
    }
  return sum;
}

// Checks a 5 x 5 block, 7 units high, from the standing height up: for ground at 40, heights 45 to
// 51. Any voxel other than 0 blocks it, even values too low to count as solid ground. A blocked
// column loosens no limit.
bool SpawnSearch::IsClear(int32_t x, int32_t y, int32_t height)
{
  for (int32_t i = -2; i <= 2; ++i)
    for (int32_t j = -2; j <= 2; ++j)
      for (int32_t k = 0; k <= 6; ++k)
      {
        Ipt3 place(x + i, y + j, height + kStandHeight + k);
        if (mVoxels.GetVoxelAt(place) != 0)
          return false;
        if (mCubes != nullptr && mCubes->IsSolid(Fpt3(float(place.mX), float(place.mY), float(place.mZ)), 1.0f))
          return false;
      }
  return true;
}

bool SpawnSearch::IsWatchedByNPCs(Fpt3 spot)
{
  if (mNPCs == nullptr)
    return false;
  // An NPC 498 units away rejects the spot at limits 500 and 499; at 498 the strict comparison
  // lets it pass. One rejection lowers the limit once, however many NPCs are near.
  for (const std::unique_ptr<NPC>& npc : mNPCs->NPCs())
    if ((npc->Position() - spot).Length() < mNPCDistance)
    {
      if (mNPCDistance > 1.0f)
        mNPCDistance -= 1.0f;
      return true;
    }
  // Reached only when no NPC is too near, so a spot lowers one of the two limits at most.
  for (const std::unique_ptr<NPC>& npc : mNPCs->NPCs())
    if (npc->CanSee(spot, mNPCSight))
    {
      if (mNPCSight > 1.0f)
        mNPCSight -= 1.0f;
      return true;
    }
  return false;
}
