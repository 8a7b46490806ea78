/*
 * Grows the voxel tree down to a received chunk's leaf, stores the record there and sets the flags
 * that meshing follows later. SetChunkData runs on the root and leans on the others:
 * FindOrCreateBranch makes the path, and MarkNeighboursChanged asks the surrounding leaves to
 * check their neighbours again, which GetNeighbourMask answers. The marking walks set mPending
 * from the branch they start at, so they too must start at the root for the work to be found from
 * there.
 */
#include "Client/World/VoxelOcttreeBranch.h"

#include "Client/Lights/Light.h"
#include "Client/Lights/LightManager.h"
#include "Client/Render/MergedChunkMesh.h"
#include "Client/World/VoxelChunkData.h"
#include "Shared/Foundation/ObjectPool.h"

#include <algorithm>
#include <new>
#include <utility>

namespace
{
// Created on first use and destroyed at process exit, after every tree.
ObjectPool<VoxelOcttreeBranch>& BranchPool()
{
  static ObjectPool<VoxelOcttreeBranch> pool;
  return pool;
}

// In cells, so a chunk spans 32 world units.
constexpr int32_t kChunkEdge = 16;
} // namespace

int32_t VoxelOcttreeBranch::LightCoordinate(float value)
{
  // Far beyond any world: keeps the integer box arithmetic from overflowing.
  constexpr float kFarthest = 16777216.0f;
  return int32_t(std::clamp(value, -kFarthest, kFarthest));
}

VoxelOcttreeBranch::VoxelOcttreeBranch() = default;

VoxelOcttreeBranch::~VoxelOcttreeBranch()
{
  VoxelChunkData::Destroy(mData);
  mData = nullptr;
}

void* VoxelOcttreeBranch::operator new(std::size_t size)
{
  // A pool slot holds exactly one VoxelOcttreeBranch, so a larger derived class needs its own
  // operator new, as VoxelOctree has.
  if (size != sizeof(VoxelOcttreeBranch))
    throw std::bad_alloc();
  return BranchPool().Allocate();
}

void VoxelOcttreeBranch::operator delete(void* branch)
{
  if (branch)
    BranchPool().Release(branch);
}

VoxelOcttreeBranch* VoxelOcttreeBranch::FindOrCreateBranch(Ipt3 cell, int level)
{
  VoxelOcttreeBranch* branch = this;
  while (branch->mLevel > level && branch->mLevel > kChunkLevel)
  {
    int octant = branch->Octant(cell);
    VoxelOcttreeBranch* child = branch->mChildren[octant];
    if (!child)
    {
      child = branch->CreateChild(octant);
      // Lights enabled before this render chunk existed could not be linked to it then, so a new
      // one catches up here.
      if (child->mLevel == kRenderChunkLevel && gLightManager)
        for (Light* light : gLightManager->EnabledLights())
          child->LinkLightIfReached(*light);
    }
    child->mPending = true;
    branch = child;
  }
  return branch;
}

void VoxelOcttreeBranch::LinkLightIfReached(Light& light)
{
  // Half the branch's edge in world units plus the light's distance. At level 3 with distance 10
  // this is 64 + 10 = 74, so a chunk centred at 64 is still reached from -10 but not from -11.
  const int32_t reach = (int32_t(16) << (mLevel - 1)) + LightCoordinate(light.mDistance);
  const Ipt3 l(LightCoordinate(light.mPosition.mX), LightCoordinate(light.mPosition.mY),
               LightCoordinate(light.mPosition.mZ));
  const Ipt3 centre(mCentre.mX * 2, mCentre.mY * 2, mCentre.mZ * 2);
  auto misses = [reach](int32_t l, int32_t c) { return int64_t(l) + reach < c || c < int64_t(l) - reach; };
  if (misses(l.mX, centre.mX) || misses(l.mY, centre.mY) || misses(l.mZ, centre.mZ))
    return;
  mLights.Link(light);
}

bool VoxelOcttreeBranch::SetChunkData(VoxelChunkData* record)
{
  mPending = true;
  VoxelOcttreeBranch* leaf = FindOrCreateBranch(record->mPosition, kChunkLevel);
  leaf->mPending = true;
  leaf->mDirty = true;
  if (leaf->mData)
  {
    // The leaf keeps its own record object, so pointers to it stay valid; only the voxels change
    // hands.
    std::swap(leaf->mData->mVoxels, record->mVoxels);
    return true;
  }
  leaf->mData = record;
  const Ipt3 reach(kChunkEdge, kChunkEdge, kChunkEdge);
  // One chunk edge to each side lands inside the adjacent chunks: for a centre at 8 the box runs
  // from -8 to 24 and touches the chunks centred at -8, 8 and 24.
  MarkNeighboursChanged(leaf->mCentre - reach, leaf->mCentre + reach, kChunkLevel);
  return false;
}

template <class Mark>
void VoxelOcttreeBranch::MarkBox(Ipt3 cornerA, Ipt3 cornerB, int level, Mark&& mark)
{
  mPending = true;
  if (mLevel == level)
  {
    mark(*this);
    return;
  }
  if (mLevel < level)
    return;
  ForEachChildInBox(cornerA, cornerB, [&](VoxelOcttreeBranch& child) { child.MarkBox(cornerA, cornerB, level, mark); });
}

void VoxelOcttreeBranch::MarkDirty(Ipt3 cornerA, Ipt3 cornerB, int level)
{
  MarkBox(cornerA, cornerB, level, [](VoxelOcttreeBranch& branch) { branch.mDirty = true; });
}

void VoxelOcttreeBranch::MarkNeighboursChanged(Ipt3 cornerA, Ipt3 cornerB, int level)
{
  MarkBox(cornerA, cornerB, level, [](VoxelOcttreeBranch& branch) { branch.mRunNeighborCheck = true; });
}

void VoxelOcttreeBranch::CollectLevel(std::vector<VoxelOcttreeBranch*>& list, int level)
{
  if (mLevel == level)
  {
    list.push_back(this);
    return;
  }
  if (mLevel < level)
    return;
  for (VoxelOcttreeBranch* child : mChildren)
    if (child)
      child->CollectLevel(list, level);
}

uint32_t VoxelOcttreeBranch::GetNeighbourMask(const VoxelOcttreeBranch& branch)
{
  const int32_t size = kChunkEdge << (branch.mLevel - 1);
  const Ipt3 centre = branch.mCentre;
  const Ipt3 reach(size, size, size);
  std::vector<VoxelOcttreeBranch*> found;
  CollectBranchesAtLevel(found, centre - reach, centre + reach, branch.mLevel);
  // The branch itself gets 1 + 3 + 9 = 13, which is kSelfBit; its neighbour at +x gets 2 + 3 + 9 =
  // 14.
  auto slot = [size](int32_t at, int32_t own) { return at == own ? 1 : at == own + size ? 2 : 0; };
  uint32_t mask = 0;
  for (const VoxelOcttreeBranch* near : found)
  {
    const Ipt3 c = near->mCentre;
    mask |= uint32_t(1) << (slot(c.mX, centre.mX) + 3 * slot(c.mY, centre.mY) + 9 * slot(c.mZ, centre.mZ));
  }
  return mask;
}
