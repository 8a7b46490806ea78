/*
 * Walks a box or sphere in steps of two world units, one sample per cell, looks the samples up in
 * the voxel tree and adds the non-zero values to the material list.
 */
#include "Client/World/TerrainEdit.h"

#include "Client/World/VoxelOctree.h"
#include "Shared/World/EditShape.h"

namespace TerrainEdit
{
void CollectVoxels(const VoxelOctree& tree, MaterialCountList& list, int shape, float size, Ipt3 centre, Ipt3 drag)
{
  constexpr int32_t kSampleStep = 2;
  EditShape::ForEachShapeCell(shape, EditShape::eCountSize, size, centre, drag, kSampleStep,
    [&](Ipt3 sample)
    {
      uint32_t value = tree.GetVoxel(sample);
      if (value != 0)
        MaterialCount::Add(list, value);
    });
}
} // namespace TerrainEdit
