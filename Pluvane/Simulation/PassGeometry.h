#pragma once
// The geometry of the simulation's passes over a W x H map, all in one batch: the interior quad
// (every texel but the one-texel border; texture coordinates in texels, so a texel centre reads
// i + 0.5), the full quad (normalised coordinates), the four border lines (top, bottom, right,
// left: each through the centres of its border row or column) in clip space, and the preview
// quad in window pixels. Depth 0.1 everywhere. Main thread.

#include <cstdint>

struct VertexBatch;

namespace Pluvane
{
struct PassGeometry
{
  uint32_t mInterior = 0; // start indices in the batch
  uint32_t mFull = 0;
  uint32_t mTop = 0;
  uint32_t mBottom = 0;
  uint32_t mRight = 0;
  uint32_t mLeft = 0;
  uint32_t mPreview = 0;

  // Appends the pieces in the order above and records where each starts.
  void Build(VertexBatch& batch, int32_t width, int32_t height);
};
} // namespace Pluvane
