/*
 * Appends quads and lines to a batch's byte and index arrays and keeps its counts in step with
 * them. AddQuad and AddLine note both counts before writing: the vertex count becomes the base of
 * the new indices, and the index count is returned as the start for drawing.
 */
#include "Pluvane/Graphics/BatchGeometry.h"

#include "Client/Render/VertexBatch.h"

#include <cstring>

namespace Pluvane
{
namespace
{
// The vertex store is counted in bytes, so it grows by 20 and the struct is copied in as raw
// bytes.
void AddVertex(VertexBatch& batch, const BatchVertex& vertex)
{
  size_t at = batch.mVertices.size();
  batch.mVertices.resize(at + sizeof(BatchVertex));
  std::memcpy(batch.mVertices.data() + at, &vertex, sizeof(BatchVertex));
  ++batch.mVertexCount;
}

void AddIndices(VertexBatch& batch, uint32_t firstVertex, std::initializer_list<uint32_t> offsets)
{
  for (uint32_t offset : offsets)
    batch.mIndices.push_back(firstVertex + offset);
  batch.mIndexCount = uint32_t(batch.mIndices.size());
}
} // namespace

static_assert(sizeof(BatchVertex) == 20, "the 20-byte vertex format");

uint32_t AddQuad(VertexBatch& batch, const QuadShape& q, float depth)
{
  uint32_t start = batch.mIndexCount;
  uint32_t first = batch.mVertexCount;
  AddVertex(batch, {q.mX, q.mY, depth, q.mU0, q.mV0});
  AddVertex(batch, {q.mX + q.mWidth, q.mY, depth, q.mU1, q.mV0});
  AddVertex(batch, {q.mX, q.mY + q.mHeight, depth, q.mU0, q.mV1});
  AddVertex(batch, {q.mX + q.mWidth, q.mY + q.mHeight, depth, q.mU1, q.mV1});
  // The second quad of a batch has first = 4 and start = 6: it writes the indices 4, 5, 6, 7, 6, 5
  // and returns 6.
  AddIndices(batch, first, {0, 1, 2, 3, 2, 1});
  return start;
}

uint32_t AddUnitQuad(VertexBatch& batch, float x, float y, float width, float height, float depth)
{
  return AddQuad(batch, {x, y, width, height, 0.0f, 0.0f, 1.0f, 1.0f}, depth);
}

uint32_t AddLine(VertexBatch& batch, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                 float depth)
{
  uint32_t start = batch.mIndexCount;
  uint32_t first = batch.mVertexCount;
  AddVertex(batch, {x0, y0, depth, u0, v0});
  AddVertex(batch, {x1, y1, depth, u1, v1});
  AddIndices(batch, first, {0, 1});
  return start;
}

void ClearBatch(VertexBatch& batch)
{
  batch.mVertices.clear();
  batch.mIndices.clear();
  batch.mVertexCount = 0;
  batch.mIndexCount = 0;
}

BatchVertex ReadVertex(const VertexBatch& batch, uint32_t index)
{
  BatchVertex vertex{};
  // Four vertices take 80 bytes, so index 3 is read (80 <= 80) and index 4 (100) returns an
  // all-zero vertex. Widening to size_t keeps index + 1 from wrapping.
  if ((size_t(index) + 1) * sizeof(BatchVertex) <= batch.mVertices.size())
    std::memcpy(&vertex, batch.mVertices.data() + size_t(index) * sizeof(BatchVertex), sizeof(BatchVertex));
  return vertex;
}
} // namespace Pluvane
