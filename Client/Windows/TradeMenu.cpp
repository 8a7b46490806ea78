/*
 * Shows a two-player trade and sends the player's wishes to the server, which decides the result.
 * Open shows the panel with empty offers; from then on ReceiveState replaces the offers and
 * statuses, and Update refreshes lines, buttons and trees from them. Lock, accept and item moves
 * only send a packet and change no offer or status here, so their effect shows with a later state.
 * Hiding the panel keeps the trade alive, while closing the glass reports the end to the server
 * and drops the panel, so the next Open registers a new one.
 */
#include "Client/Windows/TradeMenu.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GlassPanel.h"
#include "Client/Input/InputAction.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/Inventory.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Text/FontManager.h"
#include "Client/Windows/InventoryTrees.h"
#include "Client/Windows/OfferedChild.h"
#include "Client/Windows/WindowPanel.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/InteractMessages.h"

namespace
{
constexpr GuiVector kOwnLinePosition = {340.0f, 98.0f};
constexpr GuiVector kOtherLinePosition = {970.0f, 98.0f};
constexpr GuiVector kEncumbrancePosition = {325.0f, 795.0f};

const char* StatusText(uint8_t status)
{
  return status == TradeMenu::eLocked ? "(Locked)" : status == TradeMenu::eAccepted ? "(Accepted)" : "";
}

const char* StatusName(uint8_t status)
{
  return status == TradeMenu::eLocked ? "locked" : status == TradeMenu::eAccepted ? "accepted" : "open";
}

void WriteLine(TextObject& line, const std::string& text, GuiVector position)
{
  line.Clear();
  line.AddText(text, position, position.mX, TextColour{});
}
} // namespace

TradeMenu::TradeMenu(InputManager& input)
    : mExitMenu(input.GetAction("Exit Menu"))
{
  PlaceTree(mInventoryTree, {313.0f, 338.0f}, {603.0f, 439.0f}, 898.0f, 0.0f);
  PlaceTree(mOwnTree, {313.0f, 138.0f}, {603.0f, 200.0f}, 898.0f, 0.0f);
  PlaceTree(mOtherTree, {943.0f, 138.0f}, {615.0f, 439.0f}, 1540.0f, 0.0f);
  // The trees share both handlers, which tell them apart by address.
  for (TreeList* tree : {&mInventoryTree, &mOwnTree, &mOtherTree})
  {
    tree->mActivateCallback = TreeList::NodeCallback::Bind<&TradeMenu::OnActivate>(this);
    tree->mSelectCallback = TreeList::NodeCallback::Bind<&TradeMenu::OnSelect>(this);
  }
  mFrames[0].SetRect({300.0f, 128.0f}, {630.0f, 200.0f});
  mFrames[1].SetRect({300.0f, 327.0f}, {630.0f, 463.0f});
  mFrames[2].SetRect({930.0f, 128.0f}, {640.0f, 463.0f});
  mFrames[3].SetRect({930.0f, 591.0f}, {640.0f, 200.0f});
  if (gFonts != nullptr && gFonts->mInfoFont != nullptr)
    mHint.mFont = gFonts->mInfoFont;
  mHint.AddTextAt("Hold Ctrl/Shift for fast transfer", {1095.0f, 795.0f}, TextColour{});
  PlaceItemBoxes({944.0f, 600.0f}, {570.0f, 200.0f}, 613.0f, 175.0f);
  mLock.Place({640.0f, 796.0f}, "Lock Trade");
  mLock.mCallback = Callback<void(Button&)>::Bind<&TradeMenu::OnLock>(this);
  mAccept.Place({840.0f, 796.0f}, "Accept Trade");
  mAccept.mCallback = Callback<void(Button&)>::Bind<&TradeMenu::OnAccept>(this);
  mCancel.Place({1425.0f, 796.0f}, "Cancel");
  mCancel.mCallback = Callback<void(Button&)>::Bind<&TradeMenu::OnCancel>(this);
  mMover.mMove = ItemMover::MoveCallback::Bind<&TradeMenu::SendMove>(this);
  // mLock and mAccept are left out here: UpdateButtons offers them as the statuses allow.
  AddChild(&mInventoryTree);
  AddChild(&mOwnTree);
  AddChild(&mOtherTree);
  AddChild(&mHeading);
  AddChild(&mText);
  AddChild(&mCancel);
}

TradeMenu::~TradeMenu()
{
  DetachFromGlass(*this);
  RemoveWindowPanel(mPanel);
}

