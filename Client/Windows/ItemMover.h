#pragma once
// How the exchange windows (a vendor's, a trade's) move an item from one list to another: whole
// pieces (weapons, armor, world objects) go at once; stacks go at once with Ctrl (10 of them,
// 100 with Shift too, at most what there is) or Shift alone (all of it); otherwise the quantity
// prompt asks how much ("You can " + verb + the amount + " of this item."), whole numbers only
// for ammunition. Each move that goes out plays "Ammobox Pickup2D"; only finite amounts above 0
// go out. Main thread.

#include "Client/Gui/AmountSelectMenu.h"
#include "Shared/Network/Callback.h"

#include <cstdint>
#include <string>

class UniversalObject;

class ItemMover
{
public:
  using MoveCallback = Callback<void(uint8_t mode, uint32_t invID, float amount)>;

  ItemMover();

  // Moves the entry in that mode, asking in the window when it must; nothing while the prompt is
  // open.
  void Begin(GuiBase& window, const UniversalObject& entry, uint8_t mode, const std::string& verb);
  // The prompt closes when open.
  void Close();
  bool IsOpen() const { return mPrompt.IsOpen(); }

  void OnPromptOk(AmountSelectMenu& prompt);
  void OnPromptClose(AmountSelectMenu& prompt);

  AmountSelectMenu mPrompt;
  // Sends the move; installed by the window.
  MoveCallback mMove;

private:
  void Move(float amount);

  uint8_t mMode = 0;
  uint32_t mInvID = 0;
};
