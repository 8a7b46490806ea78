/*
 * Keeps textured rectangles in one pool batch, assembled in CPU memory and drawn one at a time.
 * AddQuad appends vertices and indices and returns the first index, which DrawQuad takes back to
 * pick the quad. Quads are only added here, so a returned index keeps naming the same quad.
 */
#include "Client/Render/ScreenQuadBatch.h"

#include "Client/Render/VertexBufferPool.h"
#include "Client/Render/VertexFormat.h"
#include "Shared/Foundation/ErrorLog.h"

#include <cstring>
#include <string>

static_assert(sizeof(ScreenQuadVertex) == kVertexFormatStrides[eVertexFormatComposite]);

ScreenQuadBatch::ScreenQuadBatch(VertexBufferPool& pool)
    : mPool(pool)
    , mBatch(pool.CreateBatch(eVertexFormatComposite))
{
}

ScreenQuadBatch::~ScreenQuadBatch()
{
  mPool.FreeBatch(mBatch);
}

uint32_t ScreenQuadBatch::AddQuad(float x, float y, float width, float height)
{
  // Both counts are read before they grow. The second quad gets first = 6 and vertex = 4, and its
  // indices are 4, 5, 6, 7, 6, 5; its two triangles wind the same way.
  const uint32_t first = mBatch->mIndexCount;
  const uint32_t vertex = mBatch->mVertexCount;
  const ScreenQuadVertex corners[kVerticesPerQuad] = {{x, y, kDepth, 0.0f, 0.0f},
                                                      {x + width, y, kDepth, 1.0f, 0.0f},
                                                      {x, y + height, kDepth, 0.0f, 1.0f},
                                                      {x + width, y + height, kDepth, 1.0f, 1.0f}};
  mBatch->mVertexCount += kVerticesPerQuad;
  mBatch->mVertices.resize(size_t(mBatch->mVertexCount) * sizeof(ScreenQuadVertex));
  std::memcpy(mBatch->mVertices.data() + size_t(vertex) * sizeof(ScreenQuadVertex), corners, sizeof(corners));
  for (uint32_t corner : {0u, 1u, 2u, 3u, 2u, 1u})
    mBatch->mIndices.push_back(vertex + corner);
  mBatch->mIndexCount += kIndicesPerQuad;
  return first;
}

void ScreenQuadBatch::DrawQuad(uint32_t firstIndex) const
{
  // On an empty batch even index 0 fails the second test.
  if (firstIndex % kIndicesPerQuad != 0 || firstIndex >= mBatch->mIndexCount)
  {
    LOG_ERROR("Screen quad batch: no quad starts at index " + std::to_string(firstIndex));
    return;
  }
  mPool.DrawBatch(*mBatch, firstIndex, kIndicesPerQuad);
}

uint32_t ScreenQuadBatch::QuadCount() const
{
  return mBatch->mIndexCount / kIndicesPerQuad;
}

ScreenQuadVertex ScreenQuadBatch::Vertex(uint32_t vertex) const
{
  ScreenQuadVertex value;
  // Reads without a range check, so vertex must be below the batch's vertex count.
  std::memcpy(&value, mBatch->mVertices.data() + size_t(vertex) * sizeof(ScreenQuadVertex), sizeof(value));
  return value;
}
