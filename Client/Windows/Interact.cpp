/*
 * Turns a press of an interact key into a question to the server, and the server's answer into a
 * menu or an object window. A press goes first to a window that is already registered, then to the
 * open menu, and only then casts a ray from the camera. Sending a target sets a pending flag in
 * the shared window state, and the creature, player and object answers clear it before they check
 * their data. Menu buttons send requests, and closing the glass tells the server that the menu is
 * gone.
 */
#include "Client/Windows/Interact.h"

#include "Client/Connection/GameHooks.h"
#include "Client/Console/Console.h"
#include "Client/Gui/GUIGlass.h"
#include "Client/Input/InputAction.h"
#include "Client/Input/InputManager.h"
#include "Client/NPCs/NPC.h"
#include "Client/Objects/Object.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Objects/RayHit.h"
#include "Client/Objects/WorldRayCast.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/Entity.h"
#include "Client/Windows/WindowPanel.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Protocol/ClientMessages.h"

#include <array>

Interact* gInteract = nullptr;

namespace
{
constexpr std::array<const char*, 3> kKeyActions = {"interact 1", "interact 2", "interact 3"};
// The three kinds of menu share these two places. Each kind uses a place at most once, so buttons
// of different kinds must never be attached together.
constexpr GuiVector kFirstButton = {820.0f, 400.0f};
constexpr GuiVector kSecondButton = {820.0f, 435.0f};
constexpr const char* kMenuTitle = "Interact Menu";
} // namespace

Interact::Interact(GameWindowState& state, InputManager& input)
    : mRequestWindow(*this)
    , mSmelter(*this, input)
    , mGenerator(*this, input)
    , mBattery(*this, input)
    , mContainer(*this, input)
    , mState(state)
{
  mFocusable = false;
  mPosition = {800.0f, 290.0f};
  mSize = {310.0f, 200.0f};
  mFrame.SetRect(mPosition, mSize);
  mTitle.Place({820.0f, 310.0f});
  mTitle.Set(kMenuTitle);
  // One handler serves all six buttons and tells them apart by address, so a new button needs its
  // own branch in OnButton.
  const auto callback = Callback<void(Button&)>::Bind<&Interact::OnButton>(this);
  mButcher.Place(kFirstButton, "Butcher");
  mInviteParty.Place(kFirstButton, "Invite to join party");
  mTakeObject.Place(kFirstButton, "Take Object");
  mRemoveHide.Place(kSecondButton, "Remove Hide");
  mInviteTrade.Place(kSecondButton, "Invite to trade");
  mHarvest.Place(kSecondButton, "Harvest");
  for (Button* button : {&mButcher, &mRemoveHide, &mInviteParty, &mInviteTrade, &mTakeObject, &mHarvest})
    button->mCallback = callback;
  for (const char* name : {"Interact 1", "Interact 2", "Interact 3"})
  {
    InputAction& action = input.GetAction(name);
    action.Subscribe(InputAction::Subscriber::Bind<&Interact::OnKey>(this));
    mKeys.push_back(&action);
  }
}

Interact::~Interact()
{
  // The subscriptions hold a pointer to this object, while the actions belong to the input manager
  // and can outlive it.
  for (InputAction* action : mKeys)
    action->Unsubscribe(InputAction::Subscriber::Bind<&Interact::OnKey>(this));
  RemoveWindowPanel(mPanel);
}

bool Interact::OnKey(InputAction& action, int state)
{
  if (state != eInputPress)
    return true;
  for (size_t index = 0; index < kKeyActions.size(); ++index)
    if (action.Name() == kKeyActions[index])
      Execute(int32_t(index));
  return true;
}

// The order decides who gets the key: a registered window or the menu consumes the press, so no
// new target is sent while one of them exists.
void Interact::Execute(int32_t action)
{
  if (ReopenObjectWindow())
    return;
  // mMenuOpen says that the menu is in use, mPanelShown that its tab is in front. A menu hidden
  // behind another tab is brought back by the key; only one in front is closed.
  if (mMenuOpen)
  {
    if (mPanelShown)
    {
      mMenuOpen = false;
      if (gGlass != nullptr)
        gGlass->Close();
    }
    else
      Open();
    return;
  }
  // A target waits for its answer before another may be sent, so quick presses do not queue
  // several menus.
  if (gLocalPlayer == nullptr || gLocalPlayer->IsInputBlocked() || TargetPending())
    return;
  TargetUnderCrosshair(action);
}

bool Interact::ReopenObjectWindow()
{
  const auto reopen = [](InteractWindow& window) {
    if (!window.IsRegistered())
      return false;
    if (!window.IsShown())
      window.Open();
    else if (gGlass != nullptr)
      gGlass->Close();
    return true;
  };
  // The first registered window takes the press and the rest are not asked. The battery comes
  // after the trade window, so the trade window wins when both are registered.
  if (reopen(mSmelter) || reopen(mGenerator) || reopen(mContainer))
    return true;
  if (mTradeWindowKey.IsSet() == 0 && mTradeWindowKey())
    return true;
  return reopen(mBattery);
}

