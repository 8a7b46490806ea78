#pragma once
// The client's one query for everything a segment hits: terrain voxels (water on request, then
// the first solid one), placed cubes, other players, the local player on request, NPCs and world
// objects, as a list of hits sorted by how far along the segment each lies. Melee, projectiles,
// the crosshair information, the interaction target, the scans and the wiring editor ask it.
//
// Characters and objects are first tested against a box around them (or their model's bounds)
// and only then triangle by triangle; the object octree limits the objects looked at to the
// branches the segment's box meets; the terrain walk stops at the first solid voxel.
//
// Main thread only: it reads the voxel store, the placed cubes, the players, the NPCs and the
// objects through their globals (a missing one is skipped), which only the main thread changes.

#include "Client/Objects/RayHit.h"
#include "Shared/Foundation/Fpt3.h"

#include <vector>

// The segment from start to start + direction x length; the direction need not be unit length,
// every fraction and hit point is measured along the segment. Appends the hits to the list, then
// sorts the whole list by fraction (ties keep the order the key quicksort gives them). A start,
// direction or length that is not finite appends nothing.
void RayCastWorld(Fpt3 start, Fpt3 direction, float length, std::vector<RayHit>& hits, bool includeWater,
                  bool includeLocalPlayer);

// The local player's body alone: its avatar's bounds, then its triangles, against the segment from
// start to end; a hit below fraction 1 is appended with its point at start + direction x fraction
// x length. Nothing while the player has no avatar body.
void RayCastLocalPlayer(Fpt3 start, Fpt3 end, Fpt3 direction, float length, std::vector<RayHit>& hits);
