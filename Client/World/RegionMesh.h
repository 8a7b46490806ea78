#pragma once
// The three mesh layers of one meshing region as CPU arrays: terrain (20-byte vertices), blended
// terrain (28-byte vertices) and water (24-byte vertices), with 32-bit indices. A meshing job fills
// one on a worker and swaps it into the region's record on the main thread. Storage comes from the
// vertex-data pool, so either thread may free it.

#include "Client/Mesher/TerrainVertex.h"
#include "Client/Render/MeshVertex.h"
#include "Shared/Foundation/VertexDataAllocator.h"

#include <cstdint>

struct RegionMesh
{
  VertexDataVector<uint32_t> mLayer0Indices;
  VertexDataVector<uint32_t> mLayer1Indices;
  VertexDataVector<TerrainVertex> mLayer0Vertices;
  VertexDataVector<TerrainBlendVertex> mLayer1Vertices;
  VertexDataVector<uint32_t> mWaterIndices;
  VertexDataVector<MeshVertex> mWaterVertices;

  // Exchanges the arrays; their storage does not move.
  void Swap(RegionMesh& other)
  {
    mLayer0Indices.swap(other.mLayer0Indices);
    mLayer1Indices.swap(other.mLayer1Indices);
    mLayer0Vertices.swap(other.mLayer0Vertices);
    mLayer1Vertices.swap(other.mLayer1Vertices);
    mWaterIndices.swap(other.mWaterIndices);
    mWaterVertices.swap(other.mWaterVertices);
  }
  // Gives every array's storage back to the pool, last layer first.
  void Release()
  {
    VertexDataVector<MeshVertex>().swap(mWaterVertices);
    VertexDataVector<uint32_t>().swap(mWaterIndices);
    VertexDataVector<TerrainBlendVertex>().swap(mLayer1Vertices);
    VertexDataVector<TerrainVertex>().swap(mLayer0Vertices);
    VertexDataVector<uint32_t>().swap(mLayer1Indices);
    VertexDataVector<uint32_t>().swap(mLayer0Indices);
  }
  bool HasTriangles() const { return !mLayer0Indices.empty() || !mLayer1Indices.empty(); }
};
