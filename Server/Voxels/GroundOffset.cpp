/*
 * Probes upward from a solid start for a free cell, or downward from a free start for ground, in
 * steps of one voxel (2 world units). `offset` is written only when 0 is returned.
 */
#include "Server/Voxels/GroundOffset.h"

#include "Server/Cubes/CubeOctTree.h"

#include "Server/Voxels/ServerVoxelOctTree.h"

#include <climits>

namespace
{
constexpr float kCubeTestSize = 2.0f;

bool IsSolid(ServerVoxelOctTree& voxels, const CubeOctTree* cubes, Ipt3 p)
{
  if (voxels.GetVoxelOrGround(p) != 0)
    return true;
  return cubes && cubes->IsSolid(Fpt3(float(p.mX), float(p.mY), float(p.mZ)), kCubeTestSize);
}

// p moved by dz when that stays inside int32.
bool Shifted(Ipt3 p, int64_t dz, Ipt3& out)
{
  int64_t z = int64_t(p.mZ) + dz;
  if (z < INT32_MIN || z > INT32_MAX)
    return false;
  out = Ipt3(p.mX, p.mY, int32_t(z));
  return true;
}
} // namespace

int FindGroundOffset(ServerVoxelOctTree& voxels, const CubeOctTree* cubes, Ipt3 position, int32_t down,
  int32_t up, int32_t& offset)
{
  Ipt3 p;
  if (IsSolid(voxels, cubes, position))
  {
    // The limit itself is excluded: with `up` 6 only 2 and 4 are tried, and with 2 nothing is.
    for (int64_t i = 2; i < up && Shifted(position, i, p); i += 2)
    {
      if (!IsSolid(voxels, cubes, p))
      {
        offset = int32_t(i);
        return 0;
      }
    }
    return 1;
  }
  for (int64_t i = 2; i < down && Shifted(position, -i, p); i += 2)
  {
    if (IsSolid(voxels, cubes, p))
    {
      // Solid at i = 6 gives -4, one step above that ground; i = 2 gives 0.
      offset = int32_t(2 - i);
      return 0;
    }
  }
  return -1;
}
