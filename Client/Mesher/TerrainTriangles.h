#pragma once
// Joins relaxed surface points into the two terrain layers: triangles whose three corners share a
// material go to layer 0 (shared vertices), the others to layer 1 (three blend vertices each).
// Every point used by a triangle also becomes one layer-0 vertex, so the layer-0 vertex list
// holds the corners of blended triangles too. Any thread.

#include "Client/Mesher/PoolBuffer.h"
#include "Client/Mesher/SurfacePoint.h"
#include "Client/Mesher/TerrainVertex.h"

#include <cstdint>

struct TerrainLayerBuffers
{
  explicit TerrainLayerBuffers(BufferPool& pool)
    : mLayer0Indices(pool), mLayer1Indices(pool), mLayer0Vertices(pool), mLayer1Vertices(pool), mPointVertices(pool)
  {
  }

  PoolBuffer<uint32_t> mLayer0Indices;
  PoolBuffer<uint32_t> mLayer1Indices;
  PoolBuffer<TerrainVertex> mLayer0Vertices;
  PoolBuffer<TerrainBlendVertex> mLayer1Vertices;
  // Per point, its layer-0 vertex number or -1.
  PoolBuffer<int32_t> mPointVertices;

  bool Failed() const
  {
    return mLayer0Indices.Failed() || mLayer1Indices.Failed() || mLayer0Vertices.Failed() ||
           mLayer1Vertices.Failed() || mPointVertices.Failed();
  }
};

// Appends the triangles of every point inside the region whose two neighbours of a pair are inside
// too, in point order. False when a buffer ran out of room.
bool BuildTerrainTriangles(const PoolBuffer<SurfacePoint>& points, TerrainLayerBuffers& layers);
