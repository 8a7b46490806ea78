#pragma once
// Whether the ground under a player held in place has arrived, so that its hold may run down: the
// physics finds something to stand on within kDepth below the feet, or the terrain down to there
// is all in (every chunk of the column holds the server's voxels and its region is meshed, its
// collision built), so that what lies below is open air or water, into which the player may fall.
// Main thread only.

#include "Shared/Foundation/Fpt3.h"

class PhysicsWorld;
class VoxelOctree;

namespace GroundArrival
{
// How far below the feet the ground is looked for (world units).
constexpr float kDepth = 32.0f;

// True without a physics world (nothing falls); false without terrain when nothing is hit.
bool HasArrived(PhysicsWorld* physics, const VoxelOctree* voxels, Fpt3 feet);
} // namespace GroundArrival
