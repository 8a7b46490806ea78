#pragma once
// The water surface of a region: a height field over 2 x 2 voxel columns of the 48-cubed block,
// laid at the water level of each wet column and dipping one cell towards dry columns. Any thread.

#include "Client/Mesher/PoolBuffer.h"
#include "Client/Render/MeshVertex.h"
#include "Shared/Foundation/Fpt3.h"

#include <cstdint>

// Appends the surface of the region's own cells (block indices 8 to 39) to `vertices` (numbered
// from their count on entry) and `indices`; `cache` (sized and reset here) maps water voxels to
// their corner vertices. `regionOrigin` is the region's first cell in cell units (block origin
// + 8). False when a buffer ran out of room.
bool BuildWaterMesh(const uint8_t* block, PoolBuffer<MeshVertex>& vertices, PoolBuffer<uint32_t>& indices,
                    PoolBuffer<int32_t>& cache, Fpt3 regionOrigin);
