#include "Client/Render/SpriteBatch.h"

#include "Client/Render/VertexBufferPool.h"
#include "Client/Render/VertexFormat.h"
#include "Shared/Foundation/ErrorLog.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace
{
void PutVertex(uint8_t* target, float x, float y, float z, uint32_t colour, float u, float v)
{
  std::memcpy(target + offsetof(SpriteVertex, mX), &x, 4);
  std::memcpy(target + offsetof(SpriteVertex, mY), &y, 4);
  std::memcpy(target + offsetof(SpriteVertex, mZ), &z, 4);
  std::memcpy(target + offsetof(SpriteVertex, mColour), &colour, 4);
  std::memcpy(target + offsetof(SpriteVertex, mU), &u, 4);
  std::memcpy(target + offsetof(SpriteVertex, mV), &v, 4);
}
} // namespace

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

void SpriteBatch::Clear()
{
  mBatch->mVertices.clear();
  mBatch->mIndices.clear();
  mBatch->mVertexCount = 0;
  mBatch->mIndexCount = 0;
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
  std::vector<uint8_t>& vertices = mBatch->mVertices;
  vertices.resize(vertices.size() + kVerticesPerQuad * sizeof(SpriteVertex));
  QuadBytes(vertices.data() + vertices.size() - kVerticesPerQuad * sizeof(SpriteVertex), x, y, w, h, z, colour, ua,
            va, ub, vb);
  std::vector<uint32_t>& indices = mBatch->mIndices;
  indices.resize(indices.size() + kIndicesPerQuad);
  uint32_t* quadIndices = indices.data() + indices.size() - kIndicesPerQuad;
  for (uint32_t corner : {0u, 1u, 2u, 3u, 2u, 1u})
    *quadIndices++ = first + corner;
  mBatch->mVertexCount += kVerticesPerQuad;
  mBatch->mIndexCount += kIndicesPerQuad;
  return offset;
}

void SpriteBatch::WriteQuad(uint32_t firstVertex, float x, float y, float w, float h, float z, uint32_t colour,
                            float ua, float va, float ub, float vb)
{
  QuadBytes(mBatch->mVertices.data() + size_t(firstVertex) * sizeof(SpriteVertex), x, y, w, h, z, colour, ua, va,
            ub, vb);
}

// Field by field: a whole quad built on the stack and copied stalls on its own stores.
void SpriteBatch::QuadBytes(uint8_t* target, float x, float y, float w, float h, float z, uint32_t colour, float ua,
                            float va, float ub, float vb)
{
  PutVertex(target, x, y, z, colour, ua, va);
  PutVertex(target + sizeof(SpriteVertex), x + w, y, z, colour, ub, va);
  PutVertex(target + 2 * sizeof(SpriteVertex), x, y + h, z, colour, ua, vb);
  PutVertex(target + 3 * sizeof(SpriteVertex), x + w, y + h, z, colour, ub, vb);
}

bool SpriteBatch::IsQuadOffset(uint32_t offset, const char* operation) const
{
  bool valid = offset % kIndicesPerQuad == 0 && offset < mBatch->mIndexCount &&
               mBatch->mIndices.size() >= size_t(offset) + kIndicesPerQuad &&
               size_t(mBatch->mIndices[offset]) + kVerticesPerQuad <= mBatch->mVertexCount &&
               mBatch->mVertices.size() >= (size_t(mBatch->mIndices[offset]) + kVerticesPerQuad) * sizeof(SpriteVertex);
  if (!valid)
    LOG_ERROR(std::string("SpriteBatch::") + operation + ": no quad at index offset " + std::to_string(offset) +
              " of a batch of " + std::to_string(mBatch->mIndexCount) + " indices");
  return valid;
}
