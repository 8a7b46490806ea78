/*
 * Hands out pooled voxel records, empties them and exposes their mesh arrays. Destroy runs Release
 * before returning a record to the pool, so its arrays and collision body do not linger there.
 * Layer returns pointers into the live vectors, which hold until those vectors change.
 */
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
  // The body reads the mesh arrays in place, so it must go before they are freed.
  ReleaseCollision();
  mMesh.Release();
  // Swapping with an empty vector gives up the storage, where clear() would keep the capacity.
  PoolVector<uint32_t>().swap(mVoxels.mIndices);
  PoolVector<uint32_t>().swap(mVoxels.mPalette);
  mVoxels.mBitsPerIndex = 0;
  mVoxels.mHashValid = false;
}

ChunkLayerData VoxelChunkData::Layer(ChunkLayer layer) const
{
  switch (layer)
  {
  case eChunkLayer0:
    return {mMesh.mLayer0Vertices.data(), uint32_t(mMesh.mLayer0Vertices.size()), mMesh.mLayer0Indices.data(),
            uint32_t(mMesh.mLayer0Indices.size())};
  case eChunkLayer1:
    return {mMesh.mLayer1Vertices.data(), uint32_t(mMesh.mLayer1Vertices.size()), mMesh.mLayer1Indices.data(),
            uint32_t(mMesh.mLayer1Indices.size())};
  case eChunkWater:
    return {mMesh.mWaterVertices.data(), uint32_t(mMesh.mWaterVertices.size()), mMesh.mWaterIndices.data(),
            uint32_t(mMesh.mWaterIndices.size())};
  default:
    return {};
  }
}
