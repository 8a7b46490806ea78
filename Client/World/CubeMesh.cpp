/*
 * Holds a mesh's geometry between builds: Install replaces the arrays and the collision body
 * together and raises the version, and Draw compares versions to refresh the GPU buffers only when
 * needed. Discard ends the mesh's life, at once or through its job.
 */
#include "Client/World/CubeMesh.h"

#include "Client/Lights/Light.h"
#include "Client/Lights/LightManager.h"
#include "Client/Render/RenderDevice.h"
#include "Client/World/CubeJob.h"
#include "Platform/Gfx/GfxDevice.h"

#include <cmath>

CubeMesh::CubeMesh(CubeOctTreeNode* node, Fpt3 centre, float halfExtent)
    : mNode(node)
    , mCentre(centre)
    , mHalfExtent(halfExtent)
{
  if (gLightManager)
    for (Light* light : gLightManager->EnabledLights())
      LinkLightIfReached(*light);
}

void CubeMesh::LinkLightIfReached(Light& light)
{
  // With a light distance of 10 and a half extent of 64, centres up to 74 apart on each axis still
  // link.
  const float reach = light.mDistance + mHalfExtent;
  const Fpt3 d = mCentre - light.mPosition;
  if (std::fabs(d.mX) <= reach && std::fabs(d.mY) <= reach && std::fabs(d.mZ) <= reach)
    mLights.Link(light);
}

CubeMesh::~CubeMesh() = default;

void CubeMesh::Discard(std::unique_ptr<CubeMesh> mesh)
{
  mesh->mNode = nullptr;
  mesh->mLights.Clear();
  // Without a pending job the mesh is deleted on return.
  if (mesh->mJobPending && mesh->mJob)
    mesh->mJob->AdoptMesh(std::move(mesh));
}

void CubeMesh::Install(std::vector<CubeVertex>& vertices, std::vector<uint32_t>& indices, StaticCollision collision,
                       PhysicsWorld* world)
{
  // The old body goes while its arrays are still here; the swaps then keep the new buffers at the
  // addresses the build saw.
  ReleaseCollision();
  mVertices.swap(vertices);
  mIndices.swap(indices);
  mCollision = std::move(collision);
  if (world)
    mCollision.AddTo(*world);
  ++mVersion;
}

void CubeMesh::Draw()
{
  if (mUploadedVersion != mVersion)
  {
    mUploadedVersion = mVersion;
    mBuffers.Release();
    // A build without faces only drops the old buffers.
    if (!mIndices.empty())
      mBuffers.Create(mVertices.data(), mVertices.size(), sizeof(CubeVertex), mIndices);
  }
  if (!mBuffers.mIndexBuffer)
    return;
  mBuffers.Bind(sizeof(CubeVertex));
  gDevice->DrawIndexed(uint32_t(mBuffers.mIndexCount), 0, 0);
}

void CubeMesh::ReleaseCollision()
{
  mCollision.Release();
}
