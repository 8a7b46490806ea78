#pragma once
// A 48-cell cube of terrain copied out of the voxel tree into one flat byte
// block, so a mesher reads its cells without touching the tree: cell (x, y, z)
// at x + 48 y + 2304 z, each value truncated to its low 8 bits. Chunks that are
// not loaded (also a leaf without data) are filled with one value, what the
// world map says of the chunk's first copied cell.
//
// Gather runs on a meshing worker holding the voxel lock shared; it writes only
// its own block.

#include "Shared/Foundation/Ipt3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class VoxelOctree;

class VoxelBlock
{
public:
  static constexpr int32_t kWidth = 48;
  static constexpr int32_t kSlice = kWidth * kWidth;
  static constexpr int32_t kCells = kSlice * kWidth;

  // Fills the block with the cube whose lowest cell is `start`: whole chunks
  // where the start lies on the 16-cell grid, partial first and last chunks
  // otherwise.
  void Gather(const VoxelOctree& tree, Ipt3 start);
  // Copies the part of the chunk holding `source` from that cell up to the
  // chunk's upper end, clipped to the block, to `destination` in the block.
  void CopyChunk(const VoxelOctree& tree, Ipt3 source, Ipt3 destination);

  uint8_t At(int32_t x, int32_t y, int32_t z) const { return mCells[size_t(x + kWidth * y + kSlice * z)]; }

  int32_t mWidth = kWidth;
  int32_t mSlice = kSlice;
  std::vector<uint8_t> mCells;
};
