/*
 * Shows one player's party or trade request at a time and sends the answer through the owning
 * Interact. mPending is set from the moment a request is taken until it is answered or the glass
 * closes, and a further request meanwhile gets a busy reply. The panel is registered when a
 * request needs it and removed afterwards; its show callback attaches the window to the glass.
 */
#include "Client/Windows/RequestWindow.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Players/Entity.h"
#include "Client/Players/EntityManager.h"
#include "Client/Windows/Interact.h"
#include "Client/Windows/WindowPanel.h"
#include "Shared/Foundation/ErrorLog.h"

RequestWindow::RequestWindow(Interact& owner)
    : mOwner(owner)
{
  mFocusable = false;
  mPosition = {810.0f, 400.0f};
  mSize = {350.0f, 150.0f};
  mFrame.SetRect(mPosition, mSize);
  mText.Place({820.0f, 410.0f});
  mYes.Place({890.0f, 500.0f}, "Yes");
  mNo.Place({1010.0f, 500.0f}, "No");
  mYes.mCallback = Callback<void(Button&)>::Bind<&RequestWindow::OnAnswer>(this);
  mNo.mCallback = Callback<void(Button&)>::Bind<&RequestWindow::OnAnswer>(this);
  AddChild(&mYes);
  AddChild(&mNo);
}

RequestWindow::~RequestWindow()
{
  RemoveWindowPanel(mPanel);
}

void RequestWindow::Initialize(uint8_t requestType, int32_t requesterId)
{
  mCloseGlassAfter = gGlass == nullptr || !gGlass->IsOpen();
  if (mPending)
  {
    mOwner.SendRequest(Interact::eBusy, requesterId);
    return;
  }
  mRequestOwnerID = requesterId;
  mRequestType = requestType;
  // An unknown requester still gets the window, since the answer needs only the id; the text then
  // leaves out what is asked.
  const Entity* requester = gEntities != nullptr ? gEntities->FindEntity(requesterId) : nullptr;
  if (requester == nullptr)
  {
    LOG_DETAIL("unknown mRequestOwnerID");
    mText.Set("Request from Unknown");
  }
  else
    mText.Set("Request from " + requester->mName +
              (requestType == 0 ? "\nWill you join my party?" : "\nWill you trade with me?"));
  mNo.SetFocus();
  mPending = true;
  if (mPanel == nullptr)
    mPanel = RegisterWindowPanel<&RequestWindow::OnPanelShow, &RequestWindow::OnPanelHide,
                                 &RequestWindow::OnGlassClose>(this, kPanelName, kPanelId);
  if (gGlass != nullptr && mPanel != nullptr)
    gGlass->ShowPanel(mPanel);
}

void RequestWindow::OnAnswer(Button& button)
{
  mOwner.SendRequest(&button == &mYes ? Interact::eAccept : Interact::eDecline, mRequestOwnerID, mRequestType);
  mPending = false;
  // Either the whole glass goes, and its close callback removes the panel, or only this panel goes
  // and the glass stays open.
  if (mCloseGlassAfter)
  {
    if (gGlass != nullptr)
      gGlass->Close();
    return;
  }
  RemoveWindowPanel(mPanel);
  DetachFromGlass(*this);
}

void RequestWindow::OnPanelShow(GlassPanel&)
{
  AttachToGlass(*this);
}

void RequestWindow::OnPanelHide(GlassPanel&)
{
  // Being hidden leaves the request pending; only an answer or the closing glass ends it.
  DetachFromGlass(*this);
}

void RequestWindow::OnGlassClose(GlassPanel& panel)
{
  mPending = false;
  RemoveClosedPanel(mPanel, panel);
  DetachFromGlass(*this);
}

void RequestWindow::Render()
{
  mText.mObject.Render();
  mFrame.Render();
  GuiBase::Render();
}
