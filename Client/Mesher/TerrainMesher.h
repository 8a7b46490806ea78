#pragma once
// The whole meshing of one region's 48-cubed voxel block into its three layers: terrain surface
// (layer 0), blended terrain (layer 1) and water (layer 2), in the caller's worker buffers. Any
// thread; the buffers come from the calling worker's pool and go back when `TerrainMesh` dies.

#include "Client/Mesher/PoolBuffer.h"
#include "Client/Mesher/SurfacePoint.h"
#include "Client/Mesher/TerrainTriangles.h"
#include "Client/Render/MeshVertex.h"
#include "Shared/Foundation/Fpt3.h"

#include <cstdint>

struct TerrainMesh
{
  explicit TerrainMesh(BufferPool& pool)
    : mIndexMap(pool), mPoints(pool), mWaterCache(pool), mWaterVertices(pool), mWaterIndices(pool), mLayers(pool)
  {
  }

  PoolBuffer<int32_t> mIndexMap;
  PoolBuffer<SurfacePoint> mPoints;
  PoolBuffer<int32_t> mWaterCache;
  PoolBuffer<MeshVertex> mWaterVertices;
  PoolBuffer<uint32_t> mWaterIndices;
  TerrainLayerBuffers mLayers;
};

// Relaxation passes that are clamped to half a cell around each point's start.
constexpr int kClampedRelaxPasses = 6;

// Meshes the block whose first cell is `origin` (cell units). False when the result would not fit
// the buffers' reservations; the overflow is logged and the mesh must not be used.
bool MeshTerrainBlock(const uint8_t* block, Fpt3 origin, TerrainMesh& mesh);
