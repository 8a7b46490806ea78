/*
 * Carries an object window from registration to close, with hooks where a derived window adds its
 * own part. Open prepares and registers the panel if needed and shows it; the glass then calls
 * back to attach or detach the window. Closing is left to the glass: the key and the pick-up only
 * ask it to close, and the cleanup follows in its callback. Messages and the target come from the
 * owning dispatcher, which must outlive the window.
 */
#include "Client/Windows/InteractWindow.h"

#include "Client/Console/Console.h"
#include "Client/Gui/GUIGlass.h"
#include "Client/Input/InputAction.h"
#include "Client/Input/InputManager.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Windows/Interact.h"
#include "Client/Windows/WindowPanel.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Protocol/ClientMessages.h"

void ShownText::Set(const std::string& text)
{
  // Setting the same text again leaves the text object untouched, so a caller may do it on every
  // update.
  if (text == mText)
    return;
  mText = text;
  mObject.SetText(text);
}

InteractWindow::InteractWindow(Interact& owner, InputManager& input, int panelId)
    : mOwner(owner)
    , mPanelId(panelId)
    , mExitMenu(&input.GetAction("Exit Menu"))
{
  mFocusable = false;
}

InteractWindow::~InteractWindow()
{
  RemoveWindowPanel(mPanel);
}

void InteractWindow::Open()
{
  // Prepare runs once for each registration, whereas Opened below runs on every call, including
  // one that only brings back a hidden panel.
  if (mPanel == nullptr)
  {
    Prepare();
    mPanel = RegisterWindowPanel<&InteractWindow::OnPanelShow, &InteractWindow::OnPanelHide,
                                 &InteractWindow::OnGlassClose>(this, kPanelName, mPanelId);
  }
  if (gGlass != nullptr && mPanel != nullptr)
    gGlass->ShowPanel(mPanel);
  Opened();
}

void InteractWindow::OnPanelShow(GlassPanel&)
{
  mShown = true;
  AttachToGlass(*this);
  const ObjectData* type = TargetType();
  LOG_DETAIL("Object window shown: " + (type != nullptr ? type->mName : std::string("an unknown object")));
}

void InteractWindow::OnPanelHide(GlassPanel&)
{
  mShown = false;
  DetachFromGlass(*this);
  Hidden();
}

void InteractWindow::OnGlassClose(GlassPanel& panel)
{
  Send(StartClientMessage(eInteract, eCloseMenu));
  // The panel goes before Closed runs, so a derived window already finds itself unregistered
  // there.
  RemoveClosedPanel(mPanel, panel);
  Closed();
}

bool InteractWindow::OnKeyAction(InputAction& action, int state)
{
  if (&action != mExitMenu)
    return false;
  // The release of the key is consumed as well, but only the press closes the glass.
  if (state == eInputPress)
    CloseGlass();
  return true;
}

void InteractWindow::Send(PacketData message)
{
  mOwner.Send(std::move(message));
}

void InteractWindow::CloseGlass()
{
  if (gGlass != nullptr)
    gGlass->Close();
}

const ObjectData* InteractWindow::TargetType() const
{
  const int32_t index = mOwner.TargetIndex();
  return gObjects != nullptr && index >= 0 ? gObjects->GetObjectData(uint32_t(index)) : nullptr;
}

void InteractWindow::Tell(const std::string& text)
{
  if (gConsole != nullptr)
    gConsole->AddItem(text);
}

void InteractWindow::PickUp()
{
  // The request goes out before the glass closes, because closing sends the message that ends the
  // interaction.
  mOwner.SendRequest(Interact::ePickUp);
  CloseGlass();
}
