#pragma once
// The steps that place the terrain surface in a 48-cubed voxel block (byte x + 48 y + 2304 z;
// 0 air, 1 to 4 water, 5 and above solid): one point per crossed cell, its material, relaxation
// and normals. Pure computation over the caller's buffers; any thread.

#include "Client/Mesher/PoolBuffer.h"
#include "Client/Mesher/SurfacePoint.h"
#include "Shared/Foundation/Fpt3.h"

#include <cstdint>

namespace TerrainBlock
{
constexpr int32_t kWidth = 48;
constexpr int32_t kSlice = kWidth * kWidth;
constexpr int32_t kCells = kSlice * kWidth;
// The region's own cells are block indices kOwnFirst to kOwnLast - 1; kOwnLast is the border
// shared with the next region.
constexpr int32_t kOwnFirst = 8;
constexpr int32_t kOwnLast = 40;

constexpr bool IsSolid(uint8_t voxel) { return voxel > 4; }
constexpr bool IsWater(uint8_t voxel) { return voxel >= 1 && voxel <= 4; }
constexpr int32_t Index(int32_t x, int32_t y, int32_t z) { return x + kWidth * y + kSlice * z; }
} // namespace TerrainBlock

// Sizes the index map to the block and sets it to -1, appends one point per crossed cell (max
// corner 3 to 46 on every axis) and enters its number in the map at its max corner, then links
// every point to its face neighbours. `origin` is the block's first cell in cell units. False when
// a buffer ran out of room.
bool GenerateSurfacePoints(const uint8_t* block, PoolBuffer<SurfacePoint>& points, PoolBuffer<int32_t>& indexMap,
                           Fpt3 origin);
// Gives every point the solid material most of its cell's eight corners hold; on a tie the larger.
void ChooseSurfaceMaterials(const uint8_t* block, PoolBuffer<SurfacePoint>& points);
// One pass: every point moves to the average of itself and the neighbours across its mixed faces.
void RelaxSurfacePoints(PoolBuffer<SurfacePoint>& points);
// Keeps every coordinate within half a cell of the point's starting place.
void ClampSurfacePoints(PoolBuffer<SurfacePoint>& points, Fpt3 origin);
// The scratch field of every point inside the region becomes its normal: the normalised sum of the
// face normals of the triangles it belongs to.
void ComputeSurfaceNormals(PoolBuffer<SurfacePoint>& points);
