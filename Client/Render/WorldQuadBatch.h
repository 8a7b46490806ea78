#pragma once
// Textured quads in the world (the sun, the water horizon, the cloud layer, the underwater quad
// and gameplay overlays) gathered in one batch of the vertex-buffer pool's world-quad format:
// position, normal and texture coordinate, 32 bytes a vertex. A quad is named by the position of
// its first index (a multiple of 6). Changes reach the device at the pool's next upload (once a
// frame). The batch binds no shader, texture or state: the caller does, then draws. Main thread.

#include "Shared/Foundation/Fpt3.h"

#include <cstdint>

class VertexBufferPool;
struct VertexBatch;

// One vertex of the world-quad format.
struct WorldQuadVertex
{
  Fpt3 mPosition;
  Fpt3 mNormal;
  float mU = 0.0f;
  float mV = 0.0f;
};
static_assert(sizeof(WorldQuadVertex) == 32, "the world-quad vertex format is 32 bytes");

class WorldQuadBatch
{
public:
  static constexpr uint32_t kIndicesPerQuad = 6;
  static constexpr uint32_t kVerticesPerQuad = 4;

  // Takes a new empty batch of the world-quad format from the pool and gives it back when
  // destroyed; the pool must outlive the batch.
  explicit WorldQuadBatch(VertexBufferPool& pool);
  ~WorldQuadBatch();
  WorldQuadBatch(const WorldQuadBatch&) = delete;
  WorldQuadBatch& operator=(const WorldQuadBatch&) = delete;

  // Appends the quad from (x, y) to (x + width, y + height) at height z, facing +z, with the
  // texture corners (s0, t0) at the first corner and (s1, t1) at the opposite one; returns its
  // first index.
  uint32_t AddQuad(float x, float y, float width, float height, float s0, float t0, float s1, float t1, float z);
  // Appends a quad whose four vertices the caller fills later (SetQuad); returns its first index.
  uint32_t ReserveQuad();
  // Rewrites the quad of that first index around the centre: axis A scaled by sb and axis B by
  // sa (the caller's vectors are changed), corners centre -A -B, +A -B, -A +B, +A +B, facing +x.
  // False, with a log line, for a first index no append returned.
  bool SetQuad(uint32_t firstIndex, Fpt3 centre, Fpt3& axisA, Fpt3& axisB, float sa, float sb, float s0, float t0,
               float s1, float t1);

  // Draw the one quad, or every quad, as uploaded last, with the caller's shaders and states.
  void DrawQuad(uint32_t firstIndex) const;
  void Draw() const;

  uint32_t QuadCount() const;
  WorldQuadVertex Vertex(uint32_t vertex) const;
  const VertexBatch& Batch() const { return *mBatch; }

private:
  uint32_t AppendQuad();
  void WriteVertex(uint32_t vertex, const WorldQuadVertex& value);
  bool IsQuadIndex(uint32_t firstIndex) const;

  VertexBufferPool& mPool;
  VertexBatch* mBatch = nullptr;
};
