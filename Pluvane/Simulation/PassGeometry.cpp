#include "Pluvane/Simulation/PassGeometry.h"

#include "Pluvane/Graphics/BatchGeometry.h"

namespace Pluvane
{
namespace
{
constexpr float kDepth = 0.1f;
// The border lines' texture coordinates; the edge passes do not read them.
constexpr float kLineTexture = 512.0f;
} // namespace

void PassGeometry::Build(VertexBatch& batch, int32_t width, int32_t height)
{
  const float w = float(width);
  const float h = float(height);
  const float sx = 1.0f / (w * 0.5f);
  const float sy = 1.0f / (h * 0.5f);
  mInterior = AddQuad(batch, {sx - 1.0f, 1.0f - sy, 2.0f - 2.0f * sx, 2.0f * sy - 2.0f, 1.0f, 1.0f, w - 1.0f, h - 1.0f},
                      kDepth);
  mFull = AddUnitQuad(batch, -1.0f, 1.0f, 2.0f, -2.0f, kDepth);
  auto line = [&](float x0, float y0, float x1, float y1) {
    return AddLine(batch, x0, y0, x1, y1, 0.0f, 0.0f, kLineTexture, kLineTexture, kDepth);
  };
  // Each line runs through the centres of its border row or column and half a texel past both
  // ends, so the line rule lights exactly that row or column, corners included.
  const float top = 1.0f - 0.5f * sy;
  const float bottom = -1.0f + 0.5f * sy;
  const float right = 1.0f - 0.5f * sx;
  const float left = -1.0f + 0.5f * sx;
  mTop = line(-1.0f - 0.5f * sx, top, 1.0f + 0.5f * sx, top);
  mBottom = line(-1.0f - 0.5f * sx, bottom, 1.0f + 0.5f * sx, bottom);
  mRight = line(right, 1.0f + 0.5f * sy, right, -1.0f - 0.5f * sy);
  mLeft = line(left, 1.0f + 0.5f * sy, left, -1.0f - 0.5f * sy);
  mPreview = AddUnitQuad(batch, 0.0f, 0.0f, w, h, kDepth);
}
} // namespace Pluvane
