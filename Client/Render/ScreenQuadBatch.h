#pragma once
// Full-screen and other screen-space quads without colour, in one batch of the vertex-buffer
// pool's composite format: position in GUI units with z the depth, then the texture coordinate,
// 20 bytes a vertex. A quad is named by the position of its first index (a multiple of 6).
// Changes reach the device at the pool's next upload (once a frame). The batch binds no shader,
// texture or state: the caller does, then draws. Main thread.

#include <cstdint>

class VertexBufferPool;
struct VertexBatch;

// One vertex of the composite format.
struct ScreenQuadVertex
{
  float mX = 0.0f;
  float mY = 0.0f;
  float mZ = 0.0f;
  float mU = 0.0f;
  float mV = 0.0f;
};
static_assert(sizeof(ScreenQuadVertex) == 20, "the composite vertex format is 20 bytes");

class ScreenQuadBatch
{
public:
  static constexpr uint32_t kIndicesPerQuad = 6;
  static constexpr uint32_t kVerticesPerQuad = 4;
  // The depth every quad is written at.
  static constexpr float kDepth = 0.1f;

  // Takes a new empty batch of the composite format from the pool and gives it back when
  // destroyed; the pool must outlive the batch.
  explicit ScreenQuadBatch(VertexBufferPool& pool);
  ~ScreenQuadBatch();
  ScreenQuadBatch(const ScreenQuadBatch&) = delete;
  ScreenQuadBatch& operator=(const ScreenQuadBatch&) = delete;

  // Appends the quad from (x, y) to (x + width, y + height) showing the whole texture, (0, 0) at
  // (x, y); returns its first index.
  uint32_t AddQuad(float x, float y, float width, float height);
  // Draws the quad of that first index as uploaded last, with the caller's shaders and states;
  // nothing, with a log line, for a first index no append returned.
  void DrawQuad(uint32_t firstIndex) const;

  uint32_t QuadCount() const;
  ScreenQuadVertex Vertex(uint32_t vertex) const;
  const VertexBatch& Batch() const { return *mBatch; }

private:
  VertexBufferPool& mPool;
  VertexBatch* mBatch = nullptr;
};