void TradeMenu::Open(const std::string& partner)
{
  mPartnerName = partner;
  // An active trade still has its panel registered, so a second Open only shows it again and
  // resets the offers.
  if (!mActive)
    mPanel = RegisterWindowPanel<&TradeMenu::OnPanelShow, &TradeMenu::OnPanelHide, &TradeMenu::OnGlassClose>(
      this, kPanelName, kPanelId);
  if (mPanel == nullptr)
    return;
  mActive = true;
  gGlass->ShowPanel(mPanel);
  // A new trade starts empty and open on both sides, whatever the last one ended with.
  mOwnOffer.Clear();
  mOtherOffer.Clear();
  mOwnStatus = eOpen;
  mOtherStatus = eOpen;
  mStateReceived = false;
}

bool TradeMenu::ReopenOrClose()
{
  if (!mActive || mPanel == nullptr || gGlass == nullptr)
    return false;
  // A hidden panel of a running trade comes back; one already in view closes the glass, and the
  // trade with it.
  if (!mPanelShown)
    gGlass->ShowPanel(mPanel);
  else
    gGlass->Close();
  return true;
}

void TradeMenu::ReceiveState(PacketData& message)
{
  const uint8_t sub = message.GetByte();
  if (message.IsBad())
    return;
  if (sub == InteractMessages::eTradeClosed)
  {
    if (gGlass != nullptr && mActive)
      gGlass->Close();
    return;
  }
  if (sub != InteractMessages::eTradeState)
    return;
  // Everything is read into locals and swapped in only after the last check, so a message cut off
  // halfway can't mix a new offer with old statuses.
  ObjectArray own;
  ObjectArray other;
  if (own.Load(message) < 0 || other.Load(message) < 0)
  {
    LOG_WARNING("The trade's offers are damaged; the window keeps the ones before");
    return;
  }
  const uint8_t ownStatus = message.GetByte();
  const uint8_t otherStatus = message.GetByte();
  if (message.IsBad() || ownStatus > eAccepted || otherStatus > eAccepted)
  {
    LOG_WARNING("The trade's state is damaged; the window keeps the one before");
    return;
  }
  // Worked out before the swaps overwrite the old values. Only counts and statuses are compared:
  // replacing one item by another in an offer of three gives no log line. Open clears
  // mStateReceived, which makes the first state count as a change.
  const bool changed = own.GetObjectCount() != mOwnOffer.GetObjectCount() ||
                       other.GetObjectCount() != mOtherOffer.GetObjectCount() || ownStatus != mOwnStatus ||
                       otherStatus != mOtherStatus || !mStateReceived;
  mOwnOffer.Swap(own);
  mOtherOffer.Swap(other);
  mOwnStatus = ownStatus;
  mOtherStatus = otherStatus;
  mStateReceived = true;
  if (changed)
    LogState();
}

// The server repeats the state five times a second: only a state that differs from the one
// before in its counts or statuses is written.
void TradeMenu::LogState() const
{
  LOG_DETAIL("Trade state: own offer " + std::to_string(mOwnOffer.GetObjectCount()) + " items " +
             StatusName(mOwnStatus) + ", " + mPartnerName + "'s offer " +
             std::to_string(mOtherOffer.GetObjectCount()) + " items " + StatusName(mOtherStatus));
}

void TradeMenu::OnPanelShow(GlassPanel&)
{
  AttachToGlass(*this);
  mPanelShown = true;
  mActive = true;
}

void TradeMenu::OnPanelHide(GlassPanel&)
{
  // mActive stays set: the trade goes on while its panel is hidden, and ReopenOrClose can bring it
  // back.
  mPanelShown = false;
  LeaveGlass();
}

void TradeMenu::OnGlassClose(GlassPanel& panel)
{
  // Tells the server that the trade is over, whichever way the glass was closed.
  Send(StartClientMessage(eInteract, eCloseMenu));
  RemoveClosedPanel(mPanel, panel);
  mActive = false;
}

void TradeMenu::OnLock(Button&)
{
  // The leading 1 marks a status change, where a move has 0, so the item part stays empty.
  // mOwnStatus is left alone; the lock button goes once the server's state says locked.
  Send(Encode(TradePacket{1, {}, eLocked}));
}

void TradeMenu::OnAccept(Button&)
{
  // An accept goes out only when both sides have at least locked, tested again here at the click.
  if (mOwnStatus != eOpen && mOtherStatus != eOpen)
    Send(Encode(TradePacket{1, {}, eAccepted}));
}

void TradeMenu::OnCancel(Button&)
{
  if (gGlass != nullptr)
    gGlass->Close();
}

