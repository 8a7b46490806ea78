#pragma once
// Where the voxel tree gets terrain it has not stored: the contents of a chunk built for the first
// time, and the column tops that answer for ground where no chunk exists. The world map and the
// terrain generator provide it; a tree without one builds empty chunks and sees no ground.
// Engine thread only.

#include <cstdint>

class VoxelChunk;

class VoxelTerrainSource
{
public:
  virtual ~VoxelTerrainSource() = default;

  // Fills every cell of a new chunk whose origin is set; the chunk has no palette entry yet.
  virtual void FillChunk(VoxelChunk& chunk) = 0;
  // The top of the ground column holding world position (x, y), in world units.
  virtual int32_t GetColumnHeight(int32_t x, int32_t y) const = 0;
};
