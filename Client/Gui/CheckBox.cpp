/*
 * Keeps one quad whose texture half shows the ticked state. A press flips the state through
 * SetChecked, which rewrites that quad before the callback step, so the state and the picture
 * change together.
 */
#include "Client/Gui/CheckBox.h"

#include "Client/Gui/GuiTexture.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"

CheckBox::CheckBox()
    : mBatch(std::make_unique<SpriteBatch>(*gVertexBufferPool))
    , mTexture(LoadGuiTexture("Textures\\checkbox.dds"))
    , mMenuClick(&gInput->GetAction("Menu Click"))
    , mDoubleClick(&gInput->GetAction("Double Click"))
{
  mSize = {32.0f, 32.0f};
  mFocusable = false;
  mQuad = mBatch->AppendQuad(mPosition.mX, mPosition.mY, mSize.mX, mSize.mY, 0.0f, 0.0f, 0.5f, 1.0f);
}

CheckBox::~CheckBox() = default;

void CheckBox::SetChecked(bool checked)
{
  mChecked = checked;
  float left = checked ? 0.5f : 0.0f;
  // The quad is rebuilt from the current position and size, so an owner that moves the box must
  // call this again, even with the same state. It does not involve the callback.
  mBatch->SetQuad(mQuad, mPosition.mX, mPosition.mY, mSize.mX, mSize.mY, left, 0.0f, left + 0.5f, 1.0f);
}

bool CheckBox::OnMouseAction(GuiVector, InputAction& action, int state)
{
  if (state == eInputPress && (&action == mMenuClick || &action == mDoubleClick))
  {
    SetChecked(!mChecked);
    if (mCallback.IsSet() == 0)
      mCallback(*this);
  }
  return true;
}

void CheckBox::Render()
{
  BindGuiTexture(mTexture);
  DrawGuiBatch(*mBatch);
  mLabel.Render();
}
