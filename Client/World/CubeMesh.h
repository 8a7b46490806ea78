#pragma once
// The faces of the cubes below one tree node (128 units across when the render walk makes it),
// culled against solid neighbours, and their static collision body. A CubeJob builds both on a
// worker from the tree; Install swaps the result in on the main thread, so the mesh keeps its
// old geometry until the new one arrives. The renderer uploads the arrays when mVersion moved.
//
// Flags: a new mesh has neither; a build request sets both; the job's end clears mJobPending;
// an edit clears mMeshCurrent, so the next request after the job ended builds again.
//
// The node owns its mesh. A mesh whose node goes while its job is queued or running passes to
// that job, which deletes it when it ends, never touching the freed node. Main thread only,
// except mNode, mCentre and mHalfExtent, which a job reads under the voxel lock held shared.

#include "Client/Lights/LightList.h"
#include "Client/Render/StaticMeshBuffers.h"
#include "Client/World/CubeVertex.h"
#include "Client/World/StaticCollision.h"
#include "Shared/Foundation/Fpt3.h"

#include <cstdint>
#include <memory>
#include <vector>

class CubeJob;
class Light;
class CubeOctTreeNode;
class PhysicsWorld;

class CubeMesh
{
public:
  // Links the enabled lights that reach the mesh's cube.
  CubeMesh(CubeOctTreeNode* node, Fpt3 centre, float halfExtent);
  ~CubeMesh();
  CubeMesh(const CubeMesh&) = delete;
  CubeMesh& operator=(const CubeMesh&) = delete;

  // Deletes the mesh of a node that goes, or hands it to its pending job (its lights are let go
  // here, on the main thread). Under the voxel lock held exclusively.
  static void Discard(std::unique_ptr<CubeMesh> mesh);

  // Takes a finished build: the arrays, and the collision body (none for no faces), which goes
  // into the world when there is one.
  void Install(std::vector<CubeVertex>& vertices, std::vector<uint32_t>& indices, StaticCollision collision,
               PhysicsWorld* world);
  // Takes the body out of the physics world and deletes it.
  void ReleaseCollision();

  bool HasCollision() const { return mCollision.HasBody(); }
  // Links the light when, on every axis, the centres lie at most its distance plus the half
  // extent apart.
  void LinkLightIfReached(Light& light);
  // Draws the faces with the layout and shaders the caller bound, first making the GPU buffers
  // again when a new build was installed since the last upload. Main thread.
  void Draw();

  std::vector<CubeVertex> mVertices;
  std::vector<uint32_t> mIndices;
  CubeOctTreeNode* mNode;
  bool mMeshCurrent = false;
  bool mJobPending = false;
  // The job queued or running for this mesh, while mJobPending.
  CubeJob* mJob = nullptr;
  const Fpt3 mCentre;
  const float mHalfExtent;
  // Counts the builds installed.
  uint32_t mVersion = 0;
  // The faces on the GPU, as of build mUploadedVersion.
  MeshBufferPair mBuffers;
  uint32_t mUploadedVersion = 0;
  // The lights whose reach meets the mesh's cube.
  LightList mLights;

private:
  StaticCollision mCollision;
};

// Deletes a node's mesh through CubeMesh::Discard.
struct CubeMeshDiscard
{
  void operator()(CubeMesh* mesh) const { CubeMesh::Discard(std::unique_ptr<CubeMesh>(mesh)); }
};
