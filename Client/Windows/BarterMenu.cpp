/*
 * Runs the client side of a deal with a vendor. Receive takes in the lists, the prices and the
 * order to open; ReceiveLists swaps in a full set of lists and has RebuildTrees lay out both
 * trees. Activating a row goes through FindEntry, which picks the kind of move, to the item mover,
 * which calls back into SendMove. A click leaves the lists as they are: the trees change when the
 * next set arrives. Cash and balance are worked out again on each Update, so they follow new lists
 * and prices without being told.
 */
#include "Client/Windows/BarterMenu.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GlassPanel.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/Inventory.h"
#include "Client/Windows/InventoryTrees.h"
#include "Client/Windows/WindowPanel.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/InteractMessages.h"

#include <cmath>

namespace
{
constexpr GuiVector kCashPosition = {310.0f, 768.0f};
constexpr GuiVector kBalancePosition = {310.0f, 796.0f};

// Update rewrites its lines through this every frame, so the old text has to be cleared first or
// the pieces would pile up.
void WriteLine(TextObject& line, const std::string& text, GuiVector position)
{
  line.Clear();
  line.AddText(text, position, position.mX, TextColour{});
}
} // namespace

BarterMenu::BarterMenu()
    : mMenuSelect(gInput != nullptr ? &gInput->GetAction("Menu Select") : nullptr)
{
  PlaceTree(mVendorTree, {940.0f, 175.0f}, {618.0f, 424.0f}, 1540.0f, 494.0f);
  PlaceTree(mInventoryTree, {313.0f, 175.0f}, {608.0f, 574.0f}, 903.0f, 485.0f);
  for (TreeList* tree : {&mVendorTree, &mInventoryTree})
  {
    // Both trees share the same two handlers, which tell the lists apart by the address of the
    // tree passed in.
    tree->mActivateCallback = TreeList::NodeCallback::Bind<&BarterMenu::OnActivate>(this);
    tree->mSelectCallback = TreeList::NodeCallback::Bind<&BarterMenu::OnSelect>(this);
  }
  // Each list frame stands 10 units outside its tree on every side: the vendor tree at 940 with
  // width 618 gets a frame at 930 with width 638. Move a tree and its frame together.
  mVendorFrame.SetRect({930.0f, 165.0f}, {638.0f, 444.0f});
  mInventoryFrame.SetRect({303.0f, 165.0f}, {628.0f, 594.0f});
  mItemFrame.SetRect({930.0f, 608.0f}, {638.0f, 220.0f});
  mInventoryTitle.AddTextAt("Your Inventory", {313.0f, 137.0f}, TextColour{});
  mVendorTitle.AddTextAt("Vendor Inventory", {940.0f, 137.0f}, TextColour{});
  PlaceItemBoxes({944.0f, 619.0f}, {613.0f, 220.0f}, 613.0f, 195.0f);
  mConfirm.Place({540.0f, 783.0f}, "Confirm");
  mConfirm.mCallback = Callback<void(Button&)>::Bind<&BarterMenu::OnConfirm>(this);
  mCancel.Place({740.0f, 783.0f}, "Cancel");
  mCancel.mCallback = Callback<void(Button&)>::Bind<&BarterMenu::OnCancel>(this);
  mMover.mMove = ItemMover::MoveCallback::Bind<&BarterMenu::SendMove>(this);
  AddChild(&mVendorTree);
  AddChild(&mInventoryTree);
  AddChild(&mHeading);
  AddChild(&mText);
  AddChild(&mConfirm);
  AddChild(&mCancel);
}

BarterMenu::~BarterMenu()
{
  // The panel was registered with this object as the target of its callbacks, so both ties have to
  // go before the members do.
  DetachFromGlass(*this);
  RemoveWindowPanel(mPanel);
}

void BarterMenu::Receive(PacketData& message)
{
  const uint8_t sub = message.GetByte();
  // Tested after the read, so that a message too short to hold the sub-type is dropped instead of
  // being dispatched on a meaningless value. Unknown sub-types are ignored below.
  if (message.IsBad())
    return;
  switch (sub)
  {
  case InteractMessages::eVendorInventory:
    ReceiveLists(message);
    break;
  case InteractMessages::eItemValues:
    mPrices.Receive(message);
    break;
  case InteractMessages::eVendorOpen:
    Open();
    break;
  default:
    break;
  }
}

