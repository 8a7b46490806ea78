#include "Client/Player/GroundArrival.h"

#include "Client/World/PhysicsWorld.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/VoxelOcttreeBranch.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>

namespace
{
// The ray starts this far above the feet, so that ground at the feet is found.
constexpr float kAboveFeet = 1.0f;

bool SomethingBelow(PhysicsWorld& physics, Fpt3 feet)
{
  const btVector3 from(feet.mX, feet.mY, feet.mZ + kAboveFeet);
  const btVector3 to(feet.mX, feet.mY, feet.mZ - GroundArrival::kDepth);
  btCollisionWorld::ClosestRayResultCallback hit(from, to);
  hit.m_collisionFilterGroup = PhysicsWorld::ePlayerGroup;
  hit.m_collisionFilterMask = PhysicsWorld::eWorldGroup;
  physics.World().rayTest(from, to, hit);
  return hit.hasHit();
}

int32_t CellOf(float position)
{
  return int32_t(std::floor(position / 2.0f));
}

// Every cell of the column below the feet (kDepth units of it) lies outside the world or in a chunk that holds the
// server's voxels and whose region is meshed.
bool TerrainBelowIn(const VoxelOctree& voxels, Fpt3 feet)
{
  if (!voxels.Reaches(feet))
    return true;
  const int32_t x = CellOf(feet.mX), y = CellOf(feet.mY);
  const int32_t bottom = CellOf(feet.mZ - GroundArrival::kDepth);
  for (int32_t z = CellOf(feet.mZ + kAboveFeet); z >= bottom; --z)
  {
    const Ipt3 cell(x, y, z);
    if (!voxels.IsInside(cell))
      continue;
    const VoxelOcttreeBranch* leaf = voxels.FindLeaf(cell);
    if (leaf == nullptr || leaf->mData == nullptr)
      return false;
    const VoxelOcttreeBranch* region = leaf->mParent;
    if (region != nullptr && (region->mDirty || region->mQueued))
      return false;
  }
  return true;
}
} // namespace

bool GroundArrival::HasArrived(PhysicsWorld* physics, const VoxelOctree* voxels, Fpt3 feet)
{
  if (physics == nullptr || SomethingBelow(*physics, feet))
    return true;
  return voxels != nullptr && TerrainBelowIn(*voxels, feet);
}
