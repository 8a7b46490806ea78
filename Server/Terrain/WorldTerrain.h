#pragma once
// The world map as the voxel tree's terrain source: new chunks are built by the terrain
// generator, column tops come from the map's grid; and the new-world pass that builds the shell
// of chunks into the tree. Engine thread only.

#include "Server/Voxels/VoxelTerrainSource.h"
#include "Server/WorldMap/TerrainGenerator.h"

class EngineThread;
class ServerVoxelOctTree;
class SinglePlayer;
class WorkerPool;
class WorldMap;

class WorldTerrain : public VoxelTerrainSource
{
public:
  // The generator works out chunks on the workers when there are any.
  explicit WorldTerrain(WorldMap& map, WorkerPool* workers = nullptr) : mMap(map), mGenerator(map, workers) {}

  void FillChunk(VoxelChunk& chunk) override { mGenerator.FillChunk(chunk); }
  void PrepareChunks(const std::vector<Ipt3>& origins) override { mGenerator.PrepareChunks(origins); }
  int32_t GetColumnHeight(int32_t x, int32_t y) const override;

  // Builds the new world's terrain into the tree (which takes this as its terrain source) and
  // computes the neighbour masks. The caller holds engine.mLock. -1 when a quit stopped the
  // pass (the masks are then not computed), else 0.
  int GenerateTerrain(ServerVoxelOctTree& tree, EngineThread& engine, SinglePlayer* singlePlayer);

private:
  WorldMap& mMap;
  TerrainGenerator mGenerator;
};
