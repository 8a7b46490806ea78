#pragma once
// The vendor window, the glass panel "Barter" that a server script opens for the player: the
// player's inventory on the left ("Your Inventory") with the items taken from the vendor in
// brackets, the vendor's stock on the right ("Vendor Inventory") with the items offered for sale
// in brackets, each row with its price; the cash the player carries and the deal's balance
// ("Cost: $" or "Profit: $", sales at half price); the selected item's description; "Confirm"
// and "Cancel". The server keeps the deal; the window asks it for moves (8/8/0), to send the
// lists again (as the panel shows) and to end the deal (confirm, then cancel as the glass closes).
// Prices come from the server's price tables (12/10/1), which the inventory trees read too.
//
// One instance while a game runs, made when the player enters a game. Main thread.

#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Gui/TextObject.h"
#include "Client/Gui/TreeList.h"
#include "Client/Windows/ExchangeWindow.h"
#include "Client/Windows/PriceTable.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/ObjectID.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"

#include <string>

struct GlassPanel;

class BarterMenu : public ExchangeWindow
{
public:
  static constexpr int kPanelId = 10;
  static constexpr const char* kPanelName = "Barter";

  // The moves of an item (8/8/0).
  enum Transfer : uint8_t
  {
    eSell = 0,     // from the inventory into the sell list
    eBuy = 1,      // from the stock into the buy list
    eTakeBack = 2, // from the sell list back into the inventory
    eGiveBack = 3, // from the buy list back into the stock
  };

  BarterMenu();
  ~BarterMenu() override;

  // The vendor message (12/10), read from its own sub-type byte on: lists, prices or open.
  void Receive(PacketData& message);
  // Registers the panel (or keeps the one registered) and shows it.
  void Open();
  float GetPrice(ObjectID id, bool half) const { return mPrices.GetPrice(id, half); }

  void OnPanelShow(GlassPanel& panel);
  void OnPanelHide(GlassPanel& panel);
  void OnGlassClose(GlassPanel& panel);
  void OnConfirm(Button& button);
  void OnCancel(Button& button);
  void OnActivate(TreeList& tree, TreeNode* row);
  void OnSelect(TreeList& tree, TreeNode* row);
  void SendMove(uint8_t mode, uint32_t invID, float amount);

  // Cash and balance lines, then the children.
  void Update(double dt) override;
  // "Menu Select" goes to the list that holds the selected row (both lists take it).
  bool DispatchKeyAction(InputAction& action, int state) override;
  void Render() override;

  // What the deal costs the player: the buy list at full price less the sell list at half.
  static float Balance(const ObjectArray& sellList, const ObjectArray& buyList, const PriceTable& prices);
  // "Cost: $" for a balance of 0 or more, else "Profit: $", and the amount without decimals.
  static std::string BalanceText(float balance);
  // Both trees from the inventory and the three lists.
  void RebuildTrees();

  bool IsShown() const { return mShown; }
  GlassPanel* Panel() const { return mPanel; }

  PriceTable mPrices;
  ObjectArray mStock;
  ObjectArray mSellList;
  ObjectArray mBuyList;
  TreeList mVendorTree;
  TreeList mInventoryTree;
  Border mVendorFrame;
  Border mInventoryFrame;
  Border mItemFrame;
  TextObject mInventoryTitle;
  TextObject mVendorTitle;
  TextObject mCashLine;
  TextObject mBalanceLine;
  Button mConfirm;
  Button mCancel;
  // Sends to the game server; installed with the window.
  Callback<void(PacketData message)> mSend;

private:
  void ReceiveLists(PacketData& message);
  void Send(PacketData message);
  void EndDeal(bool confirm);
  UniversalObject* FindEntry(const TreeList& tree, uint32_t invID, uint8_t& mode) const;

  InputAction* mMenuSelect; // null without an input manager
  GlassPanel* mPanel = nullptr;
  ObjectID mMoney;
  bool mShown = false;
};
