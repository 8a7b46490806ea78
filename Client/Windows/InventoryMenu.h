#pragma once
// The inventory window, the glass panel "Inventory" (the "Inventory" key opens and closes it):
// five pages on a tab strip, "Equipment", "Materials", "Aid", "Objects" and "Crafting", that list
// the local player's inventory and turn the player's choices into requests to the server (use,
// equip, drop, craft); the lists change only when the server's inventory messages arrive.
//
// One global instance (gInventoryMenu), made when the player first enters a game and registered
// at every game start; the program installs its callbacks. Main thread.

#include "Client/Gui/TabMenu.h"
#include "Client/Player/HotkeyManager.h"
#include "Shared/Content/ObjectID.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"
#include "Shared/Protocol/PlayerMessages.h"

#include <cstdint>

class AidMenu;
class CraftingMenu;
class EquipmentMenu;
class InputAction;
class InputManager;
class LocalPlayer;
class MaterialsMenu;
class ObjectMenu;

class InventoryMenu : public TabMenu
{
public:
  static constexpr int kPanelId = 2;
  static constexpr const char* kPanelName = "Inventory";

  enum Page
  {
    eEquipment = 0,
    eMaterials = 1,
    eAid = 2,
    eObjects = 3,
    eCrafting = 4,
  };

  // The local player whose inventory it lists and the crafting progress the server reports; both
  // outlive the window.
  InventoryMenu(InputManager& input, LocalPlayer& player, const PlayerMessages::CraftingProgressPacket& crafting);
  ~InventoryMenu() override;

  // Game start: the panel (once) and the money item of the content just loaded.
  void Register();
  // Press: opens the window when the key last closed it, and closes the glass otherwise.
  // Always true.
  bool OnInventoryKey(InputAction& action, int state);
  // Clears the open flag and closes the glass.
  void CloseWindow();

  // What the weapon hotkeys read: open, on which page, and the equipment tree's selected item.
  HotkeyManager::InventoryWindowView View() const;
  bool IsCraftingShown() const;
  // After every change of the inventory: the crafting page's marks and text.
  void OnInventoryChanged();
  // Makes the carried weapon the selected one and tells the weapon handling.
  void SelectWeapon(uint32_t invID);
  void ShowItemInfo(ObjectID id);
  void Send(PacketData message);

  bool IsOpen() const { return mOpen; }
  GlassPanel* Panel() const { return mPanel; }

  EquipmentMenu* mEquipment;
  MaterialsMenu* mMaterials;
  AidMenu* mAid;
  ObjectMenu* mObjects;
  CraftingMenu* mCrafting;
  LocalPlayer& mPlayer;
  const PlayerMessages::CraftingProgressPacket& mCraftingState;
  ObjectID mMoney;

  // Sends to the game server.
  Callback<void(PacketData message)> mSend;
  // The help window's page of an item (the recipe text's links).
  Callback<void(ObjectID id)> mShowItemInfo;
  // Starts placing a stored world object: its inventory id, object type and scale. Installed by
  // the object placement, which ignores it while the server ordered a placement; until then
  // choosing an object only closes the window.
  Callback<void(uint32_t invID, int32_t objectType, float scale)> mStartPlacement;

private:
  bool mOpen = false;
  GlassPanel* mPanel = nullptr;
  InputAction& mInventoryKey;
};

// The inventory window; null before the first game start and after shutdown.
extern InventoryMenu* gInventoryMenu;
