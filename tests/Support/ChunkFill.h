#pragma once
// Fills every cell of a chunk from a function of the cell's world position (cells): the body of
// the small terrain sources that tests and benchmarks build their worlds from.

#include "Shared/Foundation/Ipt3.h"
#include "Shared/World/VoxelChunk.h"

template <typename CellValue> void FillChunkCells(VoxelChunk& chunk, CellValue&& value)
{
  for (int z = 0; z < VoxelChunk::kEdge; ++z)
    for (int y = 0; y < VoxelChunk::kEdge; ++y)
      for (int x = 0; x < VoxelChunk::kEdge; ++x)
        chunk.SetVoxel(x, y, z, value(chunk.mOrigin + Ipt3(x, y, z)));
}
