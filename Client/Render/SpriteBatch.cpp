/*
 * Builds textured quads in a pool batch, where each quad is four vertices and six indices. The
 * single-quad appends go through Append and the bulk ones through AppendQuads; both call Grow when
 * the vertex array is too short, write behind the used vertices, and then advance the two counts.
 * The counts say what is in use, while the array lengths say what is allocated and may be larger.
 * Indices are written only by Grow, so rewriting a quad touches its vertices alone.
 */
#include "Client/Render/SpriteBatch.h"

#include "Client/Render/VertexBufferPool.h"
#include "Client/Render/VertexFormat.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Sixteen bytes of a vertex run, stored with one instruction.
using Lane4 = float __attribute__((vector_size(16)));

void PutLanes(uint8_t* target, Lane4 lanes)
{
  // A memcpy asks no alignment of the target, which a plain store through a Lane4 pointer would.
  std::memcpy(target, &lanes, sizeof(lanes));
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

uint32_t SpriteBatch::AppendQuadBytes(std::span<const uint8_t> vertices)
{
  constexpr size_t kQuadBytes = kVerticesPerQuad * sizeof(SpriteVertex);
  // The division drops an incomplete quad: 200 bytes give 2 quads, and the last 8 bytes are
  // ignored.
  return AppendQuads(vertices.data(), uint32_t(vertices.size() / kQuadBytes));
}

uint32_t SpriteBatch::AppendQuadVertices(std::span<const SpriteVertex> vertices)
{
  // Rounded down in the same way, so 10 vertices give 2 quads.
  return AppendQuads(vertices.data(), uint32_t(vertices.size() / kVerticesPerQuad));
}

uint32_t SpriteBatch::AppendQuads(const void* vertices, uint32_t quads)
{
  constexpr size_t kQuadBytes = kVerticesPerQuad * sizeof(SpriteVertex);
  uint32_t offset = mBatch->mIndexCount;
  uint32_t first = mBatch->mVertexCount;
  // Only the vertex array is tested, because Grow lengthens both arrays together. The source must
  // not lie in this batch, as a span from QuadBytesOf does: Grow may move the array before the
  // copy reads it.
  if (mBatch->mVertices.size() < (size_t(first) * sizeof(SpriteVertex) + size_t(quads) * kQuadBytes))
    Grow(first / kVerticesPerQuad + quads);
  std::memcpy(mBatch->mVertices.data() + size_t(first) * sizeof(SpriteVertex), vertices, size_t(quads) * kQuadBytes);
  mBatch->mVertexCount += quads * kVerticesPerQuad;
  mBatch->mIndexCount += quads * kIndicesPerQuad;
  // The index count from before the append, which is where the first new quad starts. With zero
  // quads it is the offset the next append will return.
  return offset;
}

std::span<const uint8_t> SpriteBatch::QuadBytesOf(uint32_t firstIndex, uint32_t indexCount) const
{
  const VertexBatch& batch = *mBatch;
  // Dividing first turns indices into whole quads: offset 12 is quad 2, which starts at byte 2 * 4
  // * 24 = 192. The 64-bit arithmetic keeps a large offset plus count from wrapping past the range
  // check below.
  uint64_t firstByte = uint64_t(firstIndex) / kIndicesPerQuad * kVerticesPerQuad * sizeof(SpriteVertex);
  uint64_t bytes = uint64_t(indexCount) / kIndicesPerQuad * kVerticesPerQuad * sizeof(SpriteVertex);
  if (firstIndex % kIndicesPerQuad != 0 || indexCount % kIndicesPerQuad != 0 ||
      uint64_t(firstIndex) + indexCount > batch.mIndexCount || firstByte + bytes > batch.mVertices.size())
  {
    LOG_ERROR("SpriteBatch::QuadBytesOf: no whole quads at index offset " + std::to_string(firstIndex) + " (" +
              std::to_string(indexCount) + " indices) of a batch of " + std::to_string(batch.mIndexCount) +
              " indices");
    return {};
  }
  // A view into the batch's own array, valid only until an append makes it grow. A count of zero
  // at a valid offset gives an empty span without a log line.
  return {batch.mVertices.data() + firstByte, size_t(bytes)};
}

int SpriteBatch::SetQuad(uint32_t offset, float x, float y, float w, float h, float ua, float va, float ub, float vb)
{
  if (!IsQuadOffset(offset, "SetQuad"))
    return -1;
  // The first index of a quad is its first vertex, so offset 12 leads to vertex 8. Colour and
  // depth are overwritten too, so a quad appended with others loses them here.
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
  // With the counts at zero IsQuadOffset refuses the old offsets, but after a refill the same
  // numbers name the new quads.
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
  // The check comes first so that a stale offset is logged and not passed on to the pool.
  if (!IsQuadOffset(offset, "DrawQuad"))
    return -1;
  mPool.DrawBatch(*mBatch, offset, kIndicesPerQuad);
  return 0;
}

SpriteVertex SpriteBatch::Vertex(uint32_t vertex) const
{
  SpriteVertex result;
  // The batch stores plain bytes, so the vertex is copied out rather than read through a cast
  // pointer. The index is not checked here.
  std::memcpy(&result, mBatch->mVertices.data() + size_t(vertex) * sizeof(SpriteVertex), sizeof(SpriteVertex));
  return result;
}

uint32_t SpriteBatch::Append(float x, float y, float w, float h, float z, uint32_t colour, float ua, float va,
                             float ub, float vb)
{
  uint32_t offset = mBatch->mIndexCount;
  uint32_t first = mBatch->mVertexCount;
  // Compares against the allocated length, so a batch refilled after Clear reuses its arrays and
  // grows only when it exceeds its earlier size.
  if (mBatch->mVertices.size() < (size_t(first) + kVerticesPerQuad) * sizeof(SpriteVertex))
    Grow(first / kVerticesPerQuad + 1);
  QuadBytes(mBatch->mVertices.data() + size_t(first) * sizeof(SpriteVertex), x, y, w, h, z, colour, ua, va, ub, vb);
  mBatch->mVertexCount += kVerticesPerQuad;
  mBatch->mIndexCount += kIndicesPerQuad;
  return offset;
}

void SpriteBatch::Grow(uint32_t quads)
{
  std::vector<uint32_t>& indices = mBatch->mIndices;
  constexpr size_t kQuadBytes = kVerticesPerQuad * sizeof(SpriteVertex);
  // The number of quads both arrays have room for; the quads below it keep the indices they
  // already have.
  size_t held = std::min(indices.size() / kIndicesPerQuad, mBatch->mVertices.size() / kQuadBytes);
  // Doubling keeps repeated single appends from reallocating each time, with 16 quads as the
  // least. From 16 held, a need for 17 grows to 32 and a need for 100 grows to exactly 100.
  size_t grown = std::max<size_t>({size_t(quads), held * 2, 16});
  mBatch->mVertices.resize(grown * kQuadBytes);
  indices.resize(grown * kIndicesPerQuad);
  for (size_t quad = held; quad < grown; ++quad)
  {
    uint32_t* quadIndices = indices.data() + quad * kIndicesPerQuad;
    uint32_t first = uint32_t(quad * kVerticesPerQuad);
    // Two triangles that share the edge between corners 1 and 2 and wind the same way. Quad 5
    // starts at vertex 20 and gets the indices 20, 21, 22, 23, 22, 21.
    for (uint32_t corner : {0u, 1u, 2u, 3u, 2u, 1u})
      *quadIndices++ = first + corner;
  }
}

void SpriteBatch::WriteQuad(uint32_t firstVertex, float x, float y, float w, float h, float z, uint32_t colour,
                            float ua, float va, float ub, float vb)
{
  QuadBytes(mBatch->mVertices.data() + size_t(firstVertex) * sizeof(SpriteVertex), x, y, w, h, z, colour, ua, va,
            ub, vb);
}

// The quad's 96 bytes as six 16-byte stores: field by field it takes 24 stores, and a quad built
// on the stack and copied stalls on its own stores.
void SpriteBatch::QuadBytes(uint8_t* target, float x, float y, float w, float h, float z, uint32_t colour, float ua,
                            float va, float ub, float vb)
{
  // The lanes below rely on this field order: position and colour fill the first 16 bytes of a
  // vertex, and the texture coordinates the remaining 8.
  static_assert(offsetof(SpriteVertex, mColour) == 12 && offsetof(SpriteVertex, mU) == 16);
  // Carries the colour's bits unchanged in a float lane; a numeric conversion would alter them.
  float c = std::bit_cast<float>(colour);
  float right = x + w;
  float bottom = y + h;
  // Vertices start at bytes 0, 24, 48 and 72, so the middle lane of each three holds the end of
  // one vertex and the start of the next. The corners run (x, y), (right, y), (x, bottom), (right,
  // bottom), the order that the indices from Grow expect.
  PutLanes(target, Lane4{x, y, z, c});
  PutLanes(target + 16, Lane4{ua, va, right, y});
  PutLanes(target + 32, Lane4{z, c, ub, va});
  PutLanes(target + 48, Lane4{x, bottom, z, c});
  PutLanes(target + 64, Lane4{ua, vb, right, bottom});
  PutLanes(target + 80, Lane4{z, c, ub, vb});
}

bool SpriteBatch::IsQuadOffset(uint32_t offset, const char* operation) const
{
  // The order of the tests matters: the index array's length is checked before mIndices[offset] is
  // read. An offset of 7 fails as no multiple of 6, and with two quads in use an offset of 12
  // fails against the index count of 12.
  bool valid = offset % kIndicesPerQuad == 0 && offset < mBatch->mIndexCount &&
               mBatch->mIndices.size() >= size_t(offset) + kIndicesPerQuad &&
               size_t(mBatch->mIndices[offset]) + kVerticesPerQuad <= mBatch->mVertexCount &&
               mBatch->mVertices.size() >= (size_t(mBatch->mIndices[offset]) + kVerticesPerQuad) * sizeof(SpriteVertex);
  if (!valid)
    LOG_ERROR(std::string("SpriteBatch::") + operation + ": no quad at index offset " + std::to_string(offset) +
              " of a batch of " + std::to_string(mBatch->mIndexCount) + " indices");
  return valid;
}