// Needs a local player; Execute has checked that. Only the first hit counts: if it is of a kind
// not handled below, nothing is sent, even with a creature further along the ray.
void Interact::TargetUnderCrosshair(int32_t action)
{
  const Matrix& eye = gLocalPlayer->EyeMatrix();
  std::vector<RayHit> hits;
  RayCastWorld(eye.mPos, eye.mForward, kRayLength, hits, false, false);
  if (hits.empty())
    return;
  const RayHit& hit = hits.front();
  const Fpt3 offset = hit.mPoint - eye.mPos;
  // Comparing squares saves the root. An offset of (12, 0, 16) gives 144 + 256 = 400 and still
  // counts as in reach, since only larger values are refused. The ray is longer than the reach, so
  // hits between 20 and 100 units away end here.
  if (offset.Dot(offset) > kReachSquared)
    return;
  InteractTargetPacket target;
  target.mAction = action;
  switch (hit.mKind)
  {
  case eRayHitNPC:
    target.mKind = 0;
    target.mID = hit.mReference.mNPC->mID;
    break;
  case eRayHitPlayer:
    target.mKind = 1;
    target.mID = hit.mReference.mEntity->mUserId;
    break;
  case eRayHitObject:
  {
    const ObjectData& type = hit.mReference.mObject->Type();
    // The sound plays at once on the client, without waiting for the server to accept the target.
    if (type.mObjectClass == ObjectClass::eHarvestable)
      PlayHarvestSound(type);
    target.mKind = 2;
    target.mID = hit.mReference.mObject->mID;
    break;
  }
  default:
    // Leaving before the send also leaves the pending flag clear. Setting it without a message
    // would block the keys, as no answer would come to clear it.
    return;
  }
  Send(Encode(target));
  SetPending(true);
}

void Interact::PlayHarvestSound(const ObjectData& type)
{
  // The comparison is strict: a player whose endurance exactly equals the harvest cost hears the
  // failure sound.
  const bool rested = gLocalPlayer->mVitals.mEndurance > type.mHarvestEndurance;
  const std::string& name = rested ? type.mHarvestSound : type.mHarvestFailureSound;
  if (!name.empty())
    PlaySound2D(name + "2D");
}

// The flag lives in the shared window state and not in this object, so other holders of that state
// can read or clear it.
bool Interact::TargetPending() const
{
  return mState.mInteractOpen;
}

void Interact::SetPending(bool pending)
{
  mState.mInteractOpen = pending;
}

// Both numbers are read before the message is tested, so one check covers a short message. The
// pending flag is cleared ahead of that check; otherwise a bad answer would leave the keys
// blocked.
void Interact::ShowNpcMenu(PacketData& message)
{
  const int32_t index = message.GetInt();
  const int32_t flags = message.GetInt();
  SetPending(false);
  const NPCData* type = !message.IsBad() && gNPCs != nullptr && index >= 0 ? gNPCs->GetNPCType(uint32_t(index)) : nullptr;
  if (type == nullptr)
  {
    LOG_WARNING("Creature menu for an unknown creature type: " + std::to_string(index));
    return;
  }
  // The stored options mean the reverse of the message bits: true is "not available". With flags
  // 2, the first option becomes true and butchering is refused, while the second becomes false and
  // the hide can be removed.
  mState.mNPCFirstOption = (flags & 1) == 0;
  mState.mNPCSecondOption = (flags & 2) == 0;
  mMenuKind = eCreatureMenu;
  mTargetIndex = index;
  ShowMenu(type->mName, {&mButcher, &mRemoveHide});
}

void Interact::ShowPlayerMenu(Entity* player)
{
  SetPending(false);
  if (player == nullptr)
  {
    LOG_WARNING("Player menu for a player not in the game");
    return;
  }
  mMenuKind = ePlayerMenu;
  mTargetIndex = 0;
  mInviteParty.SetText("Invite to join party");
  mInviteTrade.SetText("Invite to trade");
  ShowMenu(player->mName, {&mInviteParty, &mInviteTrade});
}

// The object windows read their type through TargetIndex, so the index must be stored before any
// of them opens. Furnaces, generators, containers and batteries have windows of their own; other
// classes use the generic menu, with a harvest button only for harvestable objects.
void Interact::ShowObjectMenu(int32_t objectIndex)
{
  SetPending(false);
  const ObjectData* type =
    gObjects != nullptr && objectIndex >= 0 ? gObjects->GetObjectData(uint32_t(objectIndex)) : nullptr;
  if (type == nullptr)
  {
    LOG_WARNING("Object window for an unknown object type: " + std::to_string(objectIndex));
    return;
  }
  mMenuKind = eObjectMenu;
  mTargetIndex = objectIndex;
  mHarvestShown = false;
  switch (type->mObjectClass)
  {
  case ObjectClass::eFurnace:
    mSmelter.Open();
    return;
  case ObjectClass::eGenerator:
    mGenerator.Open();
    return;
  case ObjectClass::eContainer:
    mContainer.Open();
    return;
  case ObjectClass::eBattery:
    mBattery.Open();
    return;
  case ObjectClass::eHarvestable:
    mHarvest.SetText(type->mContextText);
    mHarvestShown = true;
    ShowMenu(type->mName, {&mHarvest, &mTakeObject});
    return;
  default:
    ShowMenu(type->mName, {&mTakeObject});
    return;
  }
}

