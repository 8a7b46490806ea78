#pragma once
// Where a player without a place in the world starts: a random column of the map whose ground is
// solid, low, even and free above. Each rejected column relaxes the test it failed (ground
// height limit from 150, roughness limit from 30, one unit per rejection), so any world with dry,
// unobstructed solid ground yields a spot. The search draws at most kMaxDraws columns (the
// game's generator); after that it takes the first solid column it saw, or the middle of the
// map above its top when it saw none, and logs it.
//
// Engine thread only (it reads the voxel and cube trees).

#include "Shared/Foundation/Fpt3.h"

#include <cstdint>

class CubeOctTree;
class ServerVoxelOctTree;

class SpawnSearch
{
public:
  static constexpr int kMaxDraws = 20000;
  static constexpr int32_t kGroundHeightLimit = 150;
  static constexpr int32_t kRoughnessLimit = 30;
  // The spot is this far above the ground.
  static constexpr int32_t kStandHeight = 5;

  // boundsMin, boundsMax: the map bounds the columns are drawn from. cubes may be null.
  SpawnSearch(ServerVoxelOctTree& voxels, const CubeOctTree* cubes, Fpt3 boundsMin, Fpt3 boundsMax);

  // The spot: x, y of the column and its ground height + kStandHeight.
  Fpt3 Find();

  int GetDraws() const { return mDraws; }

private:
  // The column's ground passes every test at the current limits.
  bool Accept(int32_t x, int32_t y, int32_t height);
  int32_t Roughness(int32_t x, int32_t y, int32_t height);
  bool IsClear(int32_t x, int32_t y, int32_t height);

  ServerVoxelOctTree& mVoxels;
  const CubeOctTree* mCubes;
  Fpt3 mBoundsMin;
  Fpt3 mBoundsMax;
  int32_t mGroundLimit = kGroundHeightLimit;
  int32_t mRoughnessLimit = kRoughnessLimit;
  int mDraws = 0;
};
