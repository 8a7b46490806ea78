#pragma once
// Builds one cube mesh off the main thread: Execute, on a worker under the voxel lock held
// shared, gathers the faces below the mesh's node into the job's own arrays and makes their
// collision body; Finish, on the main thread, swaps them into the mesh. A mesh whose node was
// deleted meanwhile is handed to the job (AdoptMesh), which then builds nothing, installs nothing
// and deletes the mesh with itself.

#include "Client/Threads/ThreadJob.h"
#include "Client/World/CubeVertex.h"
#include "Client/World/StaticCollision.h"

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

class CubeMesh;
class CubeOctTree;

class CubeJob : public ThreadJob
{
public:
  // The mesh, tree and lock must outlive the job, or the mesh be adopted.
  CubeJob(CubeMesh& mesh, const CubeOctTree& tree, std::shared_mutex& voxelLock);
  // Ends the mesh's pending state (whether or not Finish ran); deletes an adopted mesh.
  ~CubeJob() override;

  void Execute(WorkerThread& worker) override;
  void Finish() override;

  // Takes over a mesh whose node is gone. Main thread, under the voxel lock held exclusively.
  void AdoptMesh(std::unique_ptr<CubeMesh> mesh);

private:
  // Ends the mesh's pending state once; the mesh is not touched after.
  void Detach();

  CubeMesh& mMesh;
  const CubeOctTree& mTree;
  std::shared_mutex& mVoxelLock;
  std::unique_ptr<CubeMesh> mAdopted;
  bool mDetached = false;
  std::vector<CubeVertex> mVertices;
  std::vector<uint32_t> mIndices;
  StaticCollision mCollision;
};
