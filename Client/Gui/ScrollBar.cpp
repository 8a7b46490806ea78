/*
 * Turns wheel steps, clicks and thumb drags into a first-row position and draws the bar from it.
 * Owners set the row counts through FitRows, and mouse input changes the position and goes on to
 * the owner's callback. Update then rebuilds the quads and the thumb rectangle, so a click is
 * tested against the thumb as the last Update placed it. RowLength is the scale shared by drawing
 * and dragging.
 */
#include "Client/Gui/ScrollBar.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Gui/GuiTexture.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"

#include <algorithm>
#include <cmath>

namespace
{
// The track less both arrows and the thumb's two caps.
constexpr float kFixedLength = 52.0f;
constexpr float kCapLength = 10.0f;
constexpr float k63 = 63.0f;
} // namespace

ScrollBar::ScrollBar()
    : mBatch(std::make_unique<SpriteBatch>(*gVertexBufferPool))
    , mTexture(LoadGuiTexture("Textures\\scrollbar.dds"))
    , mMenuClick(&gInput->GetAction("Menu Click"))
    , mScrollUpAction(&gInput->GetAction("Scroll Up"))
    , mScrollDownAction(&gInput->GetAction("Scroll Down"))
{
  mFocusable = false;
}

ScrollBar::~ScrollBar() = default;

float ScrollBar::RowLength() const
{
  // 52 is two arrows of 16 plus two thumb caps of 10. A bar 252 high with 100 rows leaves 200
  // units, so 2 per row. Callers that divide by the result must check for 0 first.
  float room = mSize.mY - kFixedLength;
  if (mTotal <= 0 || !(room > 0.0f))
    return 0.0f;
  return room / float(mTotal);
}

void ScrollBar::SetScrollPosition(int position)
{
  position = std::max(std::min(position, mTotal - mPage), 0);
  if (position == mScrollPosition)
    return;
  mScrollPosition = position;
  if (mCallback.IsSet() == 0)
    mCallback(*this);
}

void ScrollBar::ScrollUp()
{
  if (mScrollPosition <= 0)
    return;
  --mScrollPosition;
  if (mCallback.IsSet() == 0)
    mCallback(*this);
}

void ScrollBar::FitRows(int total, int page)
{
  mTotal = total;
  mPage = page;
  mVisible = page < total;
  // Visible means page < total, so the upper bound of the clamp is at least 1. The position is
  // written directly, without the callback, because the owner itself makes this call.
  mScrollPosition = mVisible ? std::clamp(mScrollPosition, 0, total - page) : 0;
}

void ScrollBar::KeepRowVisible(int row)
{
  if (!mVisible || row < 0)
    return;
  if (row < mScrollPosition)
    mScrollPosition = row;
  else if (row >= mScrollPosition + mPage)
    mScrollPosition = std::max(row - mPage + 1, 0);
}

int ScrollBar::FirstShownRow() const
{
  return mVisible ? std::max(mScrollPosition, 0) : 0;
}

void ScrollBar::ScrollDown()
{
  if (!mVisible)
    return;
  // The lower bound of 0 is applied last, so it wins when total - page is negative.
  mScrollPosition = std::max(std::min(mScrollPosition + 1, mTotal - mPage), 0);
  if (mCallback.IsSet() == 0)
    mCallback(*this);
}

bool ScrollBar::OnMenuClick(GuiVector pointer, int state)
{
  const float y = mPosition.mY;
  const float height = mSize.mY;
  if (state == eInputPress)
  {
    if (pointer.mY > mThumbPosition.mY && pointer.mY < mThumbPosition.mY + mThumbSize.mY)
    {
      mDragAnchor = pointer.mY;
      mDragging = true;
      if (gGUIManager != nullptr)
        gGUIManager->mCapture = this;
      return true;
    }
    if (pointer.mY > y && pointer.mY < y + kArrowHeight)
      SetScrollPosition(mScrollPosition - 1);
    else if (pointer.mY > y + height - kArrowHeight && pointer.mY < y + height)
      SetScrollPosition(mScrollPosition + 1);
    else
      SetScrollPosition(pointer.mY > mThumbPosition.mY ? mScrollPosition + mPage : mScrollPosition - mPage);
    return true;
  }
  if (state == eInputHeld && mDragging)
  {
    float row = RowLength();
    if (row <= 0.0f)
      return true;
    int old = mScrollPosition;
    // Whole rows moved since the anchor, cut towards zero so that part of a row does nothing yet.
    // The clamp below keeps the float within range before it becomes an int.
    float steps = std::trunc((pointer.mY - mDragAnchor) / row);
    steps = std::clamp(steps, float(-mTotal), float(mTotal));
    SetScrollPosition(old + int(steps));
    // The anchor follows by the rows really moved, not by the pointer. At 2 units per row, a
    // pointer 5 past the anchor moves 2 rows and the anchor 4 units, and the last unit counts
    // towards the next row. At either end the anchor stays put.
    mDragAnchor += float(mScrollPosition - old) * row;
    return true;
  }
  if (state == eInputRelease && mDragging)
  {
    mDragging = false;
    if (gGUIManager != nullptr && gGUIManager->mCapture == this)
      gGUIManager->mCapture = nullptr;
    return true;
  }
  return false;
}

bool ScrollBar::OnMouseAction(GuiVector position, InputAction& action, int state)
{
  if (!mVisible)
    return false;
  if (&action == mScrollUpAction || &action == mScrollDownAction)
  {
    if (state == eInputPress)
      &action == mScrollUpAction ? ScrollUp() : ScrollDown();
    return false;
  }
  if (&action == mMenuClick)
    return OnMenuClick(position, state);
  return false;
}

void ScrollBar::Update(double dt)
{
  const float x = mPosition.mX;
  const float y = mPosition.mY;
  const float width = mSize.mX;
  const float height = mSize.mY;
  const float row = RowLength();
  // At the last position the drawn thumb ends exactly at the lower arrow. With height 252, 100
  // rows, a page of 20 and position 80, offset is 160 and thumb 40, so the lower cap ends at 26 +
  // 160 + 40 + 10 = 236, which is 252 - 16.
  const float offset = float(mScrollPosition) * row;
  const float thumb = float(mPage) * row;
  const float top = y + kArrowHeight + offset;
  mThumbPosition = {x, top - kCapLength};
  mThumbSize = {width, thumb + 2 * kCapLength};
  mBatch->Clear();
  mBatch->AppendQuad(x, y + kArrowHeight, width, height - 2 * kArrowHeight, 8 / k63, 0.0f, 29 / k63, 1.0f);
  mBatch->AppendQuad(x, y, width, kArrowHeight, 39 / k63, 0.0f, 57 / k63, 16 / k63);
  // The lower arrow and the lower thumb cap reuse the upper ones' texture area with top and bottom
  // swapped.
  mBatch->AppendQuad(x, y + height - kArrowHeight, width, kArrowHeight, 39 / k63, 16 / k63, 57 / k63, 0.0f);
  mBatch->AppendQuad(x + 1, top, width - 2, kCapLength, 40 / k63, 20 / k63, 58 / k63, 30 / k63);
  mBatch->AppendQuad(x + 1, y + 26 + offset, width - 2, thumb, 40 / k63, 30 / k63, 58 / k63, 50 / k63);
  mBatch->AppendQuad(x + 1, y + 26 + offset + thumb, width - 2, kCapLength, 40 / k63, 30 / k63, 58 / k63, 20 / k63);
  GuiBase::Update(dt);
}

void ScrollBar::Render()
{
  if (!mVisible)
    return;
  BindGuiTexture(mTexture);
  DrawGuiBatch(*mBatch);
}
