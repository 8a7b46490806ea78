/*
 * Carries one mesh build from a worker to the main thread, with the job's own arrays as the
 * hand-over point between Execute and Finish.
 */
#include "Client/World/CubeJob.h"

#include "Client/World/CubeMesh.h"
#include "Client/World/CubeOctTree.h"

#include <mutex>

CubeJob::CubeJob(CubeMesh& mesh, const CubeOctTree& tree, std::shared_mutex& voxelLock)
    : mMesh(mesh)
    , mTree(tree)
    , mVoxelLock(voxelLock)
{
}

CubeJob::~CubeJob()
{
  Detach();
}

void CubeJob::Detach()
{
  // After the first call another job may have set the pending state, so a second call must not
  // clear it.
  if (mAdopted || mDetached)
    return;
  mDetached = true;
  mMesh.mJobPending = false;
  mMesh.mJob = nullptr;
}

void CubeJob::Execute(WorkerThread&)
{
  {
    std::shared_lock lock(mVoxelLock);
    // Discard clears the node under the exclusive lock, so this test holds until the faces are
    // gathered.
    if (!mMesh.mNode)
      return;
    mTree.BuildMesh(*mMesh.mNode, mMesh.mCentre, mMesh.mHalfExtent, mVertices, mIndices);
  }
  CollisionMeshPart faces{mVertices.data(), uint32_t(mVertices.size()), sizeof(CubeVertex), mIndices.data(),
                          uint32_t(mIndices.size())};
  mCollision = StaticCollision::Build(&faces, 1);
}

void CubeJob::Finish()
{
  if (mAdopted)
    return;
  mMesh.Install(mVertices, mIndices, std::move(mCollision), mTree.CollisionWorld());
  Detach();
}

void CubeJob::AdoptMesh(std::unique_ptr<CubeMesh> mesh)
{
  mAdopted = std::move(mesh);
}
