#pragma once
// The client's copy of what the local player carries: item stacks, ammunition, weapons, armor
// and stored world objects, with the selected weapon, the ammunition chosen for the next reload
// and the material chosen for building. The server owns the real inventory; the copy changes
// only by the server's inventory messages, applied by the Receive methods below. Lists keep
// arrival order; a removal closes the gap. Main thread only.

#include "Shared/Content/AmmoRef.h"
#include "Shared/Content/ObjectID.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/Network/Callback.h"

class RecipeData;
class WeaponData;

#include <cstdint>
#include <vector>

class Inventory
{
public:
  // Amounts at or below this remove an item stack.
  static constexpr float kEmptyAmount = 0.001f;

  // Searched in the order world objects, weapons, armor, ammunition, items; null when absent.
  UniversalObject* FindObject(uint32_t invID);
  float GetItemAmount(ObjectID id) const;
  AmmoObject* FindAmmo(AmmoRef ammo);
  int32_t FindAmmoIndex(AmmoRef ammo) const;
  AmmoObject* FindCurrentAmmo() { return FindAmmo(mChosenAmmo); }
  // Erases the first entry with the id; an unknown id logs "Could not find object to remove: ".
  void RemoveObject(uint32_t invID);

  // The inventory messages' rules.
  void ReceiveWeapon(const WeaponObject& weapon);
  // A count of 0 removes the stack and clears the chosen ammunition when it was that stack.
  void ReceiveAmmo(const AmmoObject& ammo);
  // Matched by type and id; an amount of kEmptyAmount or less removes the stack.
  void ReceiveItem(const InventoryObject& item);
  void ReceiveArmor(const ArmorObject& armor);
  // Applied only when the id names armor.
  void ReceiveArmorCondition(uint32_t invID, bool equipped, float condition);
  void ReceiveWorldObject(const WorldObject& object);
  void ReceiveRemoval(uint32_t invID);
  // Applied only when the id names a weapon; an id that is not held logs
  // "Attempted to remove invalid weapon: ".
  void ReceiveWeaponState(uint32_t invID, AmmoRef ammo, uint32_t ammoCount, float condition);

  // The selected weapon; null when none is selected or it is not carried.
  WeaponObject* SelectedWeapon();
  const WeaponObject* SelectedWeapon() const;
  // The content record of the selected weapon; null when none is selected, it is not carried or
  // its type is unknown.
  const WeaponData* SelectedWeaponType() const;
  // Makes the best weapon of the type below the selected one's condition the selected weapon,
  // wrapping to the best; false when nothing of the type is carried (the selection stays).
  bool CycleWeapon(int32_t weaponType);
  // How many times the recipe can be made from what is carried (see the cpp for the rules).
  float ComputeCraftableAmount(const RecipeData& recipe) const;

  // Weights in kilograms from the content records; an entry whose type is unknown weighs nothing.
  float GetWeaponWeight() const; // of every weapon carried
  float GetArmorWeight() const;
  float GetArmorEncumbrance() const; // of the equipped pieces
  float GetAmmoWeight() const;
  float GetAmmoTypeWeight(int32_t ammoType) const;
  // One round: powder and bullet of the sub-type scaled by the type's, and the case; 0 for an
  // unknown type or sub-type.
  static float GetRoundWeight(AmmoRef ammo);
  // Armour, weapons (with the selected one's encumbrance), ammunition and usable items.
  float GetEncumbrance() const;
  // The equipped armour of the slot: full resistance down to condition 0.5, then falling to 20 %
  // at condition 0.
  float GetArmorResistance(uint32_t slot, bool blunt) const;

  std::vector<InventoryObject> mItems;
  int32_t mBuildMaterial = -1;
  std::vector<WorldObject> mWorldObjects;
  std::vector<AmmoObject> mAmmoStacks;
  AmmoRef mChosenAmmo;
  std::vector<WeaponObject> mWeapons;
  uint32_t mSelectedWeapon = 0; // inventory id, 0 none
  std::vector<ArmorObject> mArmorPieces;

  // Told after every change that moves what can be crafted, so the crafting windows recompute
  // their recipe trees. Installed with the inventory window.
  Callback<void()> mCraftingChanged;

private:
  void CraftingChanged();
};
