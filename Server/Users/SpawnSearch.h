#pragma once
// Where a player without a place in the world starts: a random column of the map whose ground is
// solid, low, even and free above. Columns are drawn at least kEdgeMargin units inside the map's
// edge on x and y, where stepping over means death in the void (from the middle fifth of a map
// too small for that margin). Each rejected column relaxes the test it failed (ground
// height limit from 150, roughness limit from 30, one unit per rejection), so any world with dry,
// unobstructed solid ground yields a spot. With the live NPCs given, a spot must also lie farther
// than the NPC distance (from 500) from every NPC and out of every NPC's sight (from 1000); each
// rejection lowers that limit by 1, down to 1. The search draws at most kMaxDraws columns (the
// game's generator); after that it takes the first solid column it saw, or the middle of the
// map above its top when it saw none, and logs it.
//
// Engine thread only (it reads the voxel and cube trees).

#include "Shared/Foundation/Fpt3.h"

#include <cstdint>

class CubeOctTree;
class ServerNPCManager;
class ServerVoxelOctTree;

class SpawnSearch
{
public:
  static constexpr int kMaxDraws = 20000;
  static constexpr int32_t kGroundHeightLimit = 150;
  static constexpr int32_t kRoughnessLimit = 30;
  // The spot is this far above the ground.
  static constexpr int32_t kStandHeight = 5;
  static constexpr float kNPCDistance = 500.0f;
  static constexpr float kNPCSight = 1000.0f;
  static constexpr float kEdgeMargin = 300.0f;
  // The largest share of a map's width the margin takes on each side.
  static constexpr float kNarrowMapMargin = 0.4f;

  // boundsMin, boundsMax: the map bounds; columns are drawn inside them, away from the edge.
  // cubes may be null.
  SpawnSearch(ServerVoxelOctTree& voxels, const CubeOctTree* cubes, Fpt3 boundsMin, Fpt3 boundsMax);

  // The NPCs a spot keeps away from (null: none).
  void SetNPCs(const ServerNPCManager* npcs) { mNPCs = npcs; }

  // The spot: x, y of the column and its ground height + kStandHeight.
  Fpt3 Find();

  int GetDraws() const { return mDraws; }

private:
  // The column's ground passes every test at the current limits.
  bool Accept(int32_t x, int32_t y, int32_t height);
  int32_t Roughness(int32_t x, int32_t y, int32_t height);
  bool IsClear(int32_t x, int32_t y, int32_t height);
  // The spot lies too near an NPC or in its sight (the limit that failed is lowered).
  bool IsWatchedByNPCs(Fpt3 spot);

  ServerVoxelOctTree& mVoxels;
  const CubeOctTree* mCubes;
  // The area columns are drawn from: the map bounds less the edge margin on x and y.
  Fpt3 mBoundsMin;
  Fpt3 mBoundsMax;
  int32_t mGroundLimit = kGroundHeightLimit;
  int32_t mRoughnessLimit = kRoughnessLimit;
  const ServerNPCManager* mNPCs = nullptr;
  float mNPCDistance = kNPCDistance;
  float mNPCSight = kNPCSight;
  int mDraws = 0;
};
