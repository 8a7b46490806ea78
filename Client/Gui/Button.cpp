/*
 * Turns pointer and key actions into presses of a labelled, skinned button. Input handlers only
 * raise hover and press flags; Update moves these into latched copies and rebuilds the label from
 * them, and Render reads the latched copies. Layout sizes the element and rebuilds the skin, so it
 * has to run again after the position changes.
 */
#include "Client/Gui/Button.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Gui/GuiTexture.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Text/Font.h"

#include <algorithm>

namespace
{
constexpr float kCapWidth = 16.0f;
constexpr float kLabelMargin = 30.0f;
constexpr float kLabelLine = 34.0f;
} // namespace

Button::Button()
    : mMenuClick(&gInput->GetAction("Menu Click"))
    , mMenuSelect(&gInput->GetAction("Menu Select"))
    , mHoverAction(&gInput->GetAction("Mouse Hover"))
    , mBatch(std::make_unique<SpriteBatch>(*gVertexBufferPool))
    , mNormal(LoadGuiTexture("Textures\\button.dds"))
    , mHoverTexture(LoadGuiTexture("Textures\\buttonHover.dds"))
    , mDown(LoadGuiTexture("Textures\\buttonDown.dds"))
{
  mPosition = {100.0f, 100.0f};
  mSize = {900.0f, 900.0f};
}

Button::~Button() = default;

void Button::Layout()
{
  TextExtent label = mLabelText.mFont ? mLabelText.mFont->MeasureText(mLabel) : TextExtent{};
  // Layout only ever grows the size, so a shorter label keeps the old width. With no font the
  // label measures zero. A label 70 wide needs 100, which leaves 68 for the middle slice between
  // the two 16-unit caps.
  mSize.mX = std::max(mSize.mX, label.mWidth + kLabelMargin);
  mSize.mY = std::max(mSize.mY, label.mHeight + 5.0f);
  const float x = mPosition.mX;
  const float y = mPosition.mY;
  mBatch->Clear();
  mBatch->AppendQuad(x, y, kCapWidth, kSkinHeight, 0.0f, 0.0f, 15.0f / 127.0f, 1.0f);
  mBatch->AppendQuad(x + kCapWidth, y, mSize.mX - 2 * kCapWidth, kSkinHeight, 16.0f / 127.0f, 0.0f, 40.0f / 127.0f,
                     1.0f);
  mBatch->AppendQuad(x + mSize.mX - kCapWidth, y, kCapWidth, kSkinHeight, 111.0f / 127.0f, 0.0f, 1.0f, 1.0f);
}

void Button::SetText(const std::string& label)
{
  mLabel = label;
  Layout();
}

void Button::Place(GuiVector position, const std::string& label)
{
  mPosition = position;
  // Resetting the width lets Layout fit the new label instead of keeping an earlier or the
  // constructor's larger size.
  mSize = {0.0f, kSkinHeight};
  SetText(label);
}

void Button::Fire()
{
  if (gGUIManager != nullptr)
    gGUIManager->PlayClick();
  SetFocus();
  if (mCallback.IsSet() == 0)
    mCallback(*this);
}

bool Button::OnMouseAction(GuiVector, InputAction& action, int state)
{
  if (&action == mHoverAction)
  {
    mHover = true;
    return true;
  }
  if (&action != mMenuClick)
    return false;
  if (state == eInputHeld)
  {
    mPressed = true;
    return true;
  }
  // Only one edge fires, chosen by the mode. The other edge is left untaken and falls to the final
  // return.
  if (state == (mFireOnRelease ? eInputRelease : eInputPress))
  {
    if (!mFireOnRelease)
      mPressed = true;
    Fire();
    return true;
  }
  return false;
}

bool Button::OnKeyAction(InputAction& action, int state)
{
  // Needs the focus already, so unlike Fire it does not ask for it. The key acts on press even in
  // fire-on-release mode.
  if (!mHasFocus || &action != mMenuSelect)
    return false;
  if (state == eInputPress)
  {
    mPressed = true;
    if (gGUIManager != nullptr)
      gGUIManager->PlayClick();
    if (mCallback.IsSet() == 0)
      mCallback(*this);
  }
  else if (state == eInputHeld)
    mPressed = true;
  return true;
}

void Button::Update(double dt)
{
  // Clearing the live flags after latching means hover and press last only until the next Update
  // unless input reports them again.
  mLatchedHover = mHover;
  mHover = false;
  mLatchedPressed = mPressed;
  mPressed = false;
  const char* code = mLatchedHover ? "%ff00ffff" : mHasFocus ? "%ffFFFFFF" : "%ff999999";
  float shift = mLatchedPressed ? 1.0f : 0.0f;
  mLabelText.Clear();
  mLabelText.AddTextAt(code + mLabel,
                       {mPosition.mX + kCapWidth + shift,
                        mPosition.mY + (kLabelLine - mLabelText.LineHeight()) / 2.0f + shift},
                       TextColour{});
  GuiBase::Update(dt);
}

void Button::Render()
{
  BindGuiTexture(mLatchedPressed ? mDown : mLatchedHover ? mHoverTexture : mNormal);
  DrawGuiBatch(*mBatch);
  mLabelText.Render();
}
