#pragma once
// The window of a trade between two players, the glass panel "Trade": the player's inventory, the
// own offer above it, the other player's offer on the right, each side's status ("(Locked)",
// "(Accepted)"), the encumbrance and the hint "Hold Ctrl/Shift for fast transfer". Items move
// between the inventory and the own offer (8/6/0); "Lock Trade" shows while the own side is open,
// "Accept Trade" while the own side is locked and the other is not open; the server keeps both
// offers and statuses and swaps the items once both accepted. Closing the glass ("Cancel", "Exit
// Menu") ends the trade for both (8/255).
//
// One instance while a game runs. Main thread.

#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Gui/TextObject.h"
#include "Client/Gui/TreeList.h"
#include "Client/Windows/ExchangeWindow.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"

#include <cstdint>
#include <string>

class InputAction;
class InputManager;
struct GlassPanel;

class TradeMenu : public ExchangeWindow
{
public:
  static constexpr int kPanelId = 9;
  static constexpr const char* kPanelName = "Trade";

  // A side's status.
  enum Status : uint8_t
  {
    eOpen = 0,
    eLocked = 1,
    eAccepted = 2,
  };

  explicit TradeMenu(InputManager& input);
  ~TradeMenu() override;

  // A trade with that player opens, or its panel shows again: both offers empty and both sides
  // open until the server's next state.
  void Open(const std::string& partner);
  // The trade message (12/9), read from its own sub-type byte on: the offers and statuses, or
  // the end of the trade.
  void ReceiveState(PacketData& message);
  // The interact keys while a trade is open: its tab shows again, or the glass closes when it
  // shows already. False when no trade is open.
  bool ReopenOrClose();

  void OnPanelShow(GlassPanel& panel);
  void OnPanelHide(GlassPanel& panel);
  void OnGlassClose(GlassPanel& panel);
  void OnLock(Button& button);
  void OnAccept(Button& button);
  void OnCancel(Button& button);
  void OnActivate(TreeList& tree, TreeNode* row);
  void OnSelect(TreeList& tree, TreeNode* row);
  void SendMove(uint8_t direction, uint32_t invID, float amount);

  // "Exit Menu" closes the glass.
  bool OnKeyAction(InputAction& action, int state) override;
  // Lines, buttons, the three trees, then the children.
  void Update(double dt) override;
  void Render() override;

  bool IsActive() const { return mActive; }
  bool IsShown() const { return mPanelShown; }
  bool LockShown() const { return mLockShown; }
  bool AcceptShown() const { return mAcceptShown; }

  ObjectArray mOwnOffer;
  ObjectArray mOtherOffer;
  uint8_t mOwnStatus = eOpen;
  uint8_t mOtherStatus = eOpen;
  std::string mPartnerName;
  TreeList mInventoryTree;
  TreeList mOwnTree;
  TreeList mOtherTree;
  TextObject mOwnLine;
  TextObject mOtherLine;
  TextObject mEncumbrance;
  TextObject mHint;
  Border mFrames[4];
  Button mLock;
  Button mAccept;
  Button mCancel;
  // Sends to the game server; installed with the window.
  Callback<void(PacketData message)> mSend;

private:
  void Send(PacketData message);
  void UpdateButtons();
  void UpdateLines();
  void RebuildTrees();
  UniversalObject* FindEntry(const TreeList& tree, uint32_t invID) const;
  void LogState() const;

  InputAction& mExitMenu;
  GlassPanel* mPanel = nullptr;
  bool mActive = false;
  bool mPanelShown = false;
  bool mLockShown = false;
  bool mAcceptShown = false;
  // Whether a state came since the trade opened (its first is logged whatever it holds).
  bool mStateReceived = false;
};
