#pragma once
// What a terrain edit would take out of the loaded terrain: the cost the edit
// mode shows before mining. Samples are one per cell (every second world unit)
// of a box or sphere (EditShape) around an integer world position; unloaded
// cells read as air and air is not counted.
//
// Main thread, like the voxel tree.

#include "Shared/Foundation/Ipt3.h"
#include "Shared/World/MaterialCount.h"

class VoxelOctree;

namespace TerrainEdit
{
// Appends the non-air voxels the shape (0 box, 1 sphere; others collect
// nothing) of `size` world units covers around `centre`, the box stretched by
// `drag` (world units).
void CollectVoxels(const VoxelOctree& tree, MaterialCountList& list, int shape, float size, Ipt3 centre, Ipt3 drag);
} // namespace TerrainEdit
