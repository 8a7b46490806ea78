/*
 * Turns the tree's flags into work and pictures: CollectDirty picks the regions ready for meshing,
 * RebuildMeshes merges regions into one GPU mesh per render chunk, and Render draws those meshes.
 * Two flags lead the collecting and merging walks down from the root, mPending to dirty regions
 * and mRebuildBelow to render chunks that need merging. These walks skip a child without the flag,
 * so whoever sets work must also flag the ancestors. FreeBranch feeds both paths again when it
 * releases memory.
 */
#include "Client/Lights/LightManager.h"
#include "Client/Render/Frustum.h"
#include "Client/Render/MergedChunkMesh.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOcttreeBranch.h"

#include <algorithm>
#include <iterator>

void VoxelOcttreeBranch::CollectDirty(Ipt3 cornerA, Ipt3 cornerB, Fpt3 camera, std::vector<BranchDistance>& list)
{
  if (mLevel == kRegionLevel)
  {
    CollectRegion(camera, list);
    return;
  }
  if (mLevel < kRegionLevel)
    return;
  ForEachChildInBox(cornerA, cornerB, [&](VoxelOcttreeBranch& child) {
    if (child.mPending)
      child.CollectDirty(cornerA, cornerB, camera, list);
  });
}

void VoxelOcttreeBranch::CollectRegion(Fpt3 camera, std::vector<BranchDistance>& list)
{
  // A leaf's neighbours can lie in other regions, so the mask has to be gathered from the root.
  VoxelOcttreeBranch* root = this;
  while (root->mParent)
    root = root->mParent;
  bool complete = true;
  for (VoxelOcttreeBranch* leaf : mChildren)
  {
    if (!leaf)
      continue;
    if (leaf->mRunNeighborCheck)
    {
      if (leaf->mData)
      {
        uint32_t required = leaf->mData->mNeighbourMask;
        // Every required bit must be present; extra neighbours do no harm. With bits 13 and 14
        // required, a mask holding only bit 13 fails.
        if ((root->GetNeighbourMask(*leaf) & required) == required)
          leaf->mValidDataNeighbors = true;
      }
      // Cleared even when a neighbour is still missing: its arrival sets the flag again through
      // SetChunkData.
      leaf->mRunNeighborCheck = false;
    }
    // There is no early exit, so the remaining leaves still get their checks. Octants without a
    // leaf do not hold the region back.
    complete &= leaf->mValidDataNeighbors;
  }
  if (mQueued || !mDirty || !complete)
    return;
  Fpt3 centre(float(mCentre.mX) * 2.0f, float(mCentre.mY) * 2.0f, float(mCentre.mZ) * 2.0f);
  list.push_back({this, (centre - camera).Scaler()});
  // Keeps the region from entering the list twice while its job is outstanding.
  mQueued = true;
}

void VoxelOcttreeBranch::ClearPendingUpward()
{
  for (VoxelOcttreeBranch* branch = this; branch; branch = branch->mParent)
  {
    // A pending child ends the climb before its parent is cleared, otherwise CollectDirty could no
    // longer reach that child.
    for (const VoxelOcttreeBranch* child : branch->mChildren)
      if (child && child->mPending)
        return;
    branch->mPending = false;
  }
}

void VoxelOcttreeBranch::SetPendingUpward()
{
  // Stopping at the first pending branch relies on its ancestors being pending too, which
  // ClearPendingUpward preserves by clearing from below.
  for (VoxelOcttreeBranch* branch = this; branch && !branch->mPending; branch = branch->mParent)
    branch->mPending = true;
}

void VoxelOcttreeBranch::FreeOutside(Fpt3 high, Fpt3 low, bool gpuOnly)
{
  if (mLevel <= kChunkLevel)
    return;
  for (VoxelOcttreeBranch* child : mChildren)
  {
    if (!child)
      continue;
    // Half the child's edge in cells, as the centre is: 32 for a render chunk, so one centred at
    // 32 covers 0 to 64.
    const float half = float(int32_t(8) << (child->mLevel - 1));
    const Fpt3 c(float(child->mCentre.mX), float(child->mCentre.mY), float(child->mCentre.mZ));
    bool overlaps = high.mX >= c.mX - half && low.mX <= c.mX + half && high.mY >= c.mY - half &&
                    low.mY <= c.mY + half && high.mZ >= c.mZ - half && low.mZ <= c.mZ + half;
    // A child that is only partly inside is searched further. With gpuOnly, a render chunk
    // touching the box therefore keeps its merged mesh, since the regions below it own none.
    if (overlaps)
      child->FreeOutside(high, low, gpuOnly);
    else
      child->FreeBranch(gpuOnly);
  }
}

void VoxelOcttreeBranch::FreeBranch(bool gpuOnly)
{
  for (VoxelOcttreeBranch* child : mChildren)
    if (child)
      child->FreeBranch(gpuOnly);
  if (gpuOnly)
  {
    if (mLevel == kRenderChunkLevel)
      mRebuildMesh = true;
    if (mMesh)
    {
      mMesh->ReleaseBuffers();
      // RebuildMeshes descends only through this flag, so it is set up to the first ancestor that
      // already has it.
      for (VoxelOcttreeBranch* branch = this; branch && !branch->mRebuildBelow; branch = branch->mParent)
        branch->mRebuildBelow = true;
    }
    return;
  }
  if (mLevel == kRegionLevel && mData)
  {
    mData->mMesh.Release();
    mData->ReleaseCollision();
  }
  if (mLevel == kRegionLevel)
  {
    // The voxels stay in the leaves, so the region can be meshed again once CollectDirty next
    // walks over it.
    mDirty = true;
    SetPendingUpward();
  }
}

