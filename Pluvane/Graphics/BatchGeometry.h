#pragma once
// Writing quads and lines into a pool batch of the 20-byte vertex format (position as three
// floats, texture coordinate as two floats). Indices count from the batch's first vertex. Each
// call returns the index where its piece starts in the batch, the first index a draw of the
// piece passes. Main thread.

#include <cstdint>

struct VertexBatch;

namespace Pluvane
{
struct QuadShape
{
  float mX = 0.0f; // corner
  float mY = 0.0f;
  float mWidth = 0.0f; // extent, may be negative
  float mHeight = 0.0f;
  float mU0 = 0.0f; // texture coordinates at the corner and at the opposite corner
  float mV0 = 0.0f;
  float mU1 = 1.0f;
  float mV1 = 1.0f;
};

// Four vertices (corner, corner + width, corner + height, far corner) and the indices 0, 1, 2,
// 3, 2, 1: two clockwise triangles when the y axis points up and the height is negative, or the
// y axis points down and the height is positive.
uint32_t AddQuad(VertexBatch& batch, const QuadShape& quad, float depth);
// The quad with texture coordinates (0, 0) to (1, 1).
uint32_t AddUnitQuad(VertexBatch& batch, float x, float y, float width, float height, float depth);
// Two vertices and the indices 0, 1.
uint32_t AddLine(VertexBatch& batch, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                 float depth);
// Empties the batch.
void ClearBatch(VertexBatch& batch);

// The vertex at `index` of a batch written above: position and texture coordinate.
struct BatchVertex
{
  float mX, mY, mZ, mU, mV;
};
BatchVertex ReadVertex(const VertexBatch& batch, uint32_t index);
} // namespace Pluvane
