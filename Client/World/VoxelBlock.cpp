/*
 * Copies a 48-cell cube out of the voxel tree chunk by chunk. Gather zeroes the block and steps
 * through the chunks the cube touches, and CopyChunk writes the overlapping part of one chunk row
 * by row. The tree has to stay unchanged meanwhile, since its leaves are read in place.
 */
#include "Client/World/VoxelBlock.h"

#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t kChunkEdge = VoxelChunk::kEdge;

// The next multiple of 16 above the coordinate.
int32_t NextChunkStart(int32_t c)
{
  return (c + kChunkEdge) & ~(kChunkEdge - 1);
}
} // namespace

void VoxelBlock::Gather(const VoxelOctree& tree, Ipt3 start)
{
  mWidth = kWidth;
  mSlice = kSlice;
  mCells.assign(size_t(kCells), 0);
  // The offset advances before the coordinate, so it still uses the old value. From a start of 5
  // the steps are 11, 16, 16 and 16, giving offsets 0, 11, 27 and 43.
  for (int32_t dz = 0, sz = start.mZ; dz < kWidth; dz += NextChunkStart(sz) - sz, sz = NextChunkStart(sz))
    for (int32_t dy = 0, sy = start.mY; dy < kWidth; dy += NextChunkStart(sy) - sy, sy = NextChunkStart(sy))
      for (int32_t dx = 0, sx = start.mX; dx < kWidth; dx += NextChunkStart(sx) - sx, sx = NextChunkStart(sx))
        CopyChunk(tree, Ipt3(sx, sy, sz), Ipt3(dx, dy, dz));
}

void VoxelBlock::CopyChunk(const VoxelOctree& tree, Ipt3 source, Ipt3 destination)
{
  const Ipt3 origin(source.mX & ~(kChunkEdge - 1), source.mY & ~(kChunkEdge - 1), source.mZ & ~(kChunkEdge - 1));
  const Ipt3 from = source - origin;
  // With offset 43 and from 0, as in the last chunk of a start at 5, this copies 0 + 48 - 43 = 5
  // cells.
  const Ipt3 to(std::min(kChunkEdge, from.mX + kWidth - destination.mX),
    std::min(kChunkEdge, from.mY + kWidth - destination.mY), std::min(kChunkEdge, from.mZ + kWidth - destination.mZ));
  const VoxelOcttreeBranch* leaf = tree.FindLeaf(source);
  const VoxelChunk* chunk = leaf && leaf->mData ? &leaf->mData->mVoxels : nullptr;
  // Zero index bits mean one value for the whole chunk, so reading a single cell is enough.
  const bool uniform = !chunk || chunk->mBitsPerIndex == 0;
  const uint8_t fill = uint8_t(chunk ? chunk->Get(0, 0, 0) : tree.GetMaterialAt(source));
  const size_t rowLength = size_t(to.mX - from.mX);
  for (int32_t z = from.mZ; z < to.mZ; ++z)
    for (int32_t y = from.mY; y < to.mY; ++y)
    {
      uint8_t* row = &mCells[size_t(
        destination.mX + kWidth * (destination.mY + y - from.mY) + kSlice * (destination.mZ + z - from.mZ))];
      if (uniform)
      {
        std::memset(row, fill, rowLength);
        continue;
      }
      for (int32_t x = from.mX; x < to.mX; ++x)
        row[x - from.mX] = uint8_t(chunk->Get(x, y, z));
    }
}