// The three arrays follow each other in the message as sell, buy, stock, and have to be read in
// that order. They load into locals first and are swapped in when all three succeed, so a damaged
// message can't leave a new sell list beside an old stock.
void BarterMenu::ReceiveLists(PacketData& message)
{
  ObjectArray sell;
  ObjectArray buy;
  ObjectArray stock;
  if (sell.Load(message) < 0 || buy.Load(message) < 0 || stock.Load(message) < 0)
  {
    LOG_WARNING("The vendor's lists are damaged; the window keeps the ones before");
    return;
  }
  mSellList.Swap(sell);
  mBuyList.Swap(buy);
  mStock.Swap(stock);
  RebuildTrees();
}

void BarterMenu::Open()
{
  if (gMaterials != nullptr)
    mMoney = gMaterials->FindObjectByName("Money");
  // A panel that is still registered is used again, so opening twice doesn't register a second
  // one.
  if (mPanel == nullptr)
    mPanel = RegisterWindowPanel<&BarterMenu::OnPanelShow, &BarterMenu::OnPanelHide, &BarterMenu::OnGlassClose>(
      this, kPanelName, kPanelId);
  if (mPanel == nullptr)
    return;
  gGlass->ShowPanel(mPanel);
  mVendorTree.ShownRoot().ExpandCategories();
  mVendorTree.Refresh();
}

void BarterMenu::OnPanelShow(GlassPanel&)
{
  AttachToGlass(*this);
  mShown = true;
  Send(Encode(VendorPacket{eVendorSendLists, {}, 0}));
  // Fills the trees from the lists held now; ReceiveLists fills them again when newer ones arrive.
  RebuildTrees();
}

void BarterMenu::OnPanelHide(GlassPanel&)
{
  mShown = false;
  LeaveGlass();
}

void BarterMenu::OnGlassClose(GlassPanel& panel)
{
  Send(Encode(VendorPacket{eVendorEndDeal, {}, 0}));
  RemoveClosedPanel(mPanel, panel);
}

void BarterMenu::EndDeal(bool confirm)
{
  // Has to come before Close: closing the glass leads to OnGlassClose, which ends the deal with 0,
  // so a confirmation (1) must already have gone ahead of it.
  Send(Encode(VendorPacket{eVendorEndDeal, {}, uint8_t(confirm ? 1 : 0)}));
  if (gGlass != nullptr)
    gGlass->Close();
}

void BarterMenu::OnConfirm(Button&)
{
  EndDeal(true);
}

void BarterMenu::OnCancel(Button&)
{
  EndDeal(false);
}

void BarterMenu::SendMove(uint8_t mode, uint32_t invID, float amount)
{
  Send(Encode(VendorPacket{eVendorTransfer, {mode, invID, amount}, 0}));
}

void BarterMenu::Send(PacketData message)
{
  if (mSend.IsSet() == 0)
    mSend(std::move(message));
}

// Finds the object behind a row and the move that activating it means. Each tree mixes two
// sources, and the source decides: in the inventory tree an object the player owns is eSell and
// one from the buy list is eGiveBack; in the vendor tree stock is eBuy and the sell list is
// eTakeBack. The mode is written even when the result is null, so callers must test the pointer
// first.
UniversalObject* BarterMenu::FindEntry(const TreeList& tree, uint32_t invID, uint8_t& mode) const
{
  if (&tree == &mInventoryTree)
  {
    Inventory* inventory = PlayerInventory();
    UniversalObject* own = inventory != nullptr ? inventory->FindObject(invID) : nullptr;
    mode = own != nullptr ? eSell : eGiveBack;
    return own != nullptr ? own : FindInArray(mBuyList, invID);
  }
  UniversalObject* stock = FindInArray(mStock, invID);
  mode = stock != nullptr ? eBuy : eTakeBack;
  return stock != nullptr ? stock : FindInArray(mSellList, invID);
}

void BarterMenu::OnActivate(TreeList& tree, TreeNode* row)
{
  // Rows that aren't items do nothing, and a second activation is ignored while the mover is still
  // busy with the first item.
  if (ItemRow(row) == nullptr || mMover.IsOpen())
    return;
  uint8_t mode = 0;
  const UniversalObject* entry = FindEntry(tree, uint32_t(row->mId), mode);
  if (entry == nullptr)
    return;
  const char* verb = mode == eSell ? "sell " : mode == eBuy ? "buy " : "return ";
  mMover.Begin(*this, *entry, mode, verb);
}

