#pragma once
// What a merged chunk mesh reads of one render chunk: the CPU arrays of its three mesh layers.
// The terrain's chunk records implement it. Main thread.

#include <cstdint>

enum ChunkLayer
{
  eChunkLayer0 = 0, // 20-byte terrain vertices
  eChunkLayer1 = 1, // 28-byte blended terrain vertices
  eChunkWater = 2,  // 24-byte water vertices
  eChunkLayerCount = 3,
};

struct ChunkLayerData
{
  const void* mVertices = nullptr; // vertexCount vertices of the layer's stride
  uint32_t mVertexCount = 0;
  const uint32_t* mIndices = nullptr; // relative to the chunk's first vertex
  uint32_t mIndexCount = 0;
};

class ChunkMeshSource
{
public:
  virtual ~ChunkMeshSource() = default;
  virtual ChunkLayerData Layer(ChunkLayer layer) const = 0;
};
