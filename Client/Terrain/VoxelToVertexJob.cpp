/*
 * Turns the voxels around one region into draw arrays and a collision body. Prepare fixes the
 * region and start cell; Execute gathers the cells, meshes them into mMesh and builds mCollision
 * from those arrays; Finish moves both into the region's record or leaves them out. mOverflowed
 * carries a failed meshing from Execute to Finish. Recycle empties the job for another Prepare.
 */
#include "Client/Terrain/VoxelToVertexJob.h"

#include "Client/Mesher/TerrainMesher.h"
#include "Client/Threads/WorkerThread.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Foundation/ErrorLog.h"

#include <mutex>

namespace
{
template <class T, class Source>
void CopyArray(VertexDataVector<T>& target, const PoolBuffer<Source>& source)
{
  static_assert(sizeof(T) == sizeof(Source));
  target.assign(source.Data(), source.Data() + source.Size());
}
} // namespace

void VoxelToVertexJob::Prepare(const MeshingContext& context, VoxelOcttreeBranch& region)
{
  mLongJob = false;
  mContext = context;
  mRegion = &region;
  const int32_t half = VoxelBlock::kWidth / 2;
  // With a 48-cell block, half is 24: a region centred at 16 covers cells 0 to 31, and its block
  // starts at 16 - 24 = -8.
  mStart = region.mCentre - Ipt3(half, half, half);
  mOverflowed = false;
}

void VoxelToVertexJob::Execute(WorkerThread& worker)
{
  mCollision.Release();
  TerrainMesh mesh(worker.mBuffers);
  {
    // The lock covers only the gathering; meshing then reads the job's own copy, so writers need
    // not wait for it.
    std::shared_lock<std::shared_mutex> lock(*mContext.mVoxelLock);
    mBlock.Gather(*mContext.mTree, mStart);
  }
  Fpt3 origin(float(mStart.mX), float(mStart.mY), float(mStart.mZ));
  if (!MeshTerrainBlock(mBlock.mCells.data(), origin, mesh))
  {
    mOverflowed = true;
    LOG_WARNING("The region at cell " + std::to_string(mStart.mX + 24) + ", " + std::to_string(mStart.mY + 24) +
                ", " + std::to_string(mStart.mZ + 24) + " is too large to mesh; it keeps its last mesh");
    return;
  }
  CopyResult(mesh);
  BuildCollision();
}

void VoxelToVertexJob::CopyResult(const TerrainMesh& mesh)
{
  CopyArray(mMesh.mLayer0Indices, mesh.mLayers.mLayer0Indices);
  CopyArray(mMesh.mLayer1Indices, mesh.mLayers.mLayer1Indices);
  CopyArray(mMesh.mLayer0Vertices, mesh.mLayers.mLayer0Vertices);
  CopyArray(mMesh.mLayer1Vertices, mesh.mLayers.mLayer1Vertices);
  CopyArray(mMesh.mWaterIndices, mesh.mWaterIndices);
  CopyArray(mMesh.mWaterVertices, mesh.mWaterVertices);
}

void VoxelToVertexJob::BuildCollision()
{
  // Without triangles mCollision stays as released at the start of Execute, and Finish replaces
  // the region's old body with that empty one.
  if (!mMesh.HasTriangles())
    return;
  const CollisionMeshPart parts[2] = {
    {mMesh.mLayer0Vertices.data(), uint32_t(mMesh.mLayer0Vertices.size()), sizeof(TerrainVertex),
     mMesh.mLayer0Indices.data(), uint32_t(mMesh.mLayer0Indices.size())},
    {mMesh.mLayer1Vertices.data(), uint32_t(mMesh.mLayer1Vertices.size()), sizeof(TerrainBlendVertex),
     mMesh.mLayer1Indices.data(), uint32_t(mMesh.mLayer1Indices.size())},
  };
  mCollision = StaticCollision::Build(parts, 2);
}

void VoxelToVertexJob::Finish()
{
  VoxelOcttreeBranch* region = mRegion;
  // Cleared ahead of the early returns, so a dropped result does not leave the region marked as
  // queued.
  region->mQueued = false;
  if (region->mDirty)
  {
    // Changed again while meshing: this result is out of date, and the region is collected anew.
    MarkPendingUp(region);
    mCollision.Release();
    return;
  }
  if (mOverflowed)
    return;
  // Stopping at the first marked branch relies on its ancestors being marked as well; clearing the
  // flag on an ancestor alone would hide later changes below it.
  for (VoxelOcttreeBranch* branch = region; branch && !branch->mRebuildBelow; branch = branch->mParent)
    branch->mRebuildBelow = true;
  for (VoxelOcttreeBranch* branch = region; branch; branch = branch->mParent)
    if (branch->mLevel == VoxelOcttreeBranch::kRenderChunkLevel)
    {
      branch->mRebuildMesh = true;
      break;
    }
  if (!region->mData)
    region->mData = VoxelChunkData::Create();
  VoxelChunkData& record = *region->mData;
  // The swap leaves the region's previous arrays in the job, where Recycle releases them.
  record.mMesh.Swap(mMesh);
  record.mCollision = std::move(mCollision);
  if (mContext.mPhysics)
    record.mCollision.AddTo(*mContext.mPhysics);
}

void VoxelToVertexJob::Recycle()
{
  mCollision.Release();
  mMesh.Release();
  // Swapping with an empty vector frees the storage, which clear() would keep.
  std::vector<uint8_t>().swap(mBlock.mCells);
  mRegion = nullptr;
  mCompletion = Completion();
}

void VoxelToVertexJob::MarkPendingUp(VoxelOcttreeBranch* branch)
{
  for (; branch; branch = branch->mParent)
    branch->mPending = true;
}
