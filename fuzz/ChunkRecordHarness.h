#pragma once
// Fuzz target: chunk records, the one form of terrain data in chunk messages, the chunk cache
// and the world save. Each input is read into a chunk that already holds terrain. A refused
// record must leave the chunk as it was; an accepted one must write back to exactly the bytes it
// was read from, and every cell must name an entry of its palette.

#include "Shared/World/VoxelChunk.h"
#include "fuzz/FuzzHarness.h"

class ChunkRecordHarness
{
public:
  ChunkRecordHarness();

  static std::vector<FuzzInput> Samples();
  FuzzResult Feed(const uint8_t* data, size_t size);

private:
  // The terrain every input is read over, and its record.
  VoxelChunk mTerrain;
  FuzzInput mTerrainRecord;
};
