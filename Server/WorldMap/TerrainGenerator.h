#pragma once
// Builds terrain voxels from the world map: the contents of any chunk (ground level, soil depth
// and water from the maps, materials from the nearest sub-region seed and fractal noise), and the
// new-world pass over the map's columns, which builds only the chunks between the lowest ground
// and the highest water of each 16 x 16-cell column and records the column tops. Chunks left out
// are built with the same rules when first needed, so a loaded world grows seamlessly.
// Engine thread only; the map's region tree is seeded lazily on the way.

#include "Shared/Foundation/Ipt3.h"

#include <cstdint>
#include <functional>
#include <vector>

class EngineThread;
class SinglePlayer;
class VoxelChunk;
class WorldMap;

class TerrainGenerator
{
public:
  static constexpr int kChunkEdge = 16;
  static constexpr int kCells = kChunkEdge * kChunkEdge * kChunkEdge;

  explicit TerrainGenerator(WorldMap& map) : mMap(map) {}

  // Fills every cell of an empty chunk whose origin (cells) is set.
  void FillChunk(VoxelChunk& chunk);

  // Asked for each chunk origin (cells) that the column pass builds; it finds or creates the
  // leaf there and fills a new chunk with FillChunk.
  using ChunkBuilder = std::function<void(Ipt3 origin)>;

  // One column of chunks whose lowest corner is cell (cx, cy): records its top and builds its
  // chunks from the lowest ground minus 2 up to the highest water surface, lowest first.
  void GenerateColumn(int32_t cx, int32_t cy, const ChunkBuilder& build);
  // The new-world pass over all columns of the outer bounds. The caller holds engine.mLock; every
  // second row the progress (0 to 0.1) is published and posted to a single-player client, and the
  // lock is released for 1 ms. Stops as soon as a quit is requested (checked after every column):
  // -1 then, 0 when every column was built.
  int GenerateTerrain(const ChunkBuilder& build, EngineThread& engine, SinglePlayer* singlePlayer);

private:
  WorldMap& mMap;
  std::vector<float> mNoise = std::vector<float>(kCells);
};
