/*
 * Builds a hollow frame as eight quads in its own batch and draws them with one texture. SetRect
 * must run before anything shows, and again whenever the rectangle changes, because Render only
 * replays the stored quads.
 */
#include "Client/Gui/Border.h"

#include "Client/Gui/GuiTexture.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"

Border::Border()
    : mBatch(std::make_unique<SpriteBatch>(*gVertexBufferPool))
    , mTexture(LoadGuiTexture("Textures\\border.dds"))
{
  mFocusable = false;
}

Border::~Border() = default;

void Border::SetRect(GuiVector position, GuiVector size)
{
  mPosition = position;
  mSize = size;
  // Texture bands: the corners' outer 20 pixels and the middle band between them, of 64.
  constexpr float kLow = 20.0f / 63.0f;
  constexpr float kHigh = 44.0f / 63.0f;
  const float x = position.mX;
  const float y = position.mY;
  const float right = x + size.mX - kCorner;
  const float bottom = y + size.mY - kCorner;
  // Corners keep their size and only the edges between them stretch: a width of 200 leaves 160
  // between corners, with the right one starting at x + 180. Both sizes should be at least 40,
  // since nothing clamps the inner lengths.
  const float innerWidth = size.mX - 2 * kCorner;
  const float innerHeight = size.mY - 2 * kCorner;
  mBatch->Clear();
  mBatch->AppendQuad(x, y, kCorner, kCorner, 0.0f, 0.0f, kLow, kLow);
  mBatch->AppendQuad(right, y, kCorner, kCorner, kHigh, 0.0f, 1.0f, kLow);
  mBatch->AppendQuad(x, bottom, kCorner, kCorner, 0.0f, kHigh, kLow, 1.0f);
  mBatch->AppendQuad(right, bottom, kCorner, kCorner, kHigh, kHigh, 1.0f, 1.0f);
  mBatch->AppendQuad(x + kCorner, y, innerWidth, kCorner, kLow, 0.0f, kHigh, kLow);
  mBatch->AppendQuad(x + kCorner, bottom, innerWidth, kCorner, kLow, kHigh, kHigh, 1.0f);
  mBatch->AppendQuad(x, y + kCorner, kCorner, innerHeight, 0.0f, kLow, kLow, kHigh);
  mBatch->AppendQuad(right, y + kCorner, kCorner, innerHeight, kHigh, kLow, 1.0f, kHigh);
}

void Border::Render()
{
  BindGuiTexture(mTexture);
  DrawGuiBatch(*mBatch);
}
