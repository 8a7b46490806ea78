#include "Client/World/VoxelChunkData.h"

#include "Shared/Foundation/ObjectPool.h"

namespace
{
// Created on first use and destroyed at process exit, after the tree.
ObjectPool<VoxelChunkData>& RecordPool()
{
  static ObjectPool<VoxelChunkData> pool;
  return pool;
}
} // namespace

VoxelChunkData* VoxelChunkData::Create()
{
  return RecordPool().Create();
}

void VoxelChunkData::Destroy(VoxelChunkData* record)
{
  if (record)
    record->Release();
  RecordPool().Destroy(record);
}

void VoxelChunkData::Release()
{
  PoolVector<uint32_t>().swap(mVoxels.mIndices);
  PoolVector<uint32_t>().swap(mVoxels.mPalette);
  mVoxels.mBitsPerIndex = 0;
  mVoxels.mHashValid = false;
}