bool BarterMenu::DispatchKeyAction(InputAction& action, int state)
{
  // With the mover open, or with no row selected in either tree, the action takes the ordinary
  // route through the base class.
  if (&action == mMenuSelect && !mMover.IsOpen())
    for (TreeList* tree : {&mInventoryTree, &mVendorTree})
      if (tree->ShownRoot().FindSelected() != nullptr)
        return tree->DispatchKeyAction(action, state);
  return ExchangeWindow::DispatchKeyAction(action, state);
}

// One row of the window is selected at a time, so "Menu Select" finds the row just chosen.
void BarterMenu::OnSelect(TreeList& tree, TreeNode* row)
{
  TreeList& other = &tree == &mVendorTree ? mInventoryTree : mVendorTree;
  // Done before the test for an item row, so choosing a category also drops the selection in the
  // other list.
  other.ShownRoot().ClearSelection();
  other.Refresh();
  if (ItemRow(row) == nullptr)
    return;
  // Needed only to call FindEntry; the description doesn't depend on the kind of move.
  uint8_t mode = 0;
  ShowEntry(FindEntry(tree, uint32_t(row->mId), mode));
}

void BarterMenu::RebuildTrees()
{
  // Without an inventory the player's own items are skipped, but the rows from the deal's lists
  // are still filled in.
  if (const Inventory* inventory = PlayerInventory())
  {
    InventoryTrees::FillWeaponTree(*inventory, mInventoryTree, &mPrices);
    InventoryTrees::FillArmorTree(*inventory, mInventoryTree, &mPrices);
    InventoryTrees::FillAmmoTree(*inventory, mInventoryTree, &mPrices);
    InventoryTrees::FillFoodTree(*inventory, mInventoryTree, &mPrices);
    InventoryTrees::FillMaterialTree(*inventory, mInventoryTree, false, mMoney, &mPrices);
    InventoryTrees::FillObjectTree(*inventory, mInventoryTree, true, &mPrices);
  }
  InventoryTrees::FillTreeFromArray(mBuyList, mInventoryTree, &mPrices, false, true);
  InventoryTrees::FillTreeFromArray(mStock, mVendorTree, &mPrices, false, false);
  InventoryTrees::FillTreeFromArray(mSellList, mVendorTree, &mPrices, true, true);
  // Each Commit follows the last fill of its tree, as the inventory tree is put together from the
  // inventory and the buy list, the vendor tree from the stock and the sell list.
  mInventoryTree.Commit();
  mVendorTree.Commit();
}

// Positive means the player pays. With purchases worth 100 at full price and sales worth 30 at the
// half rate, the result is -30 + 100 = 70. Empty slots in the arrays are skipped.
float BarterMenu::Balance(const ObjectArray& sellList, const ObjectArray& buyList, const PriceTable& prices)
{
  float balance = 0.0f;
  for (uint32_t i = 0; i < sellList.GetObjectCount(); ++i)
    if (const UniversalObject* entry = sellList.GetObjectAt(i))
      balance -= prices.GetWorth(*entry, true);
  for (uint32_t i = 0; i < buyList.GetObjectCount(); ++i)
    if (const UniversalObject* entry = buyList.GetObjectAt(i))
      balance += prices.GetWorth(*entry, false);
  return balance;
}

std::string BarterMenu::BalanceText(float balance)
{
  // A profit is negated so that no minus sign shows: -25 reads as "Profit: $25". An even deal
  // counts as a cost of 0.
  return balance >= 0.0f ? "Cost: $" + FloatToString(balance, 0) : "Profit: $" + FloatToString(-balance, 0);
}

void BarterMenu::Update(double dt)
{
  const Inventory* inventory = PlayerInventory();
  // The cash reads 0 without an inventory or while mMoney holds no valid type, as before Open has
  // looked it up.
  const float cash = inventory != nullptr && IsObjectType(mMoney.mType) ? inventory->GetItemAmount(mMoney) : 0.0f;
  WriteLine(mCashLine, "Cash: $" + FloatToString(cash, 0), kCashPosition);
  WriteLine(mBalanceLine, BalanceText(Balance(mSellList, mBuyList, mPrices)), kBalancePosition);
  GuiBase::Update(dt);
}

void BarterMenu::Render()
{
  // Frames and text lines aren't children, so they are drawn here, ahead of the trees and buttons
  // that GuiBase::Render draws over them.
  mVendorFrame.Render();
  mInventoryFrame.Render();
  mInventoryTitle.Render();
  mVendorTitle.Render();
  mCashLine.Render();
  mBalanceLine.Render();
  mItemFrame.Render();
  GuiBase::Render();
}
