/*
 * Looks up terrain by cell, by world position or along a ray, and links lights to render chunks.
 * World coordinates are halved to cells, FindLeaf finds the chunk leaf, and the local index is the
 * cell minus the chunk's origin. Where no data is loaded the lookups differ: GetMaterialAt falls
 * back on the world map's column height, while GetVoxel, and so RaycastVoxels, reads 0.
 */
#include "Client/World/VoxelOctree.h"

#include "Client/Lights/Light.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/WorldMap.h"
#include "Shared/World/GridTrace.h"

#include <algorithm>
#include <cmath>
#include <vector>

VoxelOctree* gVoxelOctree = nullptr;

namespace
{
constexpr int32_t kChunkEdge = 16;

Ipt3 HalvedToCell(Ipt3 position)
{
  // The shift rounds down where division would round toward zero: -1 goes to cell -1, not 0, so
  // the cells on both sides of the origin are 2 units wide.
  return Ipt3(position.mX >> 1, position.mY >> 1, position.mZ >> 1);
}
} // namespace

VoxelOctree::VoxelOctree(const WorldMap* worldMap, int32_t halfExtent) : mHalfExtent(halfExtent), mWorldMap(worldMap)
{
  mLevel = 1;
  // Adds a level per halving down to 16: a half extent of 64 passes 64, 32 and 16 and gives level
  // 4, while 8 gives level 1.
  for (int32_t half = halfExtent; half >= kChunkEdge; half /= 2)
    ++mLevel;
}

void VoxelOctree::AddLight(Light& light)
{
  // Clamped so that a negative distance cannot swap the corners of the box searched below.
  const int32_t reach = std::max(0, LightCoordinate(light.mDistance + 1.0f));
  const Ipt3 p(LightCoordinate(light.mPosition.mX), LightCoordinate(light.mPosition.mY),
               LightCoordinate(light.mPosition.mZ));
  const Ipt3 r(reach, reach, reach);
  std::vector<VoxelOcttreeBranch*> chunks;
  CollectBranchesAtLevel(chunks, HalvedToCell(p - r), HalvedToCell(p + r), kRenderChunkLevel);
  for (VoxelOcttreeBranch* chunk : chunks)
    chunk->mLights.Link(light);
}

bool VoxelOctree::IsInside(Ipt3 cell) const
{
  auto inside = [this](int32_t c) { return c > -mHalfExtent && c < mHalfExtent; };
  return inside(cell.mX) && inside(cell.mY) && inside(cell.mZ);
}

bool VoxelOctree::Reaches(Fpt3 position, int32_t halfExtent)
{
  // One cell is 2 units; a NaN fails every comparison.
  const float reach = float(halfExtent) * 2.0f + kReachMargin;
  auto near = [reach](float c) { return c > -reach && c < reach; };
  return near(position.mX) && near(position.mY) && near(position.mZ);
}

const VoxelOcttreeBranch* VoxelOctree::FindLeaf(Ipt3 cell) const
{
  if (!IsInside(cell))
    return nullptr;
  if (mLevel == kChunkLevel)
    return this;
  // Finding creates nothing; the walk is the base's, which is not const.
  return const_cast<VoxelOctree*>(this)->FindBranchAtLevel(cell, kChunkLevel);
}

uint32_t VoxelOctree::GetMaterialAt(Ipt3 cell) const
{
  if (!IsInside(cell))
    return 0;
  const VoxelOcttreeBranch* leaf = FindLeaf(cell);
  if (leaf && leaf->mData)
  {
    const VoxelChunk& chunk = leaf->mData->mVoxels;
    const Ipt3 local = cell - chunk.mOrigin;
    return chunk.Get(local.mX, local.mY, local.mZ);
  }
  const int32_t ground = mWorldMap ? mWorldMap->GetColumnHeight(2 * cell.mX, 2 * cell.mY) : 0;
  // With a ground height of 10, cell 5 (10 units) is ground and cell 6 (12 units) is air.
  return 2 * cell.mZ > ground ? 0 : kUnloadedGround;
}

uint32_t VoxelOctree::GetMaterialAtPosition(Ipt3 position) const
{
  return GetMaterialAt(HalvedToCell(position));
}

uint32_t VoxelOctree::GetVoxel(Ipt3& position) const
{
  position = HalvedToCell(position);
  const VoxelOcttreeBranch* leaf = FindLeaf(position);
  if (!leaf || !leaf->mData)
    return 0;
  const VoxelChunk& chunk = leaf->mData->mVoxels;
  const Ipt3 local = position - chunk.mOrigin;
  return chunk.Get(local.mX, local.mY, local.mZ);
}

bool RaycastVoxels(const VoxelOctree& root, Fpt3& direction, Fpt3 start, Fpt3 end, Ipt3& position, uint32_t& voxel)
{
  const float lengthSquared = direction.mX * direction.mX + direction.mY * direction.mY + direction.mZ * direction.mZ;
  // Lengths under 0.01 become a zero direction, which avoids dividing by almost nothing.
  if (lengthSquared < 0.0001f)
    direction = Fpt3(0.0f, 0.0f, 0.0f);
  else
    direction = direction * (1.0f / std::sqrt(lengthSquared));
  return GridTrace::WalkGridCells(start, direction, end, kMaxSegmentCells, [&](Ipt3 unit) {
    // GetVoxel overwrites its argument with the halved cell, so it gets a copy and the hit is
    // reported in world units.
    Ipt3 cell = unit;
    uint32_t value = root.GetVoxel(cell);
    if (value == 0)
      return false;
    position = unit;
    voxel = value;
    return true;
  });
}
