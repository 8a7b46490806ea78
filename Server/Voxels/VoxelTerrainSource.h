#pragma once
// Where the voxel tree gets terrain it has not stored: the contents of a chunk built for the first
// time, and the column tops that answer for ground where no chunk exists. The world map and the
// terrain generator provide it; a tree without one builds empty chunks and sees no ground.
// Engine thread only.

#include "Shared/Foundation/Ipt3.h"

#include <cstdint>
#include <vector>

class VoxelChunk;

class VoxelTerrainSource
{
public:
  virtual ~VoxelTerrainSource() = default;

  // Fills every cell of a new chunk whose origin is set; the chunk has no palette entry yet.
  virtual void FillChunk(VoxelChunk& chunk) = 0;
  // Chunks (by origin) that are likely to be filled soon: a source may work them out ahead.
  virtual void PrepareChunks(const std::vector<Ipt3>& origins) { (void)origins; }
  // The top of the ground column holding world position (x, y), in world units.
  virtual int32_t GetColumnHeight(int32_t x, int32_t y) const = 0;
};
