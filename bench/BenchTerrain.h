#pragma once
// A voxel tree of rolling default-world ground for the terrain benchmarks: soil over rock with
// ponds, stored as a server streams it, every chunk reporting all its neighbours present.

#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "tests/Support/ChunkFill.h"

#include <cmath>
#include <memory>

inline uint32_t DefaultGround(Ipt3 cell)
{
  double ground = 4.0 + 6.0 * std::sin(cell.mX / 23.0) + 5.0 * std::cos(cell.mY / 31.0);
  if (cell.mZ < ground - 4.0)
    return 5 + uint32_t((cell.mX / 11 + cell.mZ / 5) & 1);
  if (cell.mZ < ground)
    return 10 + uint32_t((cell.mY / 17) & 1);
  return cell.mZ < 0 ? 4 : 0;
}

// The chunks from `low` to `high` (origins, cells), their regions marked dirty.
inline std::unique_ptr<VoxelOctree> MakeDefaultGroundTree(Ipt3 low, Ipt3 high)
{
  auto tree = std::make_unique<VoxelOctree>(nullptr);
  for (int32_t z = low.mZ; z <= high.mZ; z += 16)
    for (int32_t y = low.mY; y <= high.mY; y += 16)
      for (int32_t x = low.mX; x <= high.mX; x += 16)
      {
        VoxelChunkData* record = VoxelChunkData::Create();
        record->mVoxels.mOrigin = Ipt3(x, y, z);
        FillChunkCells(record->mVoxels, DefaultGround);
        record->mPosition = Ipt3(x + 8, y + 8, z + 8);
        tree->SetChunkData(record);
        tree->MarkDirty(Ipt3(x - 1, y - 1, z - 1), Ipt3(x + 17, y + 17, z + 17), VoxelOcttreeBranch::kRegionLevel);
      }
  return tree;
}
