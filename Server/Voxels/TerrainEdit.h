#pragma once
// The terrain operations behind mining and placing: find the voxels a request covers, count them
// by value, and clear them or fill the empty ones with a material. Shapes: an axis-aligned box
// (0) or a sphere (1) of a size (world units, the shape's full width) around an integer world
// position, the box stretched toward the sign of an extension; or an oriented box given by eight
// corners relative to an integer origin (its faces as OrientedBox gives them).
//
// Box and sphere samples step 2 world units, one per cell; the oriented box samples every world
// unit, so a cell inside it counts once per sample point it holds (up to 8). Samples read through
// the tree's cache; cells without a chunk read 0 and ignore writes. Chunk building, stamps and
// water belong to the caller: UpdateRegion over the request's box (GetShapeBox, GetVolumeBox)
// comes first.
//
// Requests come from clients. Every operation refuses, with a log line and -1 before it reads or
// writes anything, a size that is not a number, infinite, zero, negative or above kMaxSize, an
// extension component beyond kMaxExtension, a centre or origin beyond kMaxPosition, a corner
// list that is not eight finite corners within kMaxSize of the origin, and an unknown shape.
//
// Engine thread only, under the engine lock.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/World/EditShape.h"
#include "Shared/World/MaterialCount.h"

#include <cstdint>
#include <span>

class ServerVoxelOctTree;

namespace TerrainEdit
{
using EditShape::eBox;
using EditShape::eSphere;

// Twice the largest edit the client offers (an edit size of 64, sent doubled).
constexpr float kMaxSize = 256.0f;
constexpr int32_t kMaxExtension = 1024;
constexpr int32_t kMaxPosition = 1 << 30;

// The world-position box (both corners included) that the samples of a box or sphere request
// can touch. 0, or -1 with a log line for a request the operations refuse.
int GetShapeBox(int shape, float size, Ipt3 centre, Ipt3 extension, Ipt3& lo, Ipt3& hi);
// The same for an oriented box: origin plus the corners' cell bounds.
int GetVolumeBox(std::span<const Fpt3> corners, Ipt3 origin, Ipt3& lo, Ipt3& hi);

// Appends every sampled voxel whose emptiness (value 0) equals countEmpty: mining counts what it
// would remove, placing counts the empty cells it would fill (under value 0).
int CollectVoxels(ServerVoxelOctTree& tree, MaterialCountList& list, int shape, float size, Ipt3 centre,
  Ipt3 extension, bool countEmpty);
// value != 0 fills every empty sampled cell with value; value 0 clears every non-empty one
// (water included). Other cells are left alone.
int SetShape(ServerVoxelOctTree& tree, int shape, float size, Ipt3 centre, Ipt3 extension, uint32_t value);
int CollectVoxelsInVolume(ServerVoxelOctTree& tree, MaterialCountList& list, std::span<const Fpt3> corners,
  Ipt3 origin, bool countEmpty);
int FillVolume(ServerVoxelOctTree& tree, std::span<const Fpt3> corners, Ipt3 origin, uint32_t value);
} // namespace TerrainEdit