void Interact::ShowRequest(uint8_t requestType, int32_t requesterId)
{
  mRequestWindow.Initialize(requestType, requesterId);
}

// The generic menu with its buttons, the last one focused.
void Interact::ShowMenu(const std::string& name, std::initializer_list<Button*> buttons)
{
  mTitle.Set(std::string(kMenuTitle) + "\n" + name);
  // A menu can be filled again before the glass has closed, so the buttons of the previous kind
  // are detached first; they would otherwise lie on top of the new ones.
  RemoveMenuButtons();
  for (Button* button : buttons)
    AddChild(button);
  // An object menu focuses "Take Object" even when the harvest button is listed first; the other
  // kinds focus the first button given, which makes an empty list invalid for them.
  Button* focused = mMenuKind == eObjectMenu ? &mTakeObject : *buttons.begin();
  focused->SetFocus();
  mMenuOpen = true;
  Open();
}

void Interact::RemoveMenuButtons()
{
  for (Button* button : {&mButcher, &mRemoveHide, &mInviteParty, &mInviteTrade, &mTakeObject, &mHarvest})
    RemoveChild(button);
}

// The panel is registered on first use and given up when the glass closes, so a later menu
// registers a new one. While it exists, this only brings it back to the front.
void Interact::Open()
{
  if (mPanel == nullptr)
    mPanel = RegisterWindowPanel<&Interact::OnPanelShow, &Interact::OnPanelHide, &Interact::OnGlassClose>(
      this, InteractWindow::kPanelName, kPanelId);
  if (gGlass != nullptr && mPanel != nullptr)
    gGlass->ShowPanel(mPanel);
}

// Butchering and skinning leave the menu open, since both can be done to the same creature. Each
// sets its option to true after sending, which stops a second request and lets Update change the
// caption. The other buttons close the menu after their request.
void Interact::OnButton(Button& button)
{
  if (&button == &mButcher)
  {
    if (!mState.mNPCFirstOption)
    {
      SendRequest(eButcher);
      mState.mNPCFirstOption = true;
    }
    return;
  }
  if (&button == &mRemoveHide)
  {
    if (!mState.mNPCSecondOption)
    {
      SendRequest(eRemoveHide);
      mState.mNPCSecondOption = true;
    }
    return;
  }
  if (&button == &mInviteParty)
  {
    SendRequest(eInviteParty);
    if (gConsole != nullptr)
      gConsole->AddItem("Join party request sent");
  }
  else if (&button == &mInviteTrade)
  {
    SendRequest(eInviteTrade);
    if (gConsole != nullptr)
      gConsole->AddItem("Trade request sent");
  }
  else if (&button == &mTakeObject)
    SendRequest(ePickUp);
  else if (&button == &mHarvest)
    SendRequest(eHarvest);
  CloseMenu();
}

void Interact::CloseMenu()
{
  mMenuOpen = false;
  if (gGlass != nullptr)
    gGlass->Close();
}

void Interact::OnPanelShow(GlassPanel&)
{
  AttachToGlass(*this);
  mPanelShown = true;
}

// mMenuOpen is left alone here, because hiding may only mean that another tab came to the front;
// the next key press then shows the menu again.
void Interact::OnPanelHide(GlassPanel&)
{
  mPanelShown = false;
  DetachFromGlass(*this);
}

// Clears all that belongs to this menu, whichever way the glass was closed, and reports the close
// to the server. CloseMenu therefore sends nothing itself.
void Interact::OnGlassClose(GlassPanel& panel)
{
  mMenuOpen = false;
  RemoveClosedPanel(mPanel, panel);
  RemoveMenuButtons();
  Send(StartClientMessage(eInteract, eCloseMenu));
}

void Interact::Update(double dt)
{
  // The captions are derived from the options on every update, so a change made by a button or a
  // new message appears without further calls.
  if (mMenuOpen && mMenuKind == eCreatureMenu)
  {
    mButcher.SetText(mState.mNPCFirstOption ? "Can't Butcher" : "Butcher");
    mRemoveHide.SetText(mState.mNPCSecondOption ? "Can't remove hide" : "Remove hide");
  }
  GuiBase::Update(dt);
  mRequestWindow.Update(dt);
}

void Interact::Render()
{
  mTitle.mObject.Render();
  mFrame.Render();
  GuiBase::Render();
}

void Interact::SendRequest(Request request, int32_t id, uint8_t kind)
{
  InteractRequestPacket message;
  message.mRequest = request;
  message.mID = id;
  message.mKind = kind;
  Send(Encode(message));
}

void Interact::Send(PacketData message)
{
  if (mSend.IsSet() == 0)
    mSend(std::move(message));
}

void Interact::PlaySound2D(const std::string& name)
{
  if (mPlaySound2D.IsSet() == 0)
    mPlaySound2D(name);
}
