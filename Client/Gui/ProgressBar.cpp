/*
 * Draws a horizontal bar as two layers of three quads (left cap, middle, right cap) kept in one
 * batch. Layout computes both layers from the position, size and value, background first; Render
 * just picks quads by index and draws them. A change to those fields therefore shows after the
 * next Layout, and before the first Layout Render draws nothing.
 */
#include "Client/Gui/ProgressBar.h"

#include "Client/Gui/GuiTexture.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"

#include <algorithm>

namespace
{
constexpr float kCapEnd = 31.0f / 511.0f;
constexpr float kMiddleEnd = 479.0f / 511.0f;
constexpr float kMiddleSpan = 447.0f / 511.0f;
} // namespace

ProgressBar::ProgressBar()
    : mBatch(std::make_unique<SpriteBatch>(*gVertexBufferPool))
{
}

ProgressBar::~ProgressBar() = default;

void ProgressBar::Layout()
{
  const float x = mPosition.mX;
  const float y = mPosition.mY;
  const float h = mSize.mY;
  const float cap = h / 2.0f;
  const float middle = mSize.mX - h;
  mBatch->Clear();
  mBatch->AppendQuad(x, y, cap, h, 0.0f, 0.0f, kCapEnd, 1.0f);
  mBatch->AppendQuad(x + cap, y, middle, h, kCapEnd, 0.0f, kMiddleEnd, 1.0f);
  mBatch->AppendQuad(x + cap + middle, y, cap, h, kMiddleEnd, 0.0f, 1.0f, 1.0f);

  // The fill length is spent on the left cap, then the middle, then the right cap. A 100 by 20 bar
  // at 0.5 fills 50 units: left 10, centre 40, right 0, with the centre's texture cut halfway
  // along the middle span.
  const float fill = mValue * mSize.mX;
  const float left = std::min(cap, fill);
  const float leftEnd = cap > 0.0f ? left / cap * kCapEnd : 0.0f;
  const float centre = fill >= middle + cap ? middle : std::max(fill - cap, 0.0f);
  const float centreEnd = middle > 0.0f ? centre / middle * kMiddleSpan + kCapEnd : kCapEnd;
  const float right = fill >= middle + 2 * cap ? cap : std::max(fill - cap - middle, 0.0f);
  mBatch->AppendQuad(x, y, left, h, 0.0f, 0.0f, leftEnd, 1.0f);
  mBatch->AppendQuad(x + cap, y, centre, h, leftEnd, 0.0f, centreEnd, 1.0f);
  mBatch->AppendQuad(x + cap + middle, y, right, h, kMiddleEnd, 0.0f, 1.0f, 1.0f);
}

void ProgressBar::Render()
{
  if (mBatch->QuadCount() < 6)
    return;
  if (mBackground != nullptr)
  {
    BindGuiTexture(mBackground);
    for (uint32_t quad = 0; quad < 3; ++quad)
      DrawGuiQuad(*mBatch, quad * SpriteBatch::kIndicesPerQuad);
  }
  BindGuiTexture(mFill);
  for (uint32_t quad = 3; quad < 6; ++quad)
    DrawGuiQuad(*mBatch, quad * SpriteBatch::kIndicesPerQuad);
}
