/*
 * Maps a value in a range to a knob position and a dragged pointer back to a value. Layout builds
 * the quads and the optional text from the current fields, and Render just draws them. SetRect,
 * SetRange and dragging call Layout themselves; after writing a field such as the value or the
 * label directly, the owner has to call it.
 */
#include "Client/Gui/Slider.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Gui/GuiTexture.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Shared/Foundation/TextHelpers.h"

#include <algorithm>

namespace
{
// The knob travels over the width less this much.
constexpr float kTravelMargin = 22.0f;
} // namespace

Slider::Slider()
    : mBatch(std::make_unique<SpriteBatch>(*gVertexBufferPool))
    , mTexture(LoadGuiTexture("Textures\\Slider.dds"))
    , mMenuClick(&gInput->GetAction("Menu Click"))
{
  mSize = {32.0f, kHeight};
  mFocusable = false;
}

Slider::~Slider() = default;

float Slider::Fraction() const
{
  float range = mMaximum - mMinimum;
  if (!(range != 0.0f))
    return 0.0f;
  // The result is not limited here, so the value must lie in the range for the knob to stay on the
  // track.
  return (mValue - mMinimum) / range;
}

void Slider::Layout()
{
  const float x = mPosition.mX;
  const float y = mPosition.mY;
  const float w = mSize.mX;
  mBatch->Clear();
  mBatch->AppendQuad(x, y, 13.0f, kHeight, 7.0f / 127.0f, 0.0f, 20.0f / 127.0f, 1.0f);
  mBatch->AppendQuad(x + 13.0f, y, w - 26.0f, kHeight, 20.0f / 127.0f, 0.0f, 90.0f / 127.0f, 1.0f);
  mBatch->AppendQuad(x + w - 13.0f, y, 13.0f, kHeight, 90.0f / 127.0f, 0.0f, 103.0f / 127.0f, 1.0f);
  // The margin of 22 is the 14 wide knob plus 4 units at either end. At width 200 the travel is
  // 178, and a fraction of 0.5 puts the knob's left edge at 93 and its centre at 100.
  float travel = std::max(w - kTravelMargin, 0.0f);
  mBatch->AppendQuad(x + Fraction() * travel + 4.0f, y, 14.0f, kHeight, 107.0f / 127.0f, 0.0f, 121.0f / 127.0f, 1.0f);
  if (mShowValueText)
  {
    mValueText.Clear();
    // A negative count of decimals would turn into a huge number in the unsigned conversion, hence
    // the lower bound of 0.
    mValueText.AddTextAt(mLabel + FloatToString(mValue, unsigned(std::max(mDecimals, 0))),
                         {x + mValueTextOffset.mX, y + mValueTextOffset.mY}, TextColour{});
  }
}

void Slider::SetRect(GuiVector position, float width)
{
  mPosition = position;
  mSize.mX = width;
  Layout();
}

void Slider::SetRange(float minimum, float maximum, float value)
{
  mMinimum = minimum;
  mMaximum = maximum;
  mValue = value;
  Layout();
}

bool Slider::OnMouseAction(GuiVector position, InputAction& action, int state)
{
  if (&action != mMenuClick)
    return true;
  if (state == eInputPress)
  {
    mDragging = true;
    if (gGUIManager != nullptr)
      gGUIManager->mCapture = this;
  }
  else if (state == eInputHeld && mDragging)
  {
    float travel = mSize.mX - kTravelMargin;
    // At width 200, a pointer 98 units in gives 89 / 178 = 0.5, which is 50 in a range of 0 to
    // 100.
    float t = travel > 0.0f ? std::clamp((position.mX - mPosition.mX - 9.0f) / travel, 0.0f, 1.0f) : 0.0f;
    mValue = mMinimum + (mMaximum - mMinimum) * t;
    // The callback comes before Layout, so a value the owner adjusts in it, say by rounding, is
    // the one drawn.
    if (mCallback.IsSet() == 0)
      mCallback(*this);
    Layout();
  }
  else if (state == eInputRelease && mDragging)
  {
    mDragging = false;
    if (gGUIManager != nullptr && gGUIManager->mCapture == this)
      gGUIManager->mCapture = nullptr;
  }
  return true;
}

void Slider::Render()
{
  BindGuiTexture(mTexture);
  DrawGuiBatch(*mBatch);
  if (mShowValueText)
    mValueText.Render();
}
