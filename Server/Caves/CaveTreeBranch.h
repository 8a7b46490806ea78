#pragma once
// The octree that holds the cave generator's points: only branches of kPointLevel (64-cell
// cubes) carry points, kPointsPerBranch of them scattered inside the cube, made the first time
// the branch is searched. Engine thread only, during the cave pass.

#include "Server/Caves/CavePoint.h"
#include "Shared/World/OctTreeBranch.h"

#include <vector>

class CaveTreeBranch final : public OctTreeBranch<CaveTreeBranch>
{
public:
  static constexpr int kPointLevel = 3;
  static constexpr int kPointsPerBranch = 10;

  // Scatters the points over the branch's cube with the game's generator (z, y, x offsets in
  // turn), unmarked.
  void GeneratePoints();

  std::vector<CavePoint> mPoints; // never resized once made: the cave pass keeps pointers

protected:
  CaveTreeBranch* CreateBranch() override { return new CaveTreeBranch(); }
};
