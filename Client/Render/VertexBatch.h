#pragma once
// One small drawable's vertices and indices, copied into its format's pool buffers once a frame
// (VertexBufferPool::Upload), which records where they landed. Writers keep the counts in step
// with the arrays: the upload copies vertexCount x stride bytes and indexCount indices. Indices
// count from the batch's first vertex, so draws pass mBaseVertex. Main thread.

#include <cstdint>
#include <vector>

struct VertexBatch
{
  int32_t mFormat = 0;
  std::vector<uint8_t> mVertices;
  std::vector<uint32_t> mIndices;
  uint32_t mVertexCount = 0;
  uint32_t mIndexCount = 0;
  // Where the last upload put the batch in its format's buffers.
  uint32_t mBaseIndex = 0;
  uint32_t mBaseVertex = 0;
};
