#pragma once
// The local player's ten weapon hotkeys ("Hotkey 0" to "Hotkey 9"). While the inventory window is
// open on its equipment tab, a press binds the weapon selected in the equipment tree to that
// hotkey, or clears it when the selection is no weapon the player holds, and tells the server;
// with the window closed, a press of a bound hotkey switches to the next owned weapon of its
// type. Only presses count: key repeats, holds and releases do nothing. The server keeps the
// list and sends it whole at game start, which replaces this one.
//
// Owned by the local player; subscribes to the ten actions for its whole life. Main thread only.

#include "Client/Input/InputAction.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"
#include "Shared/Protocol/UserMessages.h"

#include <cstdint>
#include <optional>
#include <vector>

class Inventory;
class InputManager;

class HotkeyManager
{
public:
  static constexpr int kHotkeyActions = 10;
  // The inventory window's equipment tab.
  static constexpr int kEquipmentTab = 0;

  struct Hotkey
  {
    bool mSet = false;
    int32_t mWeaponType = -1; // index in the weapon manager; -1 when cleared
  };

  // What hotkeys ask of the inventory window: whether it is open, which tab it shows, and the
  // inventory id of the equipment tree's first selected row (depth first) when that row is an
  // item (none for a category row or no selection).
  struct InventoryWindowView
  {
    bool mOpen = false;
    int mTab = kEquipmentTab;
    std::optional<uint32_t> mSelectedItem;
  };

  // Subscribes to the ten hotkey actions, in digit order. The inventory is the local player's,
  // where bound weapons are looked up; both must outlive the manager.
  HotkeyManager(InputManager& input, Inventory& inventory);
  ~HotkeyManager();
  HotkeyManager(const HotkeyManager&) = delete;
  HotkeyManager& operator=(const HotkeyManager&) = delete;

  // The subscriber of the hotkey actions; the digit after "hotkey " names the hotkey, and an
  // action without one does nothing. Always true.
  bool OnHotkey(InputAction& action, int state);
  // The server's list at game start replaces this one whole.
  void Replace(const std::vector<UserMessages::HotkeySlot>& slots);

  const std::vector<Hotkey>& Hotkeys() const { return mHotkeys; }

  // The inventory window's view; installed by the window when it is made. Until then no game has
  // started and hotkeys do nothing.
  Callback<InventoryWindowView()> mInventoryWindow;
  // Makes the next owned weapon of the type, in descending order of its sort value and wrapping to
  // the highest, the current weapon and tells the server. Installed by the weapon handling; until
  // then a bound hotkey changes nothing.
  Callback<void(int32_t weaponType)> mCycleWeaponOfType;
  // Sends a message to the game server.
  Callback<void(PacketData message)> mSend;

private:
  // Binds the hotkey to the selected weapon, or clears it, and tells the server.
  void Bind(uint32_t hotkey, std::optional<uint32_t> selectedItem);
  // The weapon type of the inventory object with the id when it is a weapon; -1 otherwise.
  int32_t HeldWeaponType(std::optional<uint32_t> invID) const;

  InputManager& mInput;
  Inventory& mInventory;
  std::vector<Hotkey> mHotkeys;
};
