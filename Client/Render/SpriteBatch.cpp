#include "Client/Render/SpriteBatch.h"

#include "Client/Render/VertexBufferPool.h"
#include "Client/Render/VertexFormat.h"
#include "Shared/Foundation/ErrorLog.h"

#include <cstring>
#include <string>

SpriteBatch::SpriteBatch(VertexBufferPool& pool)
    : mPool(pool)
    , mBatch(pool.CreateBatch(eVertexFormatGui))
{
}

SpriteBatch::~SpriteBatch()
{
  mPool.FreeBatch(mBatch);
}

uint32_t SpriteBatch::AddQuad(float x, float y, float w, float h, float z)
{
  return Append(x, y, w, h, z, kWhite, 0.0f, 0.0f, 1.0f, 1.0f);
}

uint32_t SpriteBatch::AppendQuad(float x, float y, float w, float h, float ua, float va, float ub, float vb)
{
  return Append(x, y, w, h, kDefaultDepth, kWhite, ua, va, ub, vb);
}

uint32_t SpriteBatch::AppendColoredQuad(float x, float y, float w, float h, uint32_t colour, float ua, float va,
                                        float ub, float vb)
{
  return Append(x, y, w, h, kDefaultDepth, colour, ua, va, ub, vb);
}

int SpriteBatch::SetQuad(uint32_t offset, float x, float y, float w, float h, float ua, float va, float ub, float vb)
{
  if (!IsQuadOffset(offset, "SetQuad"))
    return -1;
  WriteQuad(mBatch->mIndices[offset], x, y, w, h, kDefaultDepth, kWhite, ua, va, ub, vb);
  return 0;
}

int SpriteBatch::SetQuadRect(uint32_t offset, float x, float y, float w, float h)
{
  if (!IsQuadOffset(offset, "SetQuadRect"))
    return -1;
  WriteQuad(mBatch->mIndices[offset], x, y, w, h, kDefaultDepth, kWhite, 0.0f, 0.0f, 1.0f, 1.0f);
  return 0;
}

void SpriteBatch::Draw() const
{
  if (mBatch->mIndexCount == 0)
    return;
  mPool.DrawBatch(*mBatch, 0, mBatch->mIndexCount);
}

int SpriteBatch::DrawQuad(uint32_t offset) const
{
  if (!IsQuadOffset(offset, "DrawQuad"))
    return -1;
  mPool.DrawBatch(*mBatch, offset, kIndicesPerQuad);
  return 0;
}

SpriteVertex SpriteBatch::Vertex(uint32_t vertex) const
{
  SpriteVertex result;
  std::memcpy(&result, mBatch->mVertices.data() + size_t(vertex) * sizeof(SpriteVertex), sizeof(SpriteVertex));
  return result;
}

uint32_t SpriteBatch::Append(float x, float y, float w, float h, float z, uint32_t colour, float ua, float va,
                             float ub, float vb)
{
  uint32_t offset = mBatch->mIndexCount;
  uint32_t first = mBatch->mVertexCount;
  mBatch->mVertices.resize(mBatch->mVertices.size() + kVerticesPerQuad * sizeof(SpriteVertex));
  WriteQuad(first, x, y, w, h, z, colour, ua, va, ub, vb);
  for (uint32_t index : {first, first + 1, first + 2, first + 3, first + 2, first + 1})
    mBatch->mIndices.push_back(index);
  mBatch->mVertexCount += kVerticesPerQuad;
  mBatch->mIndexCount += kIndicesPerQuad;
  return offset;
}

void SpriteBatch::WriteQuad(uint32_t firstVertex, float x, float y, float w, float h, float z, uint32_t colour,
                            float ua, float va, float ub, float vb)
{
  const SpriteVertex quad[kVerticesPerQuad] = {
    {x, y, z, colour, ua, va},
    {x + w, y, z, colour, ub, va},
    {x, y + h, z, colour, ua, vb},
    {x + w, y + h, z, colour, ub, vb},
  };
  std::memcpy(mBatch->mVertices.data() + size_t(firstVertex) * sizeof(SpriteVertex), quad, sizeof(quad));
}

bool SpriteBatch::IsQuadOffset(uint32_t offset, const char* operation) const
{
  bool valid = offset % kIndicesPerQuad == 0 && offset < mBatch->mIndexCount &&
               mBatch->mIndices.size() >= size_t(offset) + kIndicesPerQuad &&
               size_t(mBatch->mIndices[offset]) + kVerticesPerQuad <= mBatch->mVertexCount;
  if (!valid)
    LOG_ERROR(std::string("SpriteBatch::") + operation + ": no quad at index offset " + std::to_string(offset) +
              " of a batch of " + std::to_string(mBatch->mIndexCount) + " indices");
  return valid;
}