int VoxelOcttreeBranch::RebuildMeshes(Ipt3 cornerA, Ipt3 cornerB)
{
  if (mRebuildMesh)
    if (int result = RebuildRenderMesh(); result < 0)
      return result;
  ForEachChildInBox(cornerA, cornerB, [&](VoxelOcttreeBranch& child) {
    if (child.mRebuildBelow)
      child.RebuildMeshes(cornerA, cornerB);
  });
  // Children outside the box were not visited and may still need merging, so the flag is worked
  // out afresh from all of them.
  mRebuildBelow = false;
  for (const VoxelOcttreeBranch* child : mChildren)
    mRebuildBelow |= child && child->mRebuildBelow;
  return 0;
}

int VoxelOcttreeBranch::RebuildRenderMesh()
{
  if (mLevel < kRenderChunkLevel)
    return mParent ? mParent->RebuildRenderMesh() : 0;
  if (!mMesh)
    mMesh = std::make_unique<MergedChunkMesh>();
  std::vector<VoxelOcttreeBranch*> regions;
  CollectLevel(regions, kRegionLevel);
  // The list is rebuilt from the regions that exist now; those without a record have nothing to
  // merge.
  mMesh->mChunks.clear();
  for (VoxelOcttreeBranch* region : regions)
    if (region->mData)
      mMesh->mChunks.push_back(region->mData);
  mRebuildMesh = false;
  return mMesh->Build();
}

uint64_t VoxelOcttreeBranch::GetVideoMemoryUsage() const
{
  uint64_t bytes = 0;
  if (mMesh)
  {
    for (int layer = 0; layer < eChunkLayerCount; ++layer)
    {
      const MeshBufferPair& buffers = mMesh->LayerBuffers(ChunkLayer(layer));
      // Bytes are counts times element sizes: 1000 vertices of stride 32 with 1500 indices make
      // 32000 + 6000 = 38000.
      bytes += buffers.mVertexCount * MergedChunkMesh::kLayerStrides[layer] + buffers.mIndexCount * sizeof(uint32_t);
    }
    bytes += mMesh->mGrass.mVertexCount * 32 + mMesh->mGrass.mIndexCount * sizeof(uint32_t);
  }
  for (const VoxelOcttreeBranch* child : mChildren)
    if (child)
      bytes += child->GetVideoMemoryUsage();
  return bytes;
}

Fpt3 VoxelOcttreeBranch::CentreUnits() const
{
  return Fpt3(float(mCentre.mX) * 2.0f, float(mCentre.mY) * 2.0f, float(mCentre.mZ) * 2.0f);
}

bool VoxelOcttreeBranch::InFrustum(const Frustum& frustum) const
{
  const Fpt3 centre = CentreUnits();
  return frustum.CheckCube(centre.mX, centre.mY, centre.mZ, float(int32_t(16) << (mLevel - 1)));
}

bool VoxelOcttreeBranch::MeshWithin(Fpt3 camera, float limitSquared) const
{
  // Both sides are squared, which spares a root: a limit of 10000 keeps centres nearer than 100
  // units.
  return mLevel == kRenderChunkLevel && mMesh && (CentreUnits() - camera).Scaler() < limitSquared;
}

void VoxelOcttreeBranch::Render(const Frustum& frustum, int layer, Fpt3 camera, float limitSquared,
                                ChunkLights lights, FrustumPlanes regionPlanes) const
{
  // A branch's cube encloses its children's, so one failed test drops the whole subtree.
  if (!InFrustum(frustum))
    return;
  if (mLevel > kRenderChunkLevel)
  {
    for (const VoxelOcttreeBranch* child : mChildren)
      if (child)
        child->Render(frustum, layer, camera, limitSquared, lights, regionPlanes);
    return;
  }
  if (!MeshWithin(camera, limitSquared))
    return;
  const bool reached = mLights.Size() > 0;
  // The two cases are exact opposites, so a pass with eUnreached and one with eReached together
  // take each chunk once.
  if ((lights == ChunkLights::eUnreached && reached) || (lights == ChunkLights::eReached && !reached))
    return;
  // The upload must come before the draw, which uses the lights set last.
  if ((lights == ChunkLights::eUploaded || lights == ChunkLights::eReached) && gLightManager)
    gLightManager->UploadLights(mLights, CentreUnits());
  mMesh->DrawLayer(ChunkLayer(layer), frustum, regionPlanes);
}

bool VoxelOcttreeBranch::HasLayerInView(const Frustum& frustum, int layer, Fpt3 camera, float limitSquared) const
{
  if (!InFrustum(frustum))
    return false;
  // Stops at the first child that answers true. The tests match those of Render, apart from the
  // choice by lights.
  if (mLevel > kRenderChunkLevel)
    return std::any_of(std::begin(mChildren), std::end(mChildren), [&](const VoxelOcttreeBranch* child) {
      return child && child->HasLayerInView(frustum, layer, camera, limitSquared);
    });
  return MeshWithin(camera, limitSquared) && mMesh->LayerInView(ChunkLayer(layer), frustum);
}
