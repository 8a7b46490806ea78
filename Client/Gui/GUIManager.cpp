/*
 * Switches the pointer between driving the interface and free look, and feeds input to the tree of
 * elements below it. Open and Close change the pointer subscriptions and the open flag; the cursor
 * itself follows in the next Update, which compares the wanted state with the one last applied.
 * The constructor binds this object into the input manager, and the destructor takes that binding
 * out again.
 */
#include "Client/Gui/GUIManager.h"

#include "Client/Engine/Window.h"
#include "Client/Gui/GuiTexture.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/State/ClientState.h"
#include "Client/Text/GuiScale.h"
#include "Shared/Foundation/SettingsFile.h"

GUIManager* gGUIManager = nullptr;

namespace
{
// With a size of 64 this centres the crosshair on (960, 540).
constexpr float kCrosshairX = 928.0f;
constexpr float kCrosshairY = 508.0f;

using Subscriber = InputAction::Subscriber;
} // namespace

GUIManager::GUIManager()
    : mMenuClick(&gInput->GetAction("Menu Click"))
    , mRightClick(&gInput->GetAction("Right Menu Click"))
    , mDoubleClick(&gInput->GetAction("Double Click"))
    , mHover(&gInput->GetAction("Mouse Hover"))
    , mScrollUp(&gInput->GetAction("Scroll Up"))
    , mScrollDown(&gInput->GetAction("Scroll Down"))
{
  mHasFocus = true;
  if (gClientSettings != nullptr)
    mRestoreMousePosition = gClientSettings->GetBool("Restore Mouse Position");
  // Without a vertex buffer pool there is no crosshair batch, and RenderCrosshair then does
  // nothing.
  if (gVertexBufferPool != nullptr)
  {
    mCrosshairBatch = std::make_unique<SpriteBatch>(*gVertexBufferPool);
    mCrosshairQuad = mCrosshairBatch->AddQuad(kCrosshairX, kCrosshairY, kCrosshairSize, kCrosshairSize, 0.1f);
  }
  mCrosshairTexture = LoadGuiTexture("Textures\\Crosshair.dds");
  gInput->mGuiDispatch = InputManager::GuiDispatch::Bind<&GUIManager::DispatchAction>(this);
  gInput->mGuiModeOpen = false;
}

GUIManager::~GUIManager()
{
  Close();
  if (gInput != nullptr)
  {
    // The binding points at this object, so it must not outlive it.
    gInput->mGuiDispatch = {};
    gInput->mGuiModeOpen = true;
  }
  ShowCursor(true);
  mCapture = nullptr;
}

bool GUIManager::DispatchAction(InputAction& action, int state)
{
  return DispatchKeyAction(action, state);
}

GuiVector GUIManager::Pointer()
{
  return {gInput->mCursorX, gInput->mCursorY};
}

void GUIManager::Open()
{
  // A repeated call must not subscribe the same handlers twice.
  if (mOpen)
    return;
  mMenuClick->Subscribe(Subscriber::Bind<&GUIManager::OnMenuClick>(this));
  mRightClick->Subscribe(Subscriber::Bind<&GUIManager::OnRightClick>(this));
  mDoubleClick->Subscribe(Subscriber::Bind<&GUIManager::OnDoubleClick>(this));
  mScrollUp->Subscribe(Subscriber::Bind<&GUIManager::OnScroll>(this));
  mScrollDown->Subscribe(Subscriber::Bind<&GUIManager::OnScroll>(this));
  mOpen = true;
  // The saved position is relative to the window and the warp takes desktop coordinates: a window
  // at 100 and a saved 640 give 740.
  if (mRestoreMousePosition && mCursorSaved && gWindow != nullptr)
    gWindow->Native().WarpCursor(gWindow->mLeft + mSavedCursorX, gWindow->mTop + mSavedCursorY);
}

void GUIManager::Close()
{
  if (!mOpen)
    return;
  // Each binding is built afresh, so it must name the same method and object as in Open to match
  // the subscription.
  mMenuClick->Unsubscribe(Subscriber::Bind<&GUIManager::OnMenuClick>(this));
  mRightClick->Unsubscribe(Subscriber::Bind<&GUIManager::OnRightClick>(this));
  mDoubleClick->Unsubscribe(Subscriber::Bind<&GUIManager::OnDoubleClick>(this));
  mScrollUp->Unsubscribe(Subscriber::Bind<&GUIManager::OnScroll>(this));
  mScrollDown->Unsubscribe(Subscriber::Bind<&GUIManager::OnScroll>(this));
  mOpen = false;
  GuiScale scale = CurrentGuiScale();
  // Dividing by the scale turns GUI units into pixels: 960 at 1.5 is 640. It is saved even when
  // restoring is switched off.
  mSavedCursorX = int(gInput->mCursorX / scale.mX);
  mSavedCursorY = int(gInput->mCursorY / scale.mY);
  mCursorSaved = true;
}

void GUIManager::ShowCursor(bool show)
{
  mCursorShown = show;
  if (gWindow != nullptr)
    gWindow->Native().ShowCursor(show);
}

void GUIManager::Update(double dt)
{
  // An open but hidden interface counts as free look. As mCursorShown starts out true, the first
  // update with GUI mode closed hides the cursor.
  bool wantCursor = mOpen && mVisible;
  if (wantCursor != mCursorShown)
  {
    ShowCursor(wantCursor);
    if (!wantCursor && gWindow != nullptr)
      gWindow->Native().WarpCursor(gWindow->mCentreX, gWindow->mCentreY);
  }
  gInput->mGuiModeOpen = mCursorShown;
  // Repeated every frame of free look, unlike the single warp above.
  if (!wantCursor)
    gInput->RecenterCursor();
  // Sent before the children update, so they work with this frame's pointer.
  if (mOpen)
    DispatchMouseAction(Pointer(), *mHover, eInputHeld);
  GuiBase::Update(dt);
}

void GUIManager::Render()
{
  mDrawList.Open();
  GuiBase::Render();
  mDrawList.Close();
}

void GUIManager::RenderCrosshair()
{
  if (!mCrosshairBatch)
    return;
  BindGuiTexture(mCrosshairTexture);
  DrawGuiQuad(*mCrosshairBatch, mCrosshairQuad);
}

void GUIManager::PlayClick() const
{
  if (mPlaySound2D.IsSet() == 0)
    mPlaySound2D(std::string("Button Click2D"));
}

bool GUIManager::OnMenuClick(InputAction& action, int state)
{
  // The capturing element gets the click wherever the pointer is, so a drag still sees its release
  // after leaving the element. Other pointer actions ignore the capture.
  if (mCapture != nullptr)
    mCapture->OnMouseAction(Pointer(), action, state);
  else
    DispatchMouseAction(Pointer(), action, state);
  return true;
}

bool GUIManager::OnRightClick(InputAction& action, int state)
{
  DispatchMouseAction(Pointer(), action, state);
  return true;
}

bool GUIManager::OnDoubleClick(InputAction& action, int state)
{
  DispatchMouseAction(Pointer(), action, state);
  return true;
}

bool GUIManager::OnScroll(InputAction& action, int state)
{
  DispatchMouseAction(Pointer(), action, state);
  return true;
}
