#pragma once
// A floor in the client's voxel store: solid cells (material 7) below world height 0 over the
// chunks from -halfCells to halfCells on x and y (cells; a multiple of 16), one chunk deep.

#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "ChunkFill.h"

inline void FillVoxelFloor(VoxelOctree& tree, int32_t halfCells)
{
  for (int32_t x = -halfCells; x < halfCells; x += VoxelChunk::kEdge)
    for (int32_t y = -halfCells; y < halfCells; y += VoxelChunk::kEdge)
    {
      VoxelChunkData* record = VoxelChunkData::Create();
      record->mVoxels.mOrigin = Ipt3(x, y, -VoxelChunk::kEdge);
      FillChunkCells(record->mVoxels, [](Ipt3) { return 7u; });
      record->mPosition = record->mVoxels.mOrigin + Ipt3(8, 8, 8);
      if (tree.SetChunkData(record))
        VoxelChunkData::Destroy(record);
    }
}
