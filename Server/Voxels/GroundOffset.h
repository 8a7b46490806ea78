#pragma once
// The ground search of NPC movement, spawning and object placing: from a world position, the
// height offset of the lowest free position standing on ground. A position is solid where the
// voxel tree (or, without a chunk, the column height) holds something or a placed cube of edge 2
// sits. Engine thread only.

#include "Shared/Foundation/Ipt3.h"

#include <cstdint>

class CubeOctTree;
class ServerVoxelOctTree;

// Solid position: the first free position p + (0, 0, i), i = 2, 4, ... below `up`, gives offset
// i. Free position: the first solid p - (0, 0, i), i = 2, 4, ... below `down`, gives offset 2 - i
// (the free cell on it). 0 when found; 1 when no free cell lies within `up`, -1 when no ground
// lies within `down`. cubes may be null (no placed cubes).
int FindGroundOffset(ServerVoxelOctTree& voxels, const CubeOctTree* cubes, Ipt3 position, int32_t down,
  int32_t up, int32_t& offset);
