/*
 * Keeps quads as raw vertex bytes and indices in a batch that the pool owns. Appending grows the
 * arrays and the counts together and returns the quad's first index, which stays valid because
 * nothing here removes quads. SetQuad and DrawQuad check that index first. Writes change the batch
 * alone and draws show what the pool last uploaded, so fill, upload, then draw.
 */
#include "Client/Render/WorldQuadBatch.h"

#include "Client/Render/VertexBufferPool.h"
#include "Client/Render/VertexFormat.h"
#include "Shared/Foundation/ErrorLog.h"

#include <cstring>
#include <string>

WorldQuadBatch::WorldQuadBatch(VertexBufferPool& pool)
    : mPool(pool)
    , mBatch(pool.CreateBatch(eVertexFormatWorldQuad))
{
}

WorldQuadBatch::~WorldQuadBatch()
{
  mPool.FreeBatch(mBatch);
}

uint32_t WorldQuadBatch::AddQuad(float x, float y, float width, float height, float s0, float t0, float s1, float t1,
                                 float z)
{
  const uint32_t first = AppendQuad();
  // Corner 0 comes first among the six indices, so the entry at the first index names the quad's
  // first vertex: for the second quad, index 6 holds vertex 4.
  const uint32_t vertex = mBatch->mIndices[first];
  const Fpt3 up(0.0f, 0.0f, 1.0f);
  WriteVertex(vertex + 0, {Fpt3(x, y, z), up, s0, t0});
  WriteVertex(vertex + 1, {Fpt3(x + width, y, z), up, s1, t0});
  WriteVertex(vertex + 2, {Fpt3(x, y + height, z), up, s0, t1});
  WriteVertex(vertex + 3, {Fpt3(x + width, y + height, z), up, s1, t1});
  return first;
}

uint32_t WorldQuadBatch::ReserveQuad()
{
  return AppendQuad();
}

bool WorldQuadBatch::SetQuad(uint32_t firstIndex, Fpt3 centre, Fpt3& axisA, Fpt3& axisB, float sa, float sb, float s0,
                             float t0, float s1, float t1)
{
  if (!IsQuadIndex(firstIndex))
    return false;
  // Crossed and in place: with A (1, 0, 0), B (0, 1, 0), sa 2 and sb 3 the caller gets back (3, 0,
  // 0) and (0, 2, 0), so passing the same vectors again scales them twice.
  axisA = axisA * sb;
  axisB = axisB * sa;
  const uint32_t vertex = mBatch->mIndices[firstIndex];
  const Fpt3 facing(1.0f, 0.0f, 0.0f);
  WriteVertex(vertex + 0, {centre - axisA - axisB, facing, s0, t0});
  WriteVertex(vertex + 1, {centre + axisA - axisB, facing, s1, t0});
  WriteVertex(vertex + 2, {centre - axisA + axisB, facing, s0, t1});
  WriteVertex(vertex + 3, {centre + axisA + axisB, facing, s1, t1});
  return true;
}

void WorldQuadBatch::DrawQuad(uint32_t firstIndex) const
{
  if (IsQuadIndex(firstIndex))
    mPool.DrawBatch(*mBatch, firstIndex, kIndicesPerQuad);
}

void WorldQuadBatch::Draw() const
{
  if (mBatch->mIndexCount > 0)
    mPool.DrawBatch(*mBatch, 0, mBatch->mIndexCount);
}

uint32_t WorldQuadBatch::QuadCount() const
{
  return mBatch->mIndexCount / kIndicesPerQuad;
}

// No range check: the vertex must be below the batch's vertex count.
WorldQuadVertex WorldQuadBatch::Vertex(uint32_t vertex) const
{
  WorldQuadVertex value;
  std::memcpy(&value, mBatch->mVertices.data() + size_t(vertex) * sizeof(WorldQuadVertex), sizeof(value));
  return value;
}

uint32_t WorldQuadBatch::AppendQuad()
{
  const uint32_t first = mBatch->mIndexCount;
  const uint32_t vertex = mBatch->mVertexCount;
  mBatch->mVertexCount += kVerticesPerQuad;
  mBatch->mVertices.resize(size_t(mBatch->mVertexCount) * sizeof(WorldQuadVertex));
  // Two triangles sharing the edge 1-2 and winding the same way; the second quad gets 4, 5, 6, 7,
  // 6, 5.
  for (uint32_t corner : {0u, 1u, 2u, 3u, 2u, 1u})
    mBatch->mIndices.push_back(vertex + corner);
  mBatch->mIndexCount += kIndicesPerQuad;
  return first;
}

void WorldQuadBatch::WriteVertex(uint32_t vertex, const WorldQuadVertex& value)
{
  std::memcpy(mBatch->mVertices.data() + size_t(vertex) * sizeof(WorldQuadVertex), &value, sizeof(value));
}

bool WorldQuadBatch::IsQuadIndex(uint32_t firstIndex) const
{
  // With two quads, so 12 indices, 0 and 6 pass while 3 and 12 fail.
  if (firstIndex % kIndicesPerQuad == 0 && firstIndex < mBatch->mIndexCount)
    return true;
  LOG_ERROR("World quad batch: no quad starts at index " + std::to_string(firstIndex));
  return false;
}
