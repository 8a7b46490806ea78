/*
 * Connects the map's terrain generator to the voxel tree: the tree gets its terrain source first,
 * then the generator asks for chunks by origin, and the masks come last.
 */
#include "Server/Terrain/WorldTerrain.h"

#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/ServerVoxelOctTreeBranch.h"
#include "Server/WorldMap/WorldMap.h"

int32_t WorldTerrain::GetColumnHeight(int32_t x, int32_t y) const
{
  return mMap.GetColumnHeight(x, y);
}

int WorldTerrain::GenerateTerrain(ServerVoxelOctTree& tree, EngineThread& engine, SinglePlayer* singlePlayer)
{
  tree.SetTerrainSource(this);
  auto build = [&tree](Ipt3 origin) {
    // Origin (16, 0, 32) gives centre (24, 8, 40). An occupied leaf yields null, so an existing
    // chunk is never replaced.
    Ipt3 centre(origin.mX + 8, origin.mY + 8, origin.mZ + 8);
    ServerVoxelOctTreeBranch* leaf = tree.mRoot.GetOrCreateBranchAtLevel(centre, 1);
    // A column outside the tree's cube would land in a leaf elsewhere.
    if (!leaf || leaf->mChunk || leaf->mLevel != 1 || leaf->mCentre.mX != centre.mX ||
        leaf->mCentre.mY != centre.mY || leaf->mCentre.mZ != centre.mZ)
      return static_cast<VoxelChunk*>(nullptr);
    leaf->mChunk = ServerVoxelOctTreeBranch::CreateChunk(origin);
    return leaf->mChunk;
  };
  if (mGenerator.GenerateTerrain(build, engine, singlePlayer) < 0)
    return -1;
  // Runs only after the whole pass, when every neighbour it built is in place.
  tree.ComputeNeighbourMasks();
  return 0;
}