void TradeMenu::SendMove(uint8_t direction, uint32_t invID, float amount)
{
  Send(Encode(TradePacket{0, {direction, invID, amount}, 0}));
}

void TradeMenu::Send(PacketData message)
{
  if (mSend.IsSet() == 0)
    mSend(std::move(message));
}

UniversalObject* TradeMenu::FindEntry(const TreeList& tree, uint32_t invID) const
{
  if (&tree == &mInventoryTree)
  {
    Inventory* inventory = PlayerInventory();
    return inventory != nullptr ? inventory->FindObject(invID) : nullptr;
  }
  return FindInArray(&tree == &mOwnTree ? mOwnOffer : mOtherOffer, invID);
}

void TradeMenu::OnActivate(TreeList& tree, TreeNode* row)
{
  // Rows that are not items are ignored, as is a second transfer while the mover is open. The
  // other player's offer can be looked at through OnSelect but not taken from.
  if (ItemRow(row) == nullptr || mMover.IsOpen() || &tree == &mOtherTree)
    return;
  if (const UniversalObject* entry = FindEntry(tree, uint32_t(row->mId)))
  {
    // From the inventory the direction is 1, into the offer; from the own offer it is 0, back to
    // the inventory.
    const bool intoOffer = &tree == &mInventoryTree;
    mMover.Begin(*this, *entry, intoOffer ? 1 : 0, intoOffer ? "move " : "take ");
  }
}

void TradeMenu::OnSelect(TreeList& tree, TreeNode* row)
{
  if (ItemRow(row) != nullptr)
    ShowEntry(FindEntry(tree, uint32_t(row->mId)));
}

bool TradeMenu::OnKeyAction(InputAction& action, int state)
{
  if (&action != &mExitMenu)
    return false;
  // Only the press closes the glass, but the other states of the exit key are reported as handled
  // too.
  if (state == eInputPress && gGlass != nullptr)
    gGlass->Close();
  return true;
}

void TradeMenu::UpdateButtons()
{
  // While the own side is open only the lock button is offered. Own side locked and the other open
  // offers neither, both locked offers accept, and once the own side has accepted both buttons are
  // gone.
  OfferChild(*this, mLock, mLockShown, mOwnStatus == eOpen);
  OfferChild(*this, mAccept, mAcceptShown, mOwnStatus == eLocked && mOtherStatus != eOpen);
}

void TradeMenu::UpdateLines()
{
  const float encumbrance = gLocalPlayer != nullptr ? gLocalPlayer->GetEncumbrance() : 0.0f;
  WriteLine(mEncumbrance, "Encumbrance: " + FloatToString(encumbrance, 1), kEncumbrancePosition);
  WriteLine(mOwnLine, std::string("Offering for trade: ") + StatusText(mOwnStatus), kOwnLinePosition);
  WriteLine(mOtherLine, mPartnerName + " Offers: " + StatusText(mOtherStatus), kOtherLinePosition);
}

void TradeMenu::RebuildTrees()
{
  if (const Inventory* inventory = PlayerInventory())
  {
    const ObjectID money = gMaterials != nullptr ? gMaterials->FindObjectByName("Money") : ObjectID();
    InventoryTrees::FillWeaponTree(*inventory, mInventoryTree);
    InventoryTrees::FillArmorTree(*inventory, mInventoryTree);
    InventoryTrees::FillAmmoTree(*inventory, mInventoryTree);
    InventoryTrees::FillFoodTree(*inventory, mInventoryTree);
    InventoryTrees::FillMaterialTree(*inventory, mInventoryTree, true, money);
    InventoryTrees::FillObjectTree(*inventory, mInventoryTree, true);
  }
  InventoryTrees::FillTreeFromArray(mOwnOffer, mOwnTree, nullptr, false, false);
  InventoryTrees::FillTreeFromArray(mOtherOffer, mOtherTree, nullptr, false, false);
  mInventoryTree.Commit();
  mOwnTree.Commit();
  mOtherTree.Commit();
}

void TradeMenu::Update(double dt)
{
  UpdateLines();
  UpdateButtons();
  // The trees are refilled before the base class updates the children, so those work with the
  // current offers.
  RebuildTrees();
  GuiBase::Update(dt);
}

void TradeMenu::Render()
{
  // The frames come first so that the lines and children draw over them.
  for (Border& frame : mFrames)
    frame.Render();
  mOwnLine.Render();
  mOtherLine.Render();
  mEncumbrance.Render();
  mHint.Render();
  GuiBase::Render();
}
