#pragma once
// Builds terrain voxels from the world map: the contents of any chunk (ground level, soil depth
// and water from the maps, materials from the nearest sub-region seed and fractal noise), and the
// new-world pass over the map's columns, which builds only the chunks between the lowest ground
// and the highest water of each 16 x 16-cell column and records the column tops. Chunks left out
// are built with the same rules when first needed, so a loaded world grows seamlessly.
// Engine thread only; the map's region tree is seeded lazily on the way (in the order the chunks
// are asked for, so the game's random draws do not depend on the workers). With a worker pool the
// cells of several chunks are worked out at once; the chunks come out the same either way.

#include "Shared/Foundation/Ipt3.h"

#include "Server/WorldMap/SubRegionSeed.h"

#include <cstdint>
#include <functional>
#include <vector>

class EngineThread;
class SinglePlayer;
class VoxelChunk;
class WorkerPool;
class WorldMap;

class TerrainGenerator
{
public:
  static constexpr int kChunkEdge = 16;
  static constexpr int kCells = kChunkEdge * kChunkEdge * kChunkEdge;

  // Without workers every chunk is worked out on the calling thread.
  explicit TerrainGenerator(WorldMap& map, WorkerPool* workers = nullptr) : mMap(map), mWorkers(workers) {}

  // Fills every cell of an empty chunk whose origin (cells) is set.
  void FillChunk(VoxelChunk& chunk);
  // The same for several chunks; their sub-region seeds are gathered in the order given.
  void FillChunks(const std::vector<VoxelChunk*>& chunks);
  // Works out ahead, on the workers, the cells of chunks that are likely to be filled soon, those
  // whose sub-region seeds are all placed already; a later fill of such a chunk takes them when
  // its seeds are still the same. Replaces the chunks worked out before. Nothing without workers.
  void PrepareChunks(const std::vector<Ipt3>& origins);

  // Asked for each chunk origin (cells) that the column pass builds: the new, empty chunk there
  // (its origin set) for the pass to fill, or null when none is to be built.
  using ChunkBuilder = std::function<VoxelChunk*(Ipt3 origin)>;

  // One column of chunks whose lowest corner is cell (cx, cy): records its top and asks for its
  // chunks from the lowest ground minus 2 up to the highest water surface, lowest first,
  // appending those to fill.
  void GenerateColumn(int32_t cx, int32_t cy, const ChunkBuilder& build, std::vector<VoxelChunk*>& made);
  // The new-world pass over all columns of the outer bounds. The caller holds engine.mLock; every
  // second row the progress (0 to 0.1) is published and posted to a single-player client, and the
  // lock is released for 1 ms. Stops as soon as a quit is requested (checked after every column):
  // -1 then, 0 when every column was built.
  int GenerateTerrain(const ChunkBuilder& build, EngineThread& engine, SinglePlayer* singlePlayer);

private:
  struct Cells
  {
    std::vector<SubRegionSeed> mSeeds;
    std::vector<uint32_t> mPalette;
    uint16_t mIndices[kCells];
  };
  // Works out cells[i] for each i listed, on the workers when they are many.
  void ComputeCells(const std::vector<Ipt3>& origins, std::vector<Cells>& cells, const std::vector<size_t>& listed);
  // The chunk worked out ahead at origin, or null.
  const Cells* FindAhead(Ipt3 origin) const;

  // The cells of the chunk at origin from its trimmed seeds, as a palette in the order of first
  // appearance and one index per cell; any thread. noise is scratch room of kCells.
  void ComputeCells(Ipt3 origin, const std::vector<SubRegionSeed>& seeds, float* noise,
    std::vector<uint32_t>& palette, uint16_t* indices) const;

  WorldMap& mMap;
  WorkerPool* mWorkers;
  // Worked out ahead, by ascending origin.
  std::vector<Ipt3> mAheadOrigins;
  std::vector<Cells> mAhead;
};
