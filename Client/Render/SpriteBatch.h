#pragma once
// Screen-space textured quads (GUI frames, icons, glyphs, cables, ropes) gathered in one batch of
// the vertex-buffer pool, so a whole widget or text draws with one indexed draw. Quads are only
// appended; each is named by the index offset its append returned (a multiple of 6), through
// which it can be rewritten in place or drawn alone. Changes reach the screen after the pool's
// next upload (once a frame). The batch binds no shader, texture or state and sets no topology:
// the caller does, then calls Draw or DrawQuad. Main thread.

#include "Client/Render/VertexBatch.h"

#include <cstdint>
#include <span>

class VertexBufferPool;

// One vertex of the 24-byte GUI format: position in GUI units with z the depth, the colour as
// given (all ones for white), the texture coordinates.
struct SpriteVertex
{
  float mX = 0.0f;
  float mY = 0.0f;
  float mZ = 0.0f;
  uint32_t mColour = 0;
  float mU = 0.0f;
  float mV = 0.0f;
};
static_assert(sizeof(SpriteVertex) == 24, "the GUI vertex format is 24 bytes");

class SpriteBatch
{
public:
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;
  // The depth of quads written without one.
  static constexpr float kDefaultDepth = 0.1f;
  static constexpr uint32_t kIndicesPerQuad = 6;
  static constexpr uint32_t kVerticesPerQuad = 4;

  // Takes a new empty batch of the GUI format from the pool and gives it back when destroyed; the
  // pool must outlive the batch.
  explicit SpriteBatch(VertexBufferPool& pool);
  ~SpriteBatch();
  SpriteBatch(const SpriteBatch&) = delete;
  SpriteBatch& operator=(const SpriteBatch&) = delete;

  // Appends a white quad at (x, y) of size (w, h) with depth z and the whole texture; returns its
  // index offset.
  uint32_t AddQuad(float x, float y, float w, float h, float z);
  // Appends a white quad at depth 0.1 showing the texture from (ua, va) to (ub, vb).
  uint32_t AppendQuad(float x, float y, float w, float h, float ua, float va, float ub, float vb);
  // As AppendQuad, in the given colour.
  uint32_t AppendColoredQuad(float x, float y, float w, float h, uint32_t colour, float ua, float va, float ub,
                             float vb);
  // Appends whole quads given as their vertex bytes (96 a quad; a partial quad at the end is
  // left out); returns the first one's index offset.
  uint32_t AppendQuadBytes(std::span<const uint8_t> vertices);
  // The same for quads given as their vertices (four a quad).
  uint32_t AppendQuadVertices(std::span<const SpriteVertex> vertices);
  // Rewrite the quad of that index offset: white, depth 0.1, the given texture corners (SetQuad)
  // or the whole texture (SetQuadRect). -1, with a log line, for an offset no append returned.
  int SetQuad(uint32_t offset, float x, float y, float w, float h, float ua, float va, float ub, float vb);
  int SetQuadRect(uint32_t offset, float x, float y, float w, float h);

  // Removes every quad; earlier index offsets name nothing afterwards. The arrays keep their
  // length (the counts say what is used), so refilling them each frame allocates and zeroes nothing.
  void Clear();

  // Draws every quad as uploaded last; nothing when the batch is empty.
  void Draw() const;
  // Draws the one quad of that index offset; -1, with a log line, for an offset no append returned.
  int DrawQuad(uint32_t offset) const;

  uint32_t QuadCount() const { return mBatch->mIndexCount / kIndicesPerQuad; }
  const VertexBatch& Batch() const { return *mBatch; }
  // The vertex bytes of the whole quads of indexCount indices from the index offset firstIndex, as
  // the appends left them; empty, with a log line, when that range is not whole quads of the batch.
  std::span<const uint8_t> QuadBytesOf(uint32_t firstIndex, uint32_t indexCount) const;
  // Whether an append returned the offset; logs the refusal of `operation` when not.
  bool IsQuadOffset(uint32_t offset, const char* operation) const;
  // The vertex of the batch; vertex < the batch's vertex count.
  SpriteVertex Vertex(uint32_t vertex) const;

private:
  // Appends `quads` whole quads copied from the bytes.
  uint32_t AppendQuads(const void* vertices, uint32_t quads);
  uint32_t Append(float x, float y, float w, float h, float z, uint32_t colour, float ua, float va, float ub, float vb);
  // Makes the arrays hold at least `quads` quads, which they do not yet. Quad q always uses
  // vertices 4q to 4q + 3, so its indices are written once, when the arrays grow.
  void Grow(uint32_t quads);
  void WriteQuad(uint32_t firstVertex, float x, float y, float w, float h, float z, uint32_t colour, float ua,
                 float va, float ub, float vb);
  // The four vertices of a quad, written to target (96 bytes).
  static void QuadBytes(uint8_t* target, float x, float y, float w, float h, float z, uint32_t colour, float ua,
                        float va, float ub, float vb);

  VertexBufferPool& mPool;
  VertexBatch* mBatch = nullptr;
};
